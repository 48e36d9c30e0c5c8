#include "export/area_numbering.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "host/testing/faulty_files.h"
#include "tests/support/test_support.h"
#include "util/console.h"

namespace vostrel {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

struct Directory {
  std::vector<const char*> files;
  std::vector<const char*> read_only;
};

void make(const std::string& dir, const Directory& d) {
  testing::make_dir(dir);
  for (const char* n : d.files) testing::write_file(dir + "/" + n, std::string("kept ") + n);
  for (const char* n : d.read_only) testing::set_read_only(dir + "/" + n, true);
}

std::set<std::string> names_in(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

// n new files the way a run without kept knowledge makes them: the
// directory counted afresh and the number found by existence tests each time.
std::vector<int32_t> made_afresh(const std::string& dir, int n) {
  std::vector<int32_t> numbers;
  for (int i = 0; i < n; ++i) {
    const int32_t count = FILECOUNT(dir + "/" + formats::kMsgMask);
    const int32_t number = formats::next_message_number(dir + "/", count);
    const int16_t h = create_new_file(formats::message_file_name(dir + "/", number));
    EXPECT_GE(h, 5);
    FCLOSE(h);
    numbers.push_back(number);
  }
  return numbers;
}

// The same with the count and listing kept for the area.
std::vector<int32_t> made_kept(const std::string& dir, int n, AreaNumbering& area) {
  std::vector<int32_t> numbers;
  for (int i = 0; i < n; ++i) {
    const int32_t number = area.next();
    const int16_t h = area.create(number, formats::message_file_name(dir + "/", number));
    EXPECT_GE(h, 5);
    FCLOSE(h);
    area.made();
    numbers.push_back(number);
  }
  return numbers;
}

TEST(AreaNumbering, GivesTheAnswersOfAFreshCountEveryTime) {
  const Directory kCases[] = {
      {{}, {}},
      {{"1.MSG"}, {}},
      {{"1.MSG", "2.MSG", "4.MSG", "7.MSG"}, {}},
      {{"1.MSG", "2.MSG", "3.MSG", "4.MSG"}, {"2.MSG", "3.MSG"}},
      {{"1.MSG", "2.msg", "3.Msg", "05.MSG", "ORIGIN", "LASTMSG.PCB"}, {}},
  };
  for (const Directory& d : kCases) {
    SCOPED_TRACE(::testing::PrintToString(
        std::vector<std::string>(d.files.begin(), d.files.end())));
    TempDir root;
    make(root / "afresh", d);
    make(root / "kept", d);
    AreaNumbering area(root / "kept/");
    const std::vector<int32_t> kept = made_kept(root / "kept", 4, area);
    EXPECT_EQ(kept, made_afresh(root / "afresh", 4));
    EXPECT_EQ(names_in(root / "kept"), names_in(root / "afresh"));
    EXPECT_EQ(area.count(), FILECOUNT(root / "kept/" + formats::kMsgMask));
    EXPECT_EQ(area.count_error(), 0);
    for (const char* n : d.files) {
      EXPECT_EQ(testing::read_file(root / "kept/" + n), std::string("kept ") + n);
    }
  }
}

TEST(AreaNumbering, ListsTheDirectoryOnceAndTestsNoName) {
  TempDir root;
  make(root / "fido", {{"1.MSG", "2.MSG", "4.MSG"}, {}});
  host::FaultyFiles counted(host::posix_files());
  host::UseFiles use(counted);
  AreaNumbering area(root / "fido/");
  EXPECT_EQ(counted.calls(host::Call::kList), 0);  // nothing exported, nothing looked at
  EXPECT_EQ(made_kept(root / "fido", 5, area), (std::vector<int32_t>{5, 6, 7, 8, 9}));
  EXPECT_EQ(counted.calls(host::Call::kList), 1);
  EXPECT_EQ(counted.calls(host::Call::kStat), 0);
  EXPECT_EQ(area.count(), 8);
  EXPECT_TRUE(testing::exists(root / "fido/9.msg"));
}

TEST(AreaNumbering, NumberGivenOutIsNeverGivenAgain) {
  TempDir root;
  make(root / "fido", {{"1.MSG"}, {}});
  AreaNumbering area(root / "fido/");
  EXPECT_EQ(area.next(), 2);
  EXPECT_EQ(area.next(), 3);  // 2 not made yet, still taken
  area.made();
  EXPECT_EQ(area.next(), 4);
}

TEST(AreaNumbering, ExactNameMadeAfterTheListingIsNotEmptied) {
  TempDir root;
  make(root / "fido", {{}, {}});
  AreaNumbering area(root / "fido/");
  const int32_t n = area.next();
  testing::write_file(root / "fido/2.msg", "came later");
  EXPECT_EQ(area.create(n, root / "fido/2.msg"), -1);
  EXPECT_EQ(FERROR(), kDosFileExists);
  EXPECT_EQ(testing::read_file(root / "fido/2.msg"), "came later");
}

TEST(AreaNumbering, DirectoryInAnotherLetterCase) {
  TempDir root;
  make(root / "fido", {{"1.MSG"}, {}});
  AreaNumbering area(root / "FIDO/");
  const int32_t n = area.next();
  const int16_t h = area.create(n, root / "FIDO/2.msg");
  EXPECT_GE(h, 5);
  FCLOSE(h);
  EXPECT_EQ(names_in(root / "fido"), (std::set<std::string>{"1.MSG", "2.msg"}));
}

TEST(AreaNumbering, MissingDirectory) {
  TempDir root;
  AreaNumbering area(root / "gone/");
  EXPECT_EQ(area.next(), 2);
  EXPECT_EQ(area.count(), -1);
  EXPECT_EQ(area.count_error(), 3);
  EXPECT_EQ(area.create(2, root / "gone/2.msg"), -1);
  EXPECT_EQ(FERROR(), 3);
  area.made();
  EXPECT_EQ(area.count(), -1);
}

}  // namespace
}  // namespace vostrel
