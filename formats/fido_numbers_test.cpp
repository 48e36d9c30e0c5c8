/*
 * Checks the order in which an area's message files are imported and the numbers given to new
 * ones. The ordering tests pass name lists to import_order, the last of them taken from a real
 * directory through list_names. The numbering tests go from a name to its number, from highest
 * number and count to the next free number, and from there back to a name.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <random>
#include <utility>

#include "formats/fido_msg.h"
#include "tests/support/test_support.h"
#include "util/console.h"

namespace vostrel::formats {
namespace {

using testing::set_read_only;
using testing::TempDir;
using testing::write_file;

using Names = std::vector<Text>;

TEST(ImportOrder, OneToTwelveInAnyListingOrder) {
  Names want;
  for (int i = 1; i <= 12; ++i) want.push_back(std::to_string(i) + ".MSG");
  // A fixed seed makes the shuffles repeat from run to run, so a failing round can be reproduced.
  std::mt19937 shuffle_seed(7);
  for (int round = 0; round < 20; ++round) {
    Names listing = want;
    std::shuffle(listing.begin(), listing.end(), shuffle_seed);
    EXPECT_EQ(import_order(listing), want);
  }
}

TEST(ImportOrder, KeysByStemZeroFilledToEightEveryNameKeepingItsOwn) {
  struct Case {
    const char* what;
    Names listing;
    Names want;
  };
  // Nine-character stems get no filling, so 123456789 comes before 13456789 by its second
  // character. 7, 007 and 0007 all have the key 00000007.MSG, and only a stable sort keeps them as
  // listed. 12.MSG and 12.MSGX share their first eight key bytes, which forces the whole-key
  // comparison. The \xE9 case fails if bytes are compared as signed.
  const Case kCases[] = {
      {"stems of up to eight digits in numeric order",
       {"10012.MSG", "1001.MSG", "10000.MSG", "99999999.MSG", "999.MSG", "1000.MSG", "9999.MSG"},
       {"999.MSG", "1000.MSG", "1001.MSG", "9999.MSG", "10000.MSG", "10012.MSG", "99999999.MSG"}},
      {"a stem longer than eight sorts as text", {"123456789.MSG", "2.MSG", "13456789.MSG"},
       {"2.MSG", "123456789.MSG", "13456789.MSG"}},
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
  // FILECOUNT passes over the two read-only files, 5 - 2 = 3, while list_names returns all five,
  // so the count must not be taken as the length of the listing.
  EXPECT_EQ(FILECOUNT(dir.path() + "/" + kMsgMask), 3);
  EXPECT_EQ(import_order(list_names(dir.path() + "/" + kMsgMask)),
            (Names{"1.MSG", "2.MSG", "3.MSG", "0004.MSG", "10.MSG"}));
}

TEST(MessageNumbers, NumberOfAName) {
  // The extension is everything from the first dot, so 12.MSG.MSG fails on ".MSG.MSG"; nine digits
  // fail on the stem's length.
  const std::pair<const char*, int32_t> kCases[] = {
      {"12.MSG", 12},       {"12.msg", 12},  {"0012.Msg", 12}, {"99999999.MSG", 99999999},
      {"1.MSG", 1},         {"0.MSG", 0},    {"A.MSG", -1},    {"1A.MSG", -1},
      {".MSG", -1},         {"12.MSGX", -1}, {"12", -1},       {"123456789.MSG", -1},
      {"12.MSG.MSG", -1},   {"-1.MSG", -1},
  };
  for (const auto& [name, number] : kCases) EXPECT_EQ(message_number_of_name(name), number) << name;
}

TEST(MessageNumbers, FirstNewNumberIsAboveTheHighestAndTheCountNeverOne) {
  struct Case {
    int32_t highest, count, want;
  };
  // With gaps the highest number decides (6 and 3 give 7), with a larger count the count does (4
  // and 10 give 11). The last case stays at the int32_t maximum instead of overflowing.
  const Case kCases[] = {
      {-1, 0, 2},     {-1, -1, 2},   {1, 1, 2},   {3, 3, 4},   {6, 3, 7},
      {4, 10, 11},    {10012, 10011, 10013},      {99999999, 5, 100000000},
      {-1, std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::max()},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(first_new_number(c.highest, c.count), c.want) << c.highest << " " << c.count;
  }
  // The path is joined as given, so it has to bring its own trailing slash.
  EXPECT_EQ(message_file_name("fido/", 7), "fido/7.msg");
}

}  // namespace
}  // namespace vostrel::formats
