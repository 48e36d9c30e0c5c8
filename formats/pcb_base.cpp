/*
 * Turns PCBoard base and message headers into their stored bytes and back, and sizes and fills the
 * blocks of a message body. Encoding starts from a block of blanks and lays numbers and text at
 * fixed offsets; decoding reads the same offsets. Only read_base_header touches a file and reports
 * errors; the rest works on memory and keeps no state. The block count in a new header is the one
 * its caller sets, which block_count gives for a text length.
 */
#include "formats/pcb_base.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

#include "util/binary_records.h"
#include "util/strings.h"

namespace vostrel::formats {
namespace {

void put_bytes(PcbBlock& b, int32_t at, const uint8_t* bytes, size_t n) {
  std::memcpy(b.data() + at, bytes, n);
}

void put_basic_single(PcbBlock& b, int32_t at, double value) {
  const BasicSingle bs = basic_single_bytes(value);  // truncates, never rounds
  put_bytes(b, at, bs.data(), bs.size());
}

// The value cut at the width or followed by blanks up to it.
void put_text(PcbBlock& b, int32_t at, int32_t width, const Text& value) {
  const size_t n = std::min(value.size(), static_cast<size_t>(width));
  // n is at most width, so the fill length on the next line cannot wrap below 0.
  std::memcpy(b.data() + at, value.data(), n);
  std::memset(b.data() + at + n, ' ', static_cast<size_t>(width) - n);
}

// A text field as a reader sees it: the bytes before the first NUL.
Text get_text(const PcbBlock& b, int32_t at, int32_t width) {
  const char* start = reinterpret_cast<const char*>(b.data() + at);
  Text field(start, static_cast<size_t>(width));
  // Without a NUL, find gives npos and substr keeps the full width.
  return field.substr(0, field.find('\0'));
}

}  // namespace

Text encode_base_header(const PcbBaseHeader& header) {
  Text bytes;
  for (double n : {header.high, header.low, header.active}) {
    const BasicSingle bs = basic_single_bytes(n);
    bytes.append(reinterpret_cast<const char*>(bs.data()), bs.size());
  }
  return bytes;
}

PcbBaseHeader decode_base_header(const Text& bytes) {
  // Zeroed first, so a number cut off before its fourth byte, the exponent, reads as 0.
  uint8_t b[kPcbBaseHeaderSize] = {};
  std::memcpy(b, bytes.data(), std::min(bytes.size(), sizeof b));
  return {basic_single_value(b), basic_single_value(b + kPcbNumberSize),
          basic_single_value(b + 2 * kPcbNumberSize)};
}

bool sound_message_number(double n) {
  // NaN fails the comparisons and infinity the upper bound.
  return n >= 0 && n <= kPcbMaxMessageNumber && std::floor(n) == n;
}

uint16_t read_base_header(int16_t handle, PcbBaseHeader& out, Text* bytes) {
  if (FSEEK(handle, 0) != 0) return FERROR();
  Text read;
  const uint16_t error = read_bytes(handle, kPcbBaseHeaderSize, read);
  if (error != 0) return error;
  // Filled before the check, so a caller that gets 13 still has the numbers; after a failed seek
  // or read, out and bytes are left as they were.
  out = decode_base_header(read);
  if (bytes != nullptr) *bytes = std::move(read);
  return sound_message_number(out.high) && sound_message_number(out.low) ? 0 : kDosInvalidData;
}

PcbBlock encode_msg_header(const PcbMsgHeader& header) {
  PcbBlock b;
  b.fill(' ');  // status, the unused runs and the echo flag stay blank
  put_basic_single(b, kPcbNumberAt, header.number);
  put_basic_single(b, kPcbSecondAt, 0);
  b[kPcbBlocksAt] = header.block_count;
  put_text(b, kPcbDateAt, kPcbDateWidth, header.date);
  put_text(b, kPcbTimeAt, kPcbTimeWidth, header.time);
  put_text(b, kPcbToAt, kPcbNameWidth, header.to);
  put_basic_single(b, kPcbThirdAt, 0);
  put_text(b, kPcbFromAt, kPcbNameWidth, header.from);
  // Cut to 24 before trimming, so the last of the field's 25 bytes is always blank.
  put_text(b, kPcbSubjectAt, kPcbSubjectWidth, ALLTRIM(LEFT(header.subject, kPcbSubjectWidth - 1)));
  b[kPcbActiveAt] = kPcbActive;
  if (header.ext_flags != 0) b[kPcbExtFlagsAt] = header.ext_flags;
  return b;
}

PcbStoredHeader decode_msg_header(const PcbBlock& block) {
  PcbStoredHeader h;
  h.status = get_text(block, kPcbStatusAt, 1);
  h.number = basic_single_value(block.data() + kPcbNumberAt);
  h.block_count = block[kPcbBlocksAt];
  h.date = get_text(block, kPcbDateAt, kPcbDateWidth);
  h.time = get_text(block, kPcbTimeAt, kPcbTimeWidth);
  h.to = get_text(block, kPcbToAt, kPcbNameWidth);
  h.from = get_text(block, kPcbFromAt, kPcbNameWidth);
  h.subject = get_text(block, kPcbSubjectAt, kPcbSubjectWidth);
  h.active = block[kPcbActiveAt];
  h.echo = get_text(block, kPcbEchoAt, 1);
  return h;
}

int32_t block_count(size_t length) {
  if (length == 0) return 1;
  // 300 bytes give 1 + 427 / 128 = 4. The result can pass 255 (32,513 bytes give 256), more than
  // the header's one byte holds.
  const size_t blocks = 1 + (length + kPcbBlockSize - 1) / kPcbBlockSize;
  const size_t most = static_cast<size_t>(std::numeric_limits<int32_t>::max());
  return static_cast<int32_t>(blocks < most ? blocks : most);
}

void append_body_blocks(Text& out, const Text& text, size_t pos, size_t n) {
  const size_t blocks = (n + kPcbBlockSize - 1) / kPcbBlockSize;
  // Measured from the present end of out, not from a multiple of 128, and taken before the append
  // changes the size.
  const size_t end = out.size() + blocks * kPcbBlockSize;
  out.append(text, pos, n);
  out.resize(end, ' ');
}

}  // namespace vostrel::formats
