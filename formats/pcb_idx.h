// The .IDX index of a message base, the one a board of version 15 reads to
// find and scan its messages: one 64-byte record per message number from the
// base header's low to its high number, the record of number N at
// (N - low) * 64. No header, not preformatted.
//
// Record (offset width field; numbers little-endian):
//     0  4  byte offset of the message's header in the message file (128
//           for the first message); 0 when the number has no message, the
//           negative of the offset for a killed message (int32)
//     4  4  message number (int32)
//     8 25  addressee (TO), as in the message header
//    33 25  author (FROM), as in the message header
//    58  1  the header's status byte
//    59  2  date of the message, a julian day number (uint16)
//    61  3  reserved, 0
//
// The board decides from the record alone who may read a message and which
// messages are newer than a date, so its status, names and date must be the
// header's.
#pragma once

#include <array>
#include <cstdint>

#include "util/text.h"

namespace vostrel::formats {

constexpr int32_t kPcbIdxRecordSize = 64;
constexpr int32_t kPcbIdxOffsetAt = 0;
constexpr int32_t kPcbIdxNumberAt = 4;
constexpr int32_t kPcbIdxToAt = 8;
constexpr int32_t kPcbIdxFromAt = 33;
constexpr int32_t kPcbIdxStatusAt = 58;
constexpr int32_t kPcbIdxDateAt = 59;
constexpr int32_t kPcbIdxNameWidth = 25;
static_assert(kPcbIdxFromAt + kPcbIdxNameWidth == kPcbIdxStatusAt, "status follows the author");
static_assert(kPcbIdxDateAt + 2 + 3 == kPcbIdxRecordSize, "three reserved bytes end the record");

using PcbIdxBytes = std::array<uint8_t, kPcbIdxRecordSize>;

struct PcbIdxRecord {
  int32_t offset = 0;  // of the header; negative when killed, 0 for none
  int32_t number = 0;
  Text to;             // the 25 bytes of the header's field
  Text from;
  uint8_t status = 0;
  uint16_t date = 0;   // julian day number
};

// The 64 bytes of a record: the names cut at 25 or blank-filled to it.
PcbIdxBytes encode_idx_record(const PcbIdxRecord& record);
// The fields of 64 record bytes; the names as stored, all 25 bytes.
PcbIdxRecord decode_idx_record(const uint8_t* bytes);

// The record of a number that has no message: offset 0, the number, and
// nothing else (zero bytes).
PcbIdxRecord empty_idx_record(int32_t number);

// The record of the message whose header bytes (128) lie at byte pos of the
// message file: the offset (its negative when the active flag is 226), the
// header's number (0 when it is no whole number from 0 to 16,777,216),
// names, status and the julian day of its date.
PcbIdxBytes idx_record_of(const uint8_t* header, int64_t pos);
// The 64 bytes of empty_idx_record(number).
PcbIdxBytes empty_idx_bytes(int32_t number);

// The julian day number of a date: the days since 12-31-1899, so
// 01-01-1900 is 1 and 03-24-1993 is 34051. Exact from 1900 to 2099.
uint16_t julian_day(int year, int month, int day);
// The same of a header date 'MM-DD-YY': years 00 to 78 are 2000 to 2078, 79
// to 99 are 1979 to 1999 (the 16 bits end at 06-05-2079). 0 for a date whose
// month, day or year is not two digits, or whose month is not 1 to 12 or day
// not 1 to 31.
uint16_t header_julian_day(const Text& date);

}  // namespace vostrel::formats
