// Extended headers of a message base of version 15: names and subjects too
// long for the 25-byte fields of the message header, kept in 72-byte records
// at the very start of the message's body, one after another. The first 72
// bytes that do not start with FF 40 end the records.
//
// Record (offset width field):
//     0  2  FF 40, the record's id
//     2  7  function, blank-filled: "TO     ", "FROM   ", "SUBJECT", also
//           ATTACH, LIST, ROUTE, ORIGIN, REQRR, ACKRR, ACKNAME, PACKOUT,
//           TO2, FROM2
//     9  1  ":"
//    10 60  the text, blank-filled
//    70  1  status, "N"
//    71  1  byte 227, the line end
//
// Byte 126 of the message header says which records the body holds: bit 0
// TO, bit 1 FROM, bit 2 SUBJECT (3 LIST, 4 ATTACH, 6 REQRR/ACKRR); 0 or a
// blank (bit 5) means none.
#pragma once

#include <cstddef>
#include <cstdint>

#include "formats/pcb_base.h"
#include "util/text.h"

namespace vostrel::formats {

constexpr size_t kPcbExtHeaderSize = 72;
constexpr size_t kPcbExtTextWidth = 60;
constexpr uint8_t kPcbExtTo = 0x01;
constexpr uint8_t kPcbExtFrom = 0x02;
constexpr uint8_t kPcbExtSubject = 0x04;

// The 72 bytes of a record of function ("TO", "FROM", "SUBJECT", ...) and
// text, each cut at or blank-filled to its width.
Text encode_ext_header(const Text& function, const Text& text);

// True when the n bytes at p begin with a record's id, FF 40.
bool starts_with_ext_header(const char* p, size_t n);

// What the records at the start of a body say, and where its text begins.
struct PcbExtHeaders {
  Text to;       // the texts of the first record of each function, blanks
  Text from;     // at their end removed; empty when there is none
  Text subject;
  size_t text_at = 0;  // the first byte after the records
};

// The records at the start of the n bytes at body: every 72 bytes from the
// start that begin with FF 40 (a last one cut short by the end of the body
// too), whatever their function; the ones the program does not use are
// passed over.
PcbExtHeaders decode_ext_headers(const char* body, size_t n);

}  // namespace vostrel::formats
