/*
 * Compares encoded .IDX records with bytes written out by hand and checks day numbers on both
 * sides of the dates where the formula or the century changes. The record tests go through
 * encode_idx_record, one of them also back through decode_idx_record. The date tests call
 * julian_day directly, then through header_julian_day.
 */
#include "formats/pcb_idx.h"

#include <gtest/gtest.h>

#include "tests/support/test_support.h"

namespace vostrel::formats {
namespace {

using testing::from_hex;
using testing::hex;

Text bytes_of(const PcbIdxBytes& b) { return Text(reinterpret_cast<const char*>(b.data()), b.size()); }

TEST(PcbIdxRecord, EncodesEveryFieldAtItsOffset) {
  PcbIdxRecord r;
  r.offset = -384;  // a killed message whose header is block 4
  r.number = 2003;
  r.to = "ALL";
  r.from = "TOBIAS VRELL";
  r.status = '*';
  r.date = 45386;
  // The parts add up to 4 + 4 + 25 + 25 + 1 + 2 + 3 = 64 bytes; 45386 is B14A in hex, stored low
  // byte first.
  const Text want = from_hex("80 FE FF FF") + from_hex("D3 07 00 00") + "ALL" + Text(22, ' ') +
                    "TOBIAS VRELL" + Text(13, ' ') + "*" + from_hex("4A B1") + from_hex("00 00 00");
  ASSERT_EQ(want.size(), 64u);
  EXPECT_EQ(hex(bytes_of(encode_idx_record(r))), hex(want));
  const PcbIdxRecord back = decode_idx_record(encode_idx_record(r).data());
  EXPECT_EQ(back.offset, -384);
  EXPECT_EQ(back.number, 2003);
  // Decoding keeps the blanks that encoding added, so the name comes back longer than it went in.
  EXPECT_EQ(back.to, "ALL" + Text(22, ' '));
  EXPECT_EQ(back.status, '*');
  EXPECT_EQ(back.date, 45386);
}

TEST(PcbIdxRecord, NumberWithoutMessageHoldsOnlyItsNumber) {
  EXPECT_EQ(hex(bytes_of(encode_idx_record(empty_idx_record(7)))),
            hex(from_hex("00 00 00 00 07 00 00 00") + Text(56, '\0')));
}

TEST(JulianDay, CountsDaysSinceTheLastDayOf1899) {
  EXPECT_EQ(julian_day(1900, 1, 1), 1);
  EXPECT_EQ(julian_day(1900, 3, 1), 60);  // 1900 had no February 29
  // The largest value 16 bits hold: 65379 for the years, 151 for the months before June, and 5.
  EXPECT_EQ(julian_day(2079, 6, 5), 65535);

}

TEST(JulianDay, OfAHeaderDateReadsTwoDigitYearsAroundTheYear79) {
  struct Case {
    const char* date;
    int want;
  };
  // The three days around 02-29-24 must be consecutive, and years 78 and 79 fall on either side of
  // the century change. "4-5-24" gives 0 because "4-" is not two digits.
  const Case kCases[] = {
      {"01-01-00", 36525},  // 2000
      {"03-24-93", 34051},  {"04-05-24", 45386}, {"12-22-26", 46377},
      {"02-29-24", 45350},  {"03-01-24", 45351}, {"02-28-24", 45349},
      {"02-29-00", 36584},  {"12-31-78", 65379},  // 2078, the last two-digit year of this century
      {"01-01-79", 28855},                        // 1979
      {"12-31-99", 36524},
      // Not a date: no number.
      {"13-01-24", 0},      {"00-10-24", 0},     {"04-00-24", 0}, {"4-5-24", 0},
      {"AN -5 -9", 0},      {"", 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.date);
    EXPECT_EQ(header_julian_day(c.date), c.want);
  }
}

}  // namespace
}  // namespace vostrel::formats
