#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "formats/fido_msg.h"
#include "tests/support/test_support.h"
#include "util/console.h"

namespace vostrel::formats {
namespace {

using testing::exists;
using testing::make_dir;
using testing::read_file;
using testing::set_read_only;
using testing::TempDir;
using testing::write_file;

using Names = std::vector<Text>;

TEST(ImportOrder, OneToTwelveInAnyListingOrder) {
  Names want;
  for (int i = 1; i <= 12; ++i) want.push_back(std::to_string(i) + ".MSG");
  std::mt19937 shuffle_seed(7);
  for (int round = 0; round < 20; ++round) {
    Names listing = want;
    std::shuffle(listing.begin(), listing.end(), shuffle_seed);
    EXPECT_EQ(import_order(listing), want);
  }
}

TEST(ImportOrder, KeysByStemZeroFilledToFourEveryNameKeepingItsOwn) {
  struct Case {
    const char* what;
    Names listing;
    Names want;
  };
  const Case kCases[] = {
      {"five-digit stem sorts as text", {"1001.MSG", "10000.MSG", "999.MSG", "1000.MSG"},
       {"999.MSG", "1000.MSG", "10000.MSG", "1001.MSG"}},
      {"own zeros kept", {"0012.MSG", "5.MSG", "0.MSG", "13.MSG"},
       {"0.MSG", "5.MSG", "0012.MSG", "13.MSG"}},
      {"equal keys keep listing order", {"7.MSG", "0007.MSG", "007.MSG"},
       {"7.MSG", "0007.MSG", "007.MSG"}},
      {"stems that are not numbers", {"B.MSG", "10.MSG", "AB.MSG", "2.MSG"},
       {"2.MSG", "B.MSG", "10.MSG", "AB.MSG"}},
      {"case of the extension", {"2.msg", "1.MSG", "10.Msg"}, {"1.MSG", "2.msg", "10.Msg"}},
      {"shorter first when a key begins another", {"12.MSGX", "12.MSG"},
       {"12.MSG", "12.MSGX"}},
      {"byte order above 127", {"\xE9.MSG", "z.MSG"}, {"z.MSG", "\xE9.MSG"}},
      {"empty listing", {}, {}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(import_order(c.listing), c.want);
  }
}

TEST(ImportOrder, ReadOnlyFilesTakeTheirPlaceInTheListing) {
  TempDir dir;
  for (const char* n : {"3.MSG", "10.MSG", "1.MSG", "2.MSG", "0004.MSG"}) write_file(dir / n, "x");
  set_read_only(dir / "2.MSG", true);
  set_read_only(dir / "10.MSG", true);
  EXPECT_EQ(FILECOUNT(dir.path() + "/" + kMsgMask), 3);
  EXPECT_EQ(import_order(list_names(dir.path() + "/" + kMsgMask)),
            (Names{"1.MSG", "2.MSG", "3.MSG", "0004.MSG", "10.MSG"}));
}

// A directory of message files; the numbering is asked for through both
// forms, the one-off function and the counted set.
class ExportNumbering : public ::testing::Test {
 protected:
  Text msg_path() const { return dir_.path() + "/"; }
  void files(std::initializer_list<const char*> names) {
    for (const char* n : names) write_file(dir_ / n, std::string("message ") + n);
  }
  int32_t next(int32_t count) {
    const int32_t once = next_message_number(msg_path(), count);
    MessageNumbers numbers(msg_path());
    EXPECT_EQ(numbers.next(count), once);
    return once;
  }
  TempDir dir_;
};

TEST_F(ExportNumbering, EmptyDirectoryGetsTwoNeverOne) {
  EXPECT_EQ(next(0), 2);
  EXPECT_EQ(next(-1), 2);  // a failed count
  EXPECT_EQ(message_file_name(msg_path(), 2), dir_ / "2.msg");
  files({"1.MSG"});
  EXPECT_EQ(next(1), 2);
}

TEST_F(ExportNumbering, GapNeverLosesAFile) {
  files({"1.MSG", "2.MSG", "4.MSG"});
  EXPECT_EQ(next(3), 5);
  EXPECT_EQ(next(2), 3);
}

TEST_F(ExportNumbering, ReadOnlyFilesAndDirectoriesAreTaken) {
  files({"1.MSG", "2.MSG", "3.MSG"});
  set_read_only(dir_ / "3.MSG", true);
  ASSERT_EQ(FILECOUNT(msg_path() + kMsgMask), 2);
  EXPECT_EQ(next(2), 4);
  make_dir(dir_ / "4.msg");
  EXPECT_EQ(next(2), 5);
}

TEST_F(ExportNumbering, AnyLetterCaseIsTheSameName) {
  files({"12.MSG", "13.Msg"});
  EXPECT_EQ(next(11), 14);
}

TEST_F(ExportNumbering, OwnLeadingZerosNameAnotherFile) {
  files({"012.MSG"});  // the tossers open 12.msg, which does not exist
  EXPECT_EQ(next(11), 12);
}

TEST_F(ExportNumbering, MissingDirectoryGivesTheFirstNumber) {
  EXPECT_EQ(next_message_number(dir_ / "gone/", 9), 10);
  MessageNumbers numbers(dir_ / "gone/");
  EXPECT_EQ(numbers.next(9), 10);
}

TEST_F(ExportNumbering, CountedSetTakesEveryNumberItGivesOut) {
  files({"1.MSG", "2.MSG", "4.MSG"});
  MessageNumbers numbers(msg_path());
  EXPECT_EQ(numbers.next(3), 5);
  EXPECT_EQ(numbers.next(3), 6);  // 5 was given out, even before its file exists
  files({"7.msg"});                // a file that came after the listing
  EXPECT_EQ(numbers.next(6), 8);
  EXPECT_EQ(numbers.next(1), 3);
}

TEST_F(ExportNumbering, ExistingFilesSurviveAnExportOfSeveralMessages) {
  files({"1.MSG", "2.MSG", "3.MSG", "5.MSG"});
  set_read_only(dir_ / "2.MSG", true);
  // Each message: count afresh, take the next number, create it new.
  for (int i = 0; i < 3; ++i) {
    const int32_t count = FILECOUNT(msg_path() + kMsgMask);
    const Text name = message_file_name(msg_path(), next_message_number(msg_path(), count));
    const int16_t h = create_new_file(name);
    ASSERT_GE(h, 5) << name;
    FWRITE(h, "new");
    FCLOSE(h);
  }
  for (const char* n : {"1.MSG", "2.MSG", "3.MSG", "5.MSG"}) {
    EXPECT_EQ(read_file(dir_ / n), std::string("message ") + n);
  }
  for (const char* n : {"4.msg", "6.msg", "7.msg"}) EXPECT_EQ(read_file(dir_ / n), "new");
}

}  // namespace
}  // namespace vostrel::formats
