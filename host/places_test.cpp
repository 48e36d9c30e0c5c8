#include "host/places.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "host/dos_error.h"
#include "tests/support/test_support.h"

namespace vostrel::host {
namespace {

using testing::TempDir;

// Two names are the same entry when their keys are equal: spellings of one
// directory or file, also through a symbolic or hard link or from another
// directory, and of one missing name in any letter case; never two entries.
TEST(Places, EntryKeysTellWhetherTwoNamesAreOneEntry) {
  TempDir dir;
  testing::make_dir(dir / "fido");
  testing::make_dir(dir / "fido/general");
  testing::make_dir(dir / "fido/prog");
  testing::write_file(dir / "fido/general/1.msg", "");
  ASSERT_EQ(symlink((dir / "fido/general").c_str(), (dir / "link").c_str()), 0);
  ASSERT_EQ(link((dir / "fido/general/1.msg").c_str(), (dir / "fido/prog/hard.msg").c_str()), 0);
  ASSERT_EQ(chdir((dir / "fido").c_str()), 0);
  struct Case {
    std::string a, b;
    bool same;
  };
  const Case kCases[] = {
      {dir / "fido/general/", dir / "fido/general", true},
      {dir / "fido/general/", dir / "FIDO/General/", true},
      {dir / "fido/general", "general", true},
      {dir / "fido/general", "./general/", true},
      {dir / "fido/general", "../fido/prog/../general", true},
      {dir / "fido/general", dir / "link", true},
      {dir / "fido\\general\\", dir / "fido/general", true},
      {dir / "fido/general/1.MSG", "general/1.msg", true},
      {dir / "fido/general/1.msg", dir / "fido/prog/hard.msg", true},
      {dir / "fido/missing/base", dir / "fido/MISSING/Base", true},
      {"missing/base", dir / "fido/missing/BASE", true},
      {dir / "fido/general", dir / "fido/prog", false},
      {dir / "fido/missing/a", dir / "fido/missing/b", false},
      {dir / "fido/general/1.msg", dir / "fido/general/2.msg", false},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(entry_key(c.a) == entry_key(c.b), c.same) << c.a << " | " << c.b;
  }
  ASSERT_EQ(chdir("/"), 0);
}

// What a create would meet, as root too: read-only files, directories and
// symbolic links (to a file or to nothing, in any letter case) refuse it; a
// missing directory is 3.
TEST(Places, CreateRefusalOfEachPlace) {
  TempDir dir;
  testing::make_dir(dir / "logs");
  testing::write_file(dir / "logs/old.log", "x");
  testing::write_file(dir / "logs/locked.log", "x");
  testing::set_read_only(dir / "logs/locked.log", true);
  ASSERT_EQ(mkfifo((dir / "logs/fifo").c_str(), 0600), 0);
  ASSERT_EQ(symlink((dir / "logs/old.log").c_str(), (dir / "logs/linked.log").c_str()), 0);
  ASSERT_EQ(symlink((dir / "logs/none").c_str(), (dir / "logs/dangling.log").c_str()), 0);
  struct Case {
    std::string name;
    uint16_t error;
  };
  const Case kCases[] = {
      {dir / "logs/new.log", 0},
      {dir / "LOGS/old.log", 0},
      {dir / "logs/fifo", 0},
      {dir / "logs/locked.log", kDosAccessDenied},
      {dir / "logs", kDosAccessDenied},
      {dir / "logs/linked.log", kDosAccessDenied},
      {dir / "LOGS/DANGLING.LOG", kDosAccessDenied},
      {dir / "logs/old.log/new.log", kDosPathNotFound},
      {dir / "nosuch/new.log", kDosPathNotFound},
      {"", kDosFileNotFound},
  };
  for (const Case& c : kCases) EXPECT_EQ(create_refusal(c.name), c.error) << c.name;
}

}  // namespace
}  // namespace vostrel::host
