/*
 * Pins down the byte layouts and failure results of the fixed-width field functions. The
 * BasicSingle tests convert in memory, with one table serving both directions; the others work on
 * a small file through OpenFile and compare its bytes, the handle's position or the pending code.
 * Opening that file for reading only (0) or writing only (1) is how the opposite operation gets
 * refused.
 */
#include "util/binary_records.h"

#include <gtest/gtest.h>

#include <cmath>

#include "host/files.h"
#include "tests/support/test_support.h"
#include "util/testing/open_file.h"

namespace vostrel {
namespace {

using testing::from_hex;
using testing::hex;
using testing::OpenFile;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

// A hex text in the form hex() gives.
std::string hex_of(const char* bytes) { return hex(from_hex(bytes)); }

// Leaves a pending code of 2 behind, as a failed open does.
void make_pending_code() {
  EXPECT_EQ(FOPEN("/nonexistent-dir-for-tests/../missing-file-x"), -1);
  // An ASSERT inside a helper returns from the helper alone, so the calling test goes on even when
  // no code was left.
  ASSERT_NE(FERROR(), 0);
}

// bytes is the encoding in file order; read_back is what those bytes decode to, which differs from
// value where bits were cut off: 16777217 is 2^24 + 1, needs 25 bits and comes back as 16777216.
struct SingleCase {
  double value;
  const char* bytes;
  double read_back;
};
const SingleCase kSingles[] = {
    {0, "00 00 00 00", 0},
    {0.5, "00 00 00 80", 0.5},
    {1, "00 00 00 81", 1},
    {2, "00 00 00 82", 2},
    {3, "00 00 40 82", 3},
    {10, "00 00 20 84", 10},
    {128, "00 00 00 88", 128},
    {255, "00 00 7F 88", 255},
    {256, "00 00 00 89", 256},
    {1000, "00 00 7A 8A", 1000},
    {12345, "00 E4 40 8E", 12345},
    {-1, "00 00 80 81", -1},
    {0.1, "CC CC 4C 7D", 0.099999994039535522},
    {16777217, "00 00 00 99", 16777216},
    {16777215, "FF FF 7F 98", 16777215},
    {-0.0, "00 00 80 00", 0},
};

TEST(BasicSingle, EncodesByTruncation) {
  for (const SingleCase& c : kSingles) {
    SCOPED_TRACE(c.value);
    BasicSingle b = basic_single_bytes(c.value);
    EXPECT_EQ(hex(std::string(b.begin(), b.end())), hex_of(c.bytes));
  }
}

TEST(BasicSingle, DecodesExactly) {
  for (const SingleCase& c : kSingles) {
    SCOPED_TRACE(c.bytes);
    std::string b = from_hex(c.bytes);
    EXPECT_EQ(basic_single_value(reinterpret_cast<const uint8_t*>(b.data())), c.read_back);
  }
}

TEST(BasicSingle, ExponentByteZeroIsZero) {
  // Two of these have the sign bit set. 0.0 and -0.0 compare equal, so signbit is needed to tell
  // that the result is plain zero.
  for (const char* bytes : {"00 00 00 00", "FF FF FF 00", "12 34 80 00"}) {
    SCOPED_TRACE(bytes);
    std::string b = from_hex(bytes);
    double v = basic_single_value(reinterpret_cast<const uint8_t*>(b.data()));
    EXPECT_EQ(v, 0.0);
    EXPECT_FALSE(std::signbit(v));
  }
}

TEST(BasicSingle, ExponentTakenModulo256OutOfRange) {
  // 2^127: double exponent 1150, less 894 is 256, so the byte wraps to 0.
  BasicSingle big = basic_single_bytes(std::ldexp(1.0, 127));
  // 2^126 still fits, 1149 less 894 being 255; 2^127 would read back as 0.
  EXPECT_EQ(big[3], 0);
  // Subnormal doubles have no normal form: exponent byte 0.
  EXPECT_EQ(basic_single_bytes(std::ldexp(1.0, -1070))[3], 0);
}

TEST(BinaryRecords, ReadbsAndWritebsRoundTrip) {
  OpenFile f("");
  for (double v : {1.0, 2.0, 128.0}) EXPECT_EQ(WRITEBS(f.handle(), v), 0);
  EXPECT_EQ(hex(f.bytes()), hex_of("00 00 00 81 00 00 00 82 00 00 00 88"));
  host::files().seek(f.handle(), 0, 0);
  EXPECT_EQ(READBS(f.handle()), 1.0);
  EXPECT_EQ(READBS(f.handle()), 2.0);
  EXPECT_EQ(READBS(f.handle()), 128.0);
  EXPECT_EQ(f.position(), 12);
  // At the end of the file the result is 0.0, the same as for a stored zero.
  EXPECT_EQ(READBS(f.handle()), 0.0);
}

TEST(BinaryRecords, ReadbsCountsMissingBytesAsZero) {
  OpenFile f(from_hex("00 00 00 89 00 40 82"));
  EXPECT_EQ(READBS(f.handle()), 256.0);
  EXPECT_EQ(READBS(f.handle()), 0.0);  // exponent byte missing
  EXPECT_EQ(f.position(), 7);
}

TEST(BinaryRecords, ReadbsAndWritebsLeaveThePendingCode) {
  OpenFile f(from_hex("00 00 00 81"), 0);
  // Set after the file is open, so only READBS and WRITEBS lie between the looks at the code.
  make_pending_code();
  uint16_t code = FERROR();
  EXPECT_EQ(READBS(f.handle()), 1.0);
  EXPECT_EQ(FERROR(), code);
  EXPECT_EQ(WRITEBS(f.handle(), 5), 1);  // the handle is open for reading only
  EXPECT_EQ(FERROR(), code);
  EXPECT_EQ(hex(f.bytes()), hex_of("00 00 00 81"));
}

TEST(BinaryRecords, FfreadCutsAtNulAndMovesByCount) {
  struct Case {
    std::string file;
    int32_t count;
    std::string want;
    int64_t position;
  };
  // In the first case the text has 8 characters but the handle moves over the whole field of 36,
  // so a following read starts at the next field.
  const Case kCases[] = {
      {"SYSOP IS" + std::string(28, '\0') + "TAIL", 36, "SYSOP IS", 36},
      {std::string(36, 'x') + "TAIL", 36, std::string(36, 'x'), 36},
      {"AB" + std::string(1, '\0') + "CD", 100, "AB", 5},
      {std::string(40, 'y'), 100, std::string(40, 'y'), 40},
      {"ABC", 0, "", 0},
      {"ABC", -5, "", 0},
      {"", 10, "", 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.file.substr(0, 10) + " count " + std::to_string(c.count));
    OpenFile f(c.file);
    EXPECT_EQ(FFREAD(f.handle(), c.count), c.want);
    EXPECT_EQ(f.position(), c.position);
  }
}

TEST(BinaryRecords, FfreadNeverRepeatsAnEarlierRead) {
  OpenFile f(std::string(36, 'a') + "bc");
  EXPECT_EQ(FFREAD(f.handle(), 36), std::string(36, 'a'));
  EXPECT_EQ(FFREAD(f.handle(), 36), "bc");
  EXPECT_EQ(FFREAD(f.handle(), 36), "");
}

TEST(BinaryRecords, FfreadServesLargeCounts) {
  std::string body(3 * 1024 * 1024 + 17, 'm');
  // Offset 40000 is the last byte of the first read, so a result one byte short would lack the Z.
  body[40000] = 'Z';
  OpenFile f(body);
  EXPECT_EQ(FFREAD(f.handle(), 40001), body.substr(0, 40001));
  host::files().seek(f.handle(), 0, 0);
  EXPECT_EQ(FFREAD(f.handle(), 0x7FFFFFFF), body);
  EXPECT_EQ(f.position(), static_cast<int64_t>(body.size()));
}

TEST(BinaryRecords, FfreadRefusedGivesEmptyAndLeavesTheCode) {
  OpenFile f("ABCDEF", 1);
  make_pending_code();
  uint16_t code = FERROR();
  EXPECT_EQ(FFREAD(f.handle(), 4), "");
  EXPECT_EQ(FERROR(), code);
  EXPECT_EQ(f.position(), 0);
}

TEST(BinaryRecords, FfwriteWritesExactlyCountBytes) {
  struct Case {
    std::string text;
    int32_t count;
    std::string want;
  };
  // Texts with NUL bytes are built with an explicit length, since a plain literal would end at the
  // first NUL. The digits left after the written bytes show that nothing beyond count was touched.
  const Case kCases[] = {
      {"HELLO", 3, "HEL" "3456789"},
      {std::string("A\0B", 3), 3, std::string("A\0B", 3) + "3456789"},
      {"HELLO", 0, "0123456789"},
      {"HELLO", -2, "0123456789"},
      {"HI", 4, std::string("HI\0\0", 4) + "456789"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text + " count " + std::to_string(c.count));
    OpenFile f("0123456789");
    FFWRITE(f.handle(), c.text, c.count);
    EXPECT_EQ(f.bytes(), c.want);
  }
}

TEST(BinaryRecords, FreadintReadsLowByteFirst) {
  struct Case {
    const char* bytes;
    int32_t want;
  };
  // A short read is not a failure: one byte gives 7 and none gives 0. FF FF is 65535, so -1 can
  // only mean a refused read.
  const Case kCases[] = {{"2C 01", 300}, {"FF FF", 65535}, {"07", 7}, {"", 0}, {"00 80 33", 32768}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.bytes);
    OpenFile f(from_hex(c.bytes));
    make_pending_code();
    EXPECT_EQ(FREADINT(f.handle()), c.want);
    EXPECT_EQ(FERROR(), 0);
  }
}

TEST(BinaryRecords, FreadintTakesTwoBytesAtATime) {
  OpenFile f(from_hex("01 00 02 00 03"));
  EXPECT_EQ(FREADINT(f.handle()), 1);
  EXPECT_EQ(FREADINT(f.handle(), 2), 2);  // the width argument changes nothing
  EXPECT_EQ(FREADINT(f.handle()), 3);
  EXPECT_EQ(FREADINT(f.handle()), 0);
  EXPECT_EQ(f.position(), 5);
}

TEST(BinaryRecords, FreadintRefusedIsMinusOne) {
  OpenFile f(from_hex("2C 01"), 1);
  EXPECT_EQ(FREADINT(f.handle()), -1);
  EXPECT_NE(FERROR(), 0);
}

TEST(BinaryRecords, FwriteintWritesLow16Bits) {
  struct Case {
    int32_t value;
    const char* bytes;
  };
  // 70000 is 11170 hex, of which 1170 remains, low byte first. -1 is stored as FF FF, which
  // FREADINT returns as 65535.
  const Case kCases[] = {{300, "2C 01"},   {70000, "70 11"}, {65536, "00 00"},
                         {65537, "01 00"}, {-1, "FF FF"},    {0, "00 00"}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.value);
    OpenFile f("");
    make_pending_code();
    EXPECT_TRUE(FWRITEINT(f.handle(), c.value));
    EXPECT_EQ(FERROR(), 0);
    EXPECT_EQ(hex(f.bytes()), hex_of(c.bytes));
  }
}

TEST(BinaryRecords, FwriteintRefusedIsFalse) {
  OpenFile f("AB", 0);
  EXPECT_FALSE(FWRITEINT(f.handle(), 1));
  EXPECT_NE(FERROR(), 0);
  EXPECT_EQ(f.bytes(), "AB");
}

}  // namespace
}  // namespace vostrel
