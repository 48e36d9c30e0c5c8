/*
 * Checks the stored layout of base headers, message headers and body blocks byte for byte, and the
 * errors read_base_header gives. Most message tests start from one sample header and change the
 * fields they are about. Base headers are built by a helper that does not use the encoder under
 * test, so a fault there cannot hide itself. The last test joins the parts: it writes three
 * messages, walks them by block count, stores the walk as an index and finds each message again
 * through it.
 */
#include "formats/pcb_base.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <limits>

#include "formats/pcb_index.h"
#include "host/testing/faulty_files.h"
#include "tests/support/test_support.h"
#include "util/binary_records.h"

namespace vostrel::formats {
namespace {

using testing::from_hex;
using testing::hex;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

// The size is passed along because the block holds zero bytes, which would end a C string.
Text bytes_of(const PcbBlock& b) { return Text(reinterpret_cast<const char*>(b.data()), b.size()); }

Text blanks(size_t n) { return Text(n, ' '); }

// value followed by blanks to width
Text filled(const Text& value, size_t width) { return value + blanks(width - value.size()); }

PcbMsgHeader sample_header() {
  PcbMsgHeader h;
  h.number = 11;
  h.block_count = 2;
  h.date = "01-05-91";
  h.time = "12:34";
  h.to = "ALL";
  h.from = "TOBIAS VRELL";
  h.subject = "HELLO";
  return h;
}

TEST(PcbMsgHeader, EncodesEveryFieldAtItsOffset) {
  // 11 is stored as 00 00 30 84: mantissa B00000 hex (the leading 1 implied) times 2^(132 - 152)
  // is 11. E1 hex is 225, the active flag at byte 120; the 7 blanks after it are the echo flag and
  // the spare bytes.
  const Text want = " " + from_hex("00 00 30 84") + from_hex("00 00 00 00") + "\x02" +
                    "01-05-91" + "12:34" + filled("ALL", 25) + from_hex("00 00 00 00") +
                    blanks(6) + filled("TOBIAS VRELL", 25) + filled("HELLO", 25) + blanks(12) +
                    "\xE1" + blanks(7);
  // Checks the expected bytes themselves first, since a miscounted blank run here would look like
  // an encoder error.
  ASSERT_EQ(want.size(), 128u);
  EXPECT_EQ(hex(bytes_of(encode_msg_header(sample_header()))), hex(want));
}

TEST(PcbMsgHeader, CutsAndFillsTextFields) {
  struct Case {
    const char* what;
    // A pointer to member lets one loop set a different field for each case.
    Text PcbMsgHeader::*field;
    Text value;
    int32_t at;
    int32_t width;
    Text stored;
  };
  const Text k30 = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123";
  // The subject rows pin the order of cut and trim. In "blank at 24" the cut leaves 23 letters and
  // a blank, the trim drops that blank and the fill adds two, so nothing of XYZ is stored. Dates
  // and times are cut and filled without being checked.
  const Case kCases[] = {
      {"long addressee", &PcbMsgHeader::to, k30, kPcbToAt, 25, k30.substr(0, 25)},
      {"long author", &PcbMsgHeader::from, k30, kPcbFromAt, 25, k30.substr(0, 25)},
      {"empty author", &PcbMsgHeader::from, "", kPcbFromAt, 25, blanks(25)},
      {"long subject", &PcbMsgHeader::subject, k30, kPcbSubjectAt, 25, k30.substr(0, 24) + " "},
      {"subject of 25", &PcbMsgHeader::subject, k30.substr(0, 25), kPcbSubjectAt, 25,
       k30.substr(0, 24) + " "},
      {"blank at 24", &PcbMsgHeader::subject, k30.substr(0, 23) + " XYZ", kPcbSubjectAt, 25,
       k30.substr(0, 23) + "  "},
      {"blanks around", &PcbMsgHeader::subject, "  HI  ", kPcbSubjectAt, 25, filled("HI", 25)},
      {"long date", &PcbMsgHeader::date, "FOO-05-91", kPcbDateAt, 8, "FOO-05-9"},
      {"short date", &PcbMsgHeader::date, "--", kPcbDateAt, 8, "--      "},
      {"long time", &PcbMsgHeader::time, "1  12:x", kPcbTimeAt, 5, "1  12"},
      {"short time", &PcbMsgHeader::time, "0", kPcbTimeAt, 5, "0    "},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    // A fresh sample for each case, so that only the field under test differs.
    PcbMsgHeader h = sample_header();
    h.*c.field = c.value;
    const Text b = bytes_of(encode_msg_header(h));
    EXPECT_EQ(b.substr(static_cast<size_t>(c.at), static_cast<size_t>(c.width)), c.stored);
    // The neighbours stay where they belong.
    EXPECT_EQ(b.substr(kPcbActiveAt), "\xE1" + blanks(7));
    // The unused runs, bytes 52 to 57 and 108 to 119, must still be blank whatever was put in the
    // text fields.
    EXPECT_EQ(b.substr(52, 6), blanks(6));
    EXPECT_EQ(b.substr(108, 12), blanks(12));
  }
}

TEST(PcbMsgHeader, DecodesFieldsUpToTheirFirstNul) {
  PcbMsgHeader h = sample_header();
  // The length is given so that the NUL and the letters after it become part of the value.
  h.to = Text("AB\0CD", 5);
  h.from = "ALPHA";
  PcbBlock b = encode_msg_header(h);
  // Set by hand, as the encoder leaves the echo flag blank.
  b[kPcbEchoAt] = 'E';
  const PcbStoredHeader got = decode_msg_header(b);
  EXPECT_EQ(got.status, " ");
  EXPECT_EQ(got.number, 11);
  EXPECT_EQ(got.block_count, 2);
  EXPECT_EQ(got.date, "01-05-91");
  EXPECT_EQ(got.time, "12:34");
  EXPECT_EQ(got.to, "AB");
  EXPECT_EQ(got.from, filled("ALPHA", 25));  // the blank fill is part of the value
  EXPECT_EQ(got.subject, filled("HELLO", 25));
  EXPECT_EQ(got.active, kPcbActive);
  EXPECT_EQ(got.echo, "E");
  // A blank status reads as " ", but a NUL in its single byte leaves an empty text.
  b[kPcbStatusAt] = 0;
  EXPECT_EQ(decode_msg_header(b).status, "");
}

TEST(PcbBlocks, CountsHeaderAndBodyBlocks) {
  struct Case {
    size_t length;
    int32_t blocks;
    // The blanks expected after the text in its last block.
    size_t fill;
  };
  // 300 bytes need 3 body blocks, 384 bytes, so 84 blanks follow. 32,512 bytes fill 254 body
  // blocks and reach 255 with the header; one byte more gives 256, which block_count returns
  // uncapped.
  const Case kCases[] = {{0, 1, 0},     {1, 2, 127},     {127, 2, 1},  {128, 2, 0},
                         {129, 3, 127}, {256, 3, 0},     {300, 4, 84}, {32512, 255, 0},
                         {32513, 256, 127}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.length);
    EXPECT_EQ(block_count(c.length), c.blocks);
    // The text is made of line end bytes (227), which cannot be mistaken for the blank fill.
    const Text text(c.length, '\xE3');
    Text body = "head";
    // The x and y around the text show that pos and n are kept to; the "head" already in the
    // output shows that blocks are counted from where the append starts.
    append_body_blocks(body, "x" + text + "y", 1, c.length);
    EXPECT_EQ(body.substr(0, 4), "head");
    body.erase(0, 4);
    EXPECT_EQ(body.size(), static_cast<size_t>(c.blocks - 1) * 128);
    EXPECT_EQ(body.substr(0, c.length), text);
    EXPECT_EQ(body.substr(c.length), blanks(c.fill));
  }
}

TEST(PcbBaseHeaderNumbers, SoundOnlyForWholeNumbersUpTo2To24) {
  const double kInf = std::numeric_limits<double>::infinity();
  const double kNan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    double n;
    bool sound;
  };
  // A double holds 16777217 exactly, so the upper bound is tested to the very next whole number.
  const Case kCases[] = {{0, true},       {1, true},      {12345, true}, {16777216, true},
                         {16777217, false}, {-1, false},  {0.5, false},  {1e30, false},
                         {kInf, false},   {-kInf, false}, {kNan, false}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.n);
    EXPECT_EQ(sound_message_number(c.n), c.sound);
  }
}

// Block 1 with the numbers high, low and active, and a pattern in bytes 12 to
// 127 that no writer may touch.
Text base_block(double high, double low, double active) {
  Text b;
  for (double n : {high, low, active}) {
    const BasicSingle bs = basic_single_bytes(n);
    b.append(reinterpret_cast<const char*>(bs.data()), 4);
  }
  // The product passes 255 and the cast keeps its low byte; only a recognisable pattern is needed.
  for (int i = 12; i < 128; ++i) b.push_back(static_cast<char>(i * 7));
  return b;
}

TEST(PcbBaseHeader, ReadFromByteZeroAndEncodedAsItsFirstTwelveBytes) {
  TempDir dir;
  const Text path = dir / "MSGS";
  // The file goes on well past the 12 bytes, so a read that takes too much shows in the bytes
  // compared below.
  write_file(path, base_block(10, 1, 10) + Text(300, 'x'));
  int16_t h = FOPEN(path);
  ASSERT_GE(h, 5);
  FSEEK(h, 0, 2);  // read from byte 0 wherever the position was
  PcbBaseHeader got;
  Text bytes;
  EXPECT_EQ(read_base_header(h, got, &bytes), 0);
  EXPECT_EQ(got.high, 10);
  EXPECT_EQ(got.low, 1);
  EXPECT_EQ(got.active, 10);
  EXPECT_EQ(hex(bytes), hex(base_block(10, 1, 10).substr(0, 12)));
  FCLOSE(h);
  EXPECT_EQ(hex(encode_base_header({12, 1, 12})), hex(base_block(12, 1, 12).substr(0, 12)));
  // Bytes missing at the end count 0.
  const PcbBaseHeader short_one = decode_base_header(base_block(7, 1, 7).substr(0, 6));
  // Six bytes hold all of high but only half of low, whose exponent is among the missing bytes.
  EXPECT_EQ(short_one.high, 7);
  EXPECT_EQ(short_one.low, 0);
  EXPECT_EQ(short_one.active, 0);
}

// A high or low number that no sound base holds marks a damaged base: the
// read gives invalid data (13).
TEST(PcbBaseHeader, UnsoundNumbersAreInvalidData) {
  struct Case {
    double high, low;
    uint16_t want;
  };
  // 16777218 stands in for "too large" because the 24-bit mantissa cannot hold 16777217: truncated
  // on storing, it would come back as 16777216, which is sound.
  const Case kCases[] = {{10, 1, 0},  {16777216, 0, 0}, {16777218, 1, 13},
                         {2.5, 1, 13}, {10, -1, 13},     {0, 16777218, 13}};
  TempDir dir;
  const Text path = dir / "MSGS";
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.high);
    write_file(path, base_block(c.high, c.low, 1));
    int16_t h = FOPEN(path);
    ASSERT_GE(h, 5);
    PcbBaseHeader got;
    EXPECT_EQ(read_base_header(h, got), c.want);
    FCLOSE(h);
  }
}

TEST(PcbBaseHeader, FailedPositioningOrReadGivesItsError) {
  TempDir dir;
  const Text path = dir / "MSGS";
  write_file(path, base_block(3, 1, 3) + Text(128, 'm'));
  host::FaultyFiles faulty(host::posix_files());
  host::UseFiles use(faulty);
  int16_t h = FOPEN(path);
  ASSERT_GE(h, 5);
  for (host::Call call : {host::Call::kSeek, host::Call::kRead}) {
    // Counts the calls of this kind made so far and fails the next one, which is the one
    // read_base_header makes.
    faulty.fail_call(faulty.calls(call) + 1, EIO, call);
    // Values the file does not hold, so that any write to the result would be seen.
    PcbBaseHeader got{5, 5, 5};
    EXPECT_EQ(read_base_header(h, got), 29);
    EXPECT_EQ(got.high, 5);  // numbers never read are not given
  }
  FCLOSE(h);
}

// The header block at byte position of the file, decoded.
PcbStoredHeader header_at(const Text& file, double position) {
  // Zeroed, so bytes past the end of a short file decode as 0 rather than as leftovers.
  PcbBlock block{};
  file.copy(reinterpret_cast<char*>(block.data()), block.size(), static_cast<size_t>(position));
  return decode_msg_header(block);
}

Text body_of(size_t length, char c) {
  Text body;
  append_body_blocks(body, Text(length, c), 0, length);
  return body;
}

TEST(PcbMessageBase, ThreeMessagesWithBlockCounts2And1And4) {
  TempDir dir;
  const Text path = dir / "MSGS";
  // These lengths take 2, 1 and 4 blocks; with the base header's block the file is 8 blocks long.
  const size_t kLengths[] = {100, 0, 300};
  Text file = base_block(3, 1, 3);
  for (int i = 0; i < 3; ++i) {
    PcbMsgHeader m = sample_header();
    m.number = i + 1;
    m.block_count = static_cast<uint8_t>(block_count(kLengths[i]));
    // The second message has no body and an addressee with a NUL inside, so both edge cases sit
    // between two ordinary messages.
    m.to = i == 1 ? Text("NU\0L", 4) : "TO " + std::to_string(i + 1);
    m.from = "FROM " + std::to_string(i + 1);
    file += bytes_of(encode_msg_header(m)) + body_of(kLengths[i], static_cast<char>('a' + i));
  }
  write_file(path, file);
  EXPECT_EQ(file.size(), 8u * 128);

  // The walk from block 2 by the block counts gives the index entries.
  std::vector<double> entries;
  // Starts at 2 and adds the counts 2 and 1, giving 2, 4 and 5. It stops after three entries, not
  // at the end of the file.
  for (double b = kPcbFirstHeaderBlock; entries.size() < 3;) {
    entries.push_back(b);
    b += header_at(file, header_position(b)).block_count;
  }
  EXPECT_EQ(entries, (std::vector<double>{2, 4, 5}));

  // An index of those entries, read back entry by entry, finds each header.
  const Text ndx = path + ".NDX";
  int16_t x = FCREATE(ndx);
  // One entry more than there are messages: the fourth is never placed and is written as four zero
  // bytes, hence 16 bytes.
  IndexImage image(4);
  for (size_t k = 0; k < entries.size(); ++k) image.place(k, entries[k], false);
  int32_t written = 0;
  EXPECT_EQ(write_index(x, image, written), 0);
  EXPECT_EQ(written, 16);
  FCLOSE(x);
  // Exponent 82 hex with an empty mantissa is 2, 83 is 4, and 83 with 20 in the third byte is 5.
  EXPECT_EQ(hex(read_file(ndx)), "00 00 00 82 00 00 00 83 00 00 20 83 00 00 00 00");
  x = FOPEN(ndx, 0);
  IndexReader index(x);
  // (block - 1) * 128 for blocks 2, 4 and 5.
  const double kPositions[] = {128, 384, 512};
  const int32_t kBlocks[] = {2, 1, 4};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const double position = header_position(index.block(i));
    EXPECT_EQ(position, kPositions[i]);
    const PcbStoredHeader r = header_at(file, position);
    EXPECT_EQ(r.block_count, kBlocks[i]);
    EXPECT_EQ(r.date, "01-05-91");
    EXPECT_EQ(r.time, "12:34");
    // A NUL inside the addressee ends it there; the author is still read
    // from its own offset.
    EXPECT_EQ(r.to, i == 1 ? Text("NU") : filled("TO " + std::to_string(i + 1), 25));
    EXPECT_EQ(r.from, filled("FROM " + std::to_string(i + 1), 25));
    // The body starts one block after the header and runs for the count less one; for the empty
    // message both sides are empty.
    EXPECT_EQ(file.substr(static_cast<size_t>(position) + kPcbBlockSize,
                          static_cast<size_t>(kBlocks[i] - 1) * kPcbBlockSize),
              body_of(kLengths[i], static_cast<char>('a' + i)));
  }
  FCLOSE(x);
}

}  // namespace
}  // namespace vostrel::formats
