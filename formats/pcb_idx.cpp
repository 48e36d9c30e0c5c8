/*
 * Converts .IDX records between their fields and their 64 stored bytes, and derives a record from
 * a message header. idx_record_of gathers the header's fields, has header_julian_day turn the date
 * text into a day number, and passes the result to encode_idx_record. The functions share no
 * state; those taking a byte pointer rely on the caller for its full length.
 */
#include "formats/pcb_idx.h"

#include <algorithm>
#include <cstring>

#include "formats/pcb_base.h"

namespace vostrel::formats {
namespace {

// Shifting the unsigned value stores a negative offset in two's complement, low byte first,
// whatever the host's byte order: -384 becomes 80 FE FF FF.
void put_i32(PcbIdxBytes& b, int32_t at, int32_t value) {
  const auto v = static_cast<uint32_t>(value);
  for (int32_t k = 0; k < 4; ++k) b[at + k] = static_cast<uint8_t>(v >> (8 * k));
}

int32_t get_i32(const uint8_t* b) {
  uint32_t v = 0;
  for (int k = 3; k >= 0; --k) v = (v << 8) | b[k];
  return static_cast<int32_t>(v);
}

// The value cut at the width or followed by blanks up to it.
void put_name(PcbIdxBytes& b, int32_t at, const Text& value) {
  const size_t width = kPcbIdxNameWidth;
  const size_t n = std::min(value.size(), width);
  std::memcpy(b.data() + at, value.data(), n);
  std::memset(b.data() + at + n, ' ', width - n);
}

// The value of two decimal digits at date[at], -1 when they are not digits.
int two_digits(const Text& date, size_t at) {
  if (date.size() < at + 2) return -1;
  const char hi = date[at];
  const char lo = date[at + 1];
  if (hi < '0' || hi > '9' || lo < '0' || lo > '9') return -1;
  return (hi - '0') * 10 + (lo - '0');
}

// Days of the year's months before each month.
constexpr int kDaysBefore[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};

}  // namespace

PcbIdxBytes encode_idx_record(const PcbIdxRecord& record) {
  // Zeroed from the start, which is what leaves the three reserved bytes at 0.
  PcbIdxBytes b{};
  put_i32(b, kPcbIdxOffsetAt, record.offset);
  put_i32(b, kPcbIdxNumberAt, record.number);
  put_name(b, kPcbIdxToAt, record.to);
  put_name(b, kPcbIdxFromAt, record.from);
  b[kPcbIdxStatusAt] = record.status;
  b[kPcbIdxDateAt] = static_cast<uint8_t>(record.date & 0xFF);
  b[kPcbIdxDateAt + 1] = static_cast<uint8_t>(record.date >> 8);
  return b;
}

PcbIdxRecord decode_idx_record(const uint8_t* bytes) {
  PcbIdxRecord r;
  r.offset = get_i32(bytes + kPcbIdxOffsetAt);
  r.number = get_i32(bytes + kPcbIdxNumberAt);
  r.to.assign(reinterpret_cast<const char*>(bytes + kPcbIdxToAt), kPcbIdxNameWidth);
  r.from.assign(reinterpret_cast<const char*>(bytes + kPcbIdxFromAt), kPcbIdxNameWidth);
  r.status = bytes[kPcbIdxStatusAt];
  r.date = static_cast<uint16_t>(bytes[kPcbIdxDateAt] | (bytes[kPcbIdxDateAt + 1] << 8));
  return r;
}

PcbIdxRecord empty_idx_record(int32_t number) {
  PcbIdxRecord r;
  r.number = number;
  // Filled with zero bytes because put_name would turn an empty name into 25 blanks.
  r.to.assign(kPcbIdxNameWidth, '\0');
  r.from.assign(kPcbIdxNameWidth, '\0');
  return r;
}

PcbIdxBytes idx_record_of(const uint8_t* header, int64_t pos) {
  PcbIdxRecord r;
  const auto offset = static_cast<int32_t>(pos);
  r.offset = is_killed(header[kPcbActiveAt]) ? -offset : offset;
  // A negative result of whole_message_number is stored as 0.
  r.number = static_cast<int32_t>(std::max<int64_t>(0, whole_message_number(header)));
  r.to.assign(reinterpret_cast<const char*>(header + kPcbToAt), kPcbNameWidth);
  r.from.assign(reinterpret_cast<const char*>(header + kPcbFromAt), kPcbNameWidth);
  r.status = header[kPcbStatusAt];
  r.date = header_julian_day(Text(reinterpret_cast<const char*>(header + kPcbDateAt), kPcbDateWidth));
  return encode_idx_record(r);
}

PcbIdxBytes empty_idx_bytes(int32_t number) { return encode_idx_record(empty_idx_record(number)); }

uint16_t julian_day(int year, int month, int day) {
  // The board's own formula: a year of 365.25 days in hundredths, one
  // hundredth less in January and February of a leap year (whose product is
  // whole), the division cut towards zero.
  long hundredths = long{year} * 36525;
  // For 02-29-2024 the product 73926600 is whole, so one is taken off; less 69397500 that leaves
  // 4529099, cut to 45290, and 29 + 31 make 45350. For 03-01-2024 nothing is taken off: 45291 + 1
  // + 59 = 45351, the next day.
  if (month <= 2 && hundredths % 100 == 0) hundredths -= 1;
  hundredths -= 1900L * 36525;
  // The month must be 1 to 12, as it indexes the table; header_julian_day checks that before
  // calling.
  return static_cast<uint16_t>(hundredths / 100 + day + kDaysBefore[month - 1]);
}

uint16_t header_julian_day(const Text& date) {
  const int month = two_digits(date, 0);
  const int day = two_digits(date, 3);
  const int yy = two_digits(date, 6);
  // The -1 of two_digits fails these same range checks, so text that is not digits also ends as 0.
  if (month < 1 || month > 12 || day < 1 || day > 31 || yy < 0) return 0;
  return julian_day(yy <= 78 ? 2000 + yy : 1900 + yy, month, day);
}

}  // namespace vostrel::formats
