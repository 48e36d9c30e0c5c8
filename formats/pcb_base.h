// The PCBoard message base: a message file of 128-byte blocks and its .NDX
// index of BasicSingle block numbers (formats/pcb_index.h).
//
// Block 1, the base header (offset width field):
//     0  4  high message number (BasicSingle)
//     4  4  low message number (BasicSingle)
//     8  4  active message count (BasicSingle)
//    12 116 callers, lock field, reserved: never read or written
//
// From block 2 on, each message is a header block and its body blocks.
// Message header block:
//     0  1  status                    48  4  third number (BasicSingle)
//     1  4  message number (MBF)      52  6  (no use)
//     5  4  second number (MBF)       58 25  author (From)
//     9  1  blocks, header included   83 25  subject
//    10  8  date, MM-DD-YY           108 12  (no use)
//    18  5  time, HH:MM              120  1  active flag (225, 226 killed)
//    23 25  addressee (To)           121  1  echo flag ("E" to export)
//                                    122  6  (no use; byte 126 the extended
//                                             headers' bits on version 15)
// Text fields are blank-filled, no terminator. Body blocks hold the text with
// byte 227 ending each line, blank-filled to the end of the last block.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "util/binary_records.h"
#include "util/file_access.h"

namespace vostrel::formats {

constexpr int32_t kPcbBlockSize = 128;
constexpr int32_t kPcbMaxBlocks = 255;
constexpr int32_t kPcbMaxText = (kPcbMaxBlocks - 1) * kPcbBlockSize;  // 32,512
constexpr uint8_t kPcbLineEnd = 227;
constexpr uint8_t kPcbActive = 225;
constexpr uint8_t kPcbKilled = 226;
// The largest high or low message number a sound base header holds.
constexpr double kPcbMaxMessageNumber = 16777216;
// The most active messages a base holds.
constexpr double kPcbMaxActive = 32767;
// The first byte no file offset names (2^31): the message file and its index
// end at or before it, the import appends nothing past it.
constexpr int64_t kPcbFileLimit = int64_t{1} << 31;

// Field offsets and widths of the message header block.
constexpr int32_t kPcbStatusAt = 0;
constexpr int32_t kPcbNumberAt = 1;
constexpr int32_t kPcbSecondAt = 5;
constexpr int32_t kPcbBlocksAt = 9;
constexpr int32_t kPcbDateAt = 10, kPcbDateWidth = 8;
constexpr int32_t kPcbTimeAt = 18, kPcbTimeWidth = 5;
constexpr int32_t kPcbToAt = 23, kPcbNameWidth = 25;
constexpr int32_t kPcbThirdAt = 48;
constexpr int32_t kPcbFromAt = 58;
constexpr int32_t kPcbSubjectAt = 83, kPcbSubjectWidth = 25;
constexpr int32_t kPcbActiveAt = 120;
constexpr int32_t kPcbEchoAt = 121;
// Version 15: which extended headers the body starts with (byte 126 of the
// spare bytes after the echo flag; formats/pcb_ext_header.h).
constexpr int32_t kPcbExtFlagsAt = 126;

// The base header's numbers are BasicSingles.
constexpr int32_t kPcbNumberSize = 4;
constexpr int32_t kPcbBaseHeaderSize = 3 * kPcbNumberSize;  // the bytes read and written
static_assert(kPcbBaseHeaderSize == 12, "high, low and active");
static_assert(kPcbEchoAt + 1 + 6 == kPcbBlockSize, "the header block ends after its six spare bytes");
static_assert(kPcbSubjectAt + kPcbSubjectWidth + 12 == kPcbActiveAt, "twelve spare bytes");
static_assert(kPcbFromAt + kPcbNameWidth == kPcbSubjectAt, "subject follows the author");
static_assert(kPcbToAt + kPcbNameWidth == kPcbThirdAt, "the third number follows the addressee");

using PcbBlock = std::array<uint8_t, kPcbBlockSize>;

struct PcbBaseHeader {
  double high = 0;
  double low = 0;
  double active = 0;
};

// The count of numbers from low to high (an index entry each); 0 when high
// is below low.
inline size_t numbers_of(const PcbBaseHeader& n) {
  return n.high >= n.low ? static_cast<size_t>(n.high - n.low + 1) : 0;
}

// The 12 bytes of high, low and active.
Text encode_base_header(const PcbBaseHeader& header);
// The numbers of the first 12 bytes; bytes missing at the end count 0.
PcbBaseHeader decode_base_header(const Text& bytes);
// Reads the base header from byte 0 in one call: 0, the DOS error of the
// positioning or read that failed (numbers never read must not be acted on),
// or invalid data (13) for a header whose high or low number is not sound (a
// damaged base, whose numbers would ask for entries or messages without end).
// bytes, when given, gets the bytes read (fewer than 12 in a shorter file).
uint16_t read_base_header(int16_t handle, PcbBaseHeader& out, Text* bytes = nullptr);
// A high or low number that is a whole number from 0 to 16,777,216.
bool sound_message_number(double n);
// Whether the n bytes of a base's file from byte at lie where file offsets
// name them: at is 0 or more and at + n at most kPcbFileLimit. In whole
// numbers (a walk's positions) or in doubles (positions an index names).
template <typename Number>
constexpr bool within_file_limit(Number at, Number n) {
  return at >= 0 && at + n <= static_cast<Number>(kPcbFileLimit);
}
// A killed message: its active flag is 226.
inline bool is_killed(double active_flag) { return active_flag == kPcbKilled; }
// A message that only its receiver ("*" not read, "+" read) or those who
// know its group password ("!", "#", "$") may read: its status byte.
inline bool is_private(uint8_t status) {
  return status == '*' || status == '+' || status == '!' || status == '#' || status == '$';
}

// The message number of header bytes (the BasicSingle at byte 1) when it is
// a whole number from 0 to 16,777,216; -1 otherwise. In whole numbers, as a
// walk over every header of a base needs it.
inline int64_t whole_message_number(const uint8_t* header) {
  const uint8_t* b = header + kPcbNumberAt;
  const int exponent = b[3];
  if (exponent == 0) return 0;
  if ((b[2] & 0x80) != 0) return -1;  // below 0
  // The value is the 24-bit mantissa (its leading 1 implied) times
  // 2^(exponent - 152).
  const int64_t mantissa = 0x800000 | (int64_t{b[2]} << 16) | (int64_t{b[1]} << 8) | b[0];
  const int shift = 152 - exponent;
  if (shift < 0) return shift == -1 && mantissa == 0x800000 ? mantissa << 1 : -1;
  if (shift >= 24 || (mantissa & ((int64_t{1} << shift) - 1)) != 0) return -1;
  return mantissa >> shift;
}

// What the bytes at a header's place in a message file are. One rule for
// every walk over a base (the index rebuild, the tail check, the export's
// walk of the index): a header that cannot be a message means a damaged
// base or index, which no run writes to.
enum class HeaderFit {
  kMessage,    // a stored message lying whole in the file
  kPastEnd,    // a header or a message cut off by the end of the file
  kNoMessage,  // none: the base header's block, a block count of 0, or a
               // number that is no whole number from 0 to 16,777,216 or
               // lies below the number before it
};
// The fit of the size bytes (up to 128) at byte pos of a message file of
// length bytes, after a message numbered previous (-1 for none); number gets
// the header's message number when it is whole (as whole_message_number).
inline HeaderFit fit_of_header(const uint8_t* header, size_t size, int64_t pos, int64_t length,
                               int64_t previous, int64_t& number) {
  number = -1;
  if (pos < kPcbBlockSize) return HeaderFit::kNoMessage;
  if (size < static_cast<size_t>(kPcbBlockSize)) return HeaderFit::kPastEnd;
  const int64_t blocks = header[kPcbBlocksAt];
  if (blocks == 0) return HeaderFit::kNoMessage;
  number = whole_message_number(header);
  if (number < 0 || number < previous) return HeaderFit::kNoMessage;
  return pos + blocks * kPcbBlockSize > length ? HeaderFit::kPastEnd : HeaderFit::kMessage;
}
inline HeaderFit fit_of_header(const uint8_t* header, size_t size, int64_t pos, int64_t length,
                               int64_t previous) {
  int64_t number = 0;
  return fit_of_header(header, size, pos, length, previous, number);
}

// A new message header as the import writes it.
struct PcbMsgHeader {
  double number = 0;
  uint8_t block_count = 1;
  Text date;     // cut or blank-filled to 8
  Text time;     // to 5
  Text to;       // to 25
  Text from;     // to 25
  Text subject;  // the first 24 characters, trimmed, then blank-filled to 25
  // Byte 126: the bits of the extended headers the body starts with
  // (formats/pcb_ext_header.h); 0 leaves it blank.
  uint8_t ext_flags = 0;
  Text ext_records;  // those records, put at the start of the body
};

// The 128 bytes of a new message header: status blank, the numbers, the
// fields, active flag 225, echo flag and the six bytes after it blank.
PcbBlock encode_msg_header(const PcbMsgHeader& header);

// A stored message header's fields as a reader takes them: each text field
// its bytes before the first NUL, blank fill included.
struct PcbStoredHeader {
  Text status;
  double number = 0;
  int32_t block_count = 0;
  Text date;
  Text time;
  Text to;
  Text from;
  Text subject;
  uint8_t active = 0;
  Text echo;
};

// The fields of a header block.
PcbStoredHeader decode_msg_header(const PcbBlock& block);

// Blocks of a message whose stored text is length bytes: 1 for an empty text,
// else 1 + ceil(length / 128).
int32_t block_count(size_t length);
// Appends the n bytes of text at pos, followed by blanks to the end of
// their last block (nothing for n 0): a message's body blocks.
void append_body_blocks(Text& out, const Text& text, size_t pos, size_t n);
// Byte position of the header at a block (as an index entry names it):
// (block - 1) * 128.
inline double header_position(double block) { return (block - 1) * kPcbBlockSize; }
// Block number of the first message's header; each next header lies the
// message's block count further on.
constexpr double kPcbFirstHeaderBlock = 2;

}  // namespace vostrel::formats
