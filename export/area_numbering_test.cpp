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

// The file of a number made as the export makes it: written without a name,
// then given the number's name through the area's numbering. 0, or the DOS
// error (80: a file of that name exists).
uint16_t place_file(AreaNumbering& area, const std::string& dir, int32_t number,
                    const std::string& name) {
  const int16_t part = create_part_file(dir, "PART.$$$");
  if (part < 0) return FERROR();
  const uint16_t error = area.place(number, part, name) ? 0 : FERROR();
  FCLOSE(part);
  return error;
}

// n new files made through the area's numbering.
std::vector<int32_t> made(const std::string& dir, int n, AreaNumbering& area) {
  std::vector<int32_t> numbers;
  for (int i = 0; i < n; ++i) {
    uint16_t error = 0;
    int32_t number = 0;
    do {  // a name that exists after all is stepped over
      number = area.next();
      error = place_file(area, dir + "/", number, formats::message_file_name(dir + "/", number));
    } while (error == kDosFileExists);
    EXPECT_EQ(error, 0);
    area.made();
    numbers.push_back(number);
  }
  return numbers;
}

// Three new files in directories a tosser leaves: one above the highest
// numbered file, one above the count, never 1.msg; every file there before
// kept as it was.
TEST(AreaNumbering, NewFilesGoAboveTheHighestNumberAndTheCount) {
  struct Case {
    const char* what;
    Directory d;
    std::vector<int32_t> want;
    int32_t count_after;
  };
  const Case kCases[] = {
      {"empty", {{}, {}}, {2, 3, 4}, 3},
      {"only 1.msg", {{"1.MSG"}, {}}, {2, 3, 4}, 4},
      {"numbered from 1", {{"1.MSG", "2.MSG", "3.MSG"}, {}}, {4, 5, 6}, 6},
      {"purged below a high-water mark", {{"1.msg", "2.msg", "6.msg"}, {}}, {7, 8, 9}, 6},
      {"gap", {{"1.MSG", "2.MSG", "4.MSG", "7.MSG"}, {}}, {8, 9, 10}, 7},
      {"read-only files", {{"1.MSG", "2.MSG", "3.MSG", "4.MSG"}, {"3.MSG", "4.MSG"}}, {5, 6, 7}, 7},
      {"letter cases, own zeros, names that are no numbers",
       {{"1.MSG", "2.msg", "3.Msg", "0012.MSG", "A9.MSG", "ORIGIN", "LASTMSG.PCB"}, {}}, {13, 14, 15}, 8},
      {"count above the highest number", {{"1.MSG", "A.MSG", "B.MSG", "C.MSG"}, {}}, {5, 6, 7}, 7},
      {"past 9,999", {{"1.MSG", "9999.MSG", "10012.MSG"}, {}}, {10013, 10014, 10015}, 6},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    TempDir root;
    make(root / "fido", c.d);
    AreaNumbering area(root / "fido/");
    EXPECT_EQ(made(root / "fido", 3, area), c.want);
    EXPECT_EQ(area.count(), c.count_after);
    // What the import and the marker run count there afterwards.
    EXPECT_EQ(area.count(), count_names(root / "fido/" + formats::kMsgMask));
    EXPECT_EQ(area.count_error(), 0);
    for (const char* n : c.d.files) {
      EXPECT_EQ(testing::read_file(root / "fido/" + n), std::string("kept ") + n);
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
  EXPECT_EQ(made(root / "fido", 5, area), (std::vector<int32_t>{5, 6, 7, 8, 9}));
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

// An entry of the new file's name that the listing does not show is never
// emptied: the name is stepped over.
TEST(AreaNumbering, ExactNameTheListingDoesNotShowIsNotEmptied) {
  TempDir root;
  make(root / "fido", {{"1.MSG"}, {}});
  testing::make_dir(root / "fido/2.msg");
  AreaNumbering area(root / "fido/");
  const int32_t n = area.next();
  testing::write_file(root / "fido/3.msg", "came later");
  EXPECT_EQ(place_file(area, root / "fido/", n, root / "fido/2.msg"), kDosFileExists);
  EXPECT_EQ(made(root / "fido", 1, area), (std::vector<int32_t>{4}));
  EXPECT_EQ(testing::read_file(root / "fido/3.msg"), "came later");
}

TEST(AreaNumbering, DirectoryInAnotherLetterCase) {
  TempDir root;
  make(root / "fido", {{"1.MSG"}, {}});
  AreaNumbering area(root / "FIDO/");
  const int32_t n = area.next();
  EXPECT_EQ(place_file(area, root / "FIDO/", n, root / "FIDO/2.msg"), 0);
  EXPECT_EQ(names_in(root / "fido"), (std::set<std::string>{"1.MSG", "2.msg"}));
}

TEST(AreaNumbering, MissingDirectory) {
  TempDir root;
  AreaNumbering area(root / "gone/");
  EXPECT_EQ(area.next(), 2);
  EXPECT_EQ(area.count(), -1);
  EXPECT_EQ(area.count_error(), 3);
  EXPECT_EQ(place_file(area, root / "gone/", 2, root / "gone/2.msg"), 3);
  area.made();
  EXPECT_EQ(area.count(), -1);
}

}  // namespace
}  // namespace vostrel
