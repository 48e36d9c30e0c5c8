// FidoNet stored message files (one n.MSG file per message) and the marker
// file LASTMSG.PCB of an area directory.
//
// Message file layout (offset width field; numbers little-endian):
//     0  36  from name, NUL-terminated     166  2  destination node
//    36  36  to name, NUL-terminated       168  2  origin node
//    72  72  subject, NUL-terminated       170  2  cost
//   144  20  date text                     172  2  origin net
//   164   2  times read                    174  2  destination net
//   176   8  fill (eight blanks)           184  2  reply link
//   186   2  attribute                     188  2  next reply
//   190   -  body, up to the first NUL
//
// LASTMSG.PCB: 2 bytes, the directory's message count, low 16 bits, low byte
// first; an empty file reads as 0, a longer one by its first 2 bytes.
#pragma once

#include <cstdint>
#include <vector>

#include "util/file_access.h"

namespace vostrel::formats {

constexpr int32_t kFidoFromWidth = 36;
constexpr int32_t kFidoToWidth = 36;
constexpr int32_t kFidoSubjectWidth = 72;
constexpr int32_t kFidoDateWidth = 20;
constexpr int32_t kFidoHeaderSize = 190;
// Attribute bit: entered on this system. Tossers export only Local messages.
constexpr uint16_t kFidoLocal = 0x0100;

constexpr const char* kMarkerName = "LASTMSG.PCB";
constexpr const char* kMsgMask = "*.MSG";

// The header's four text fields as read: each its bytes before the first NUL.
struct FidoMsgHeader {
  Text from;
  Text to;
  Text subject;
  Text date;
};

// Reads the four text fields in file order from the position, each with FFREAD
// at its full width.
FidoMsgHeader read_fido_header(int16_t handle);

// The body: the file's length taken by FSEEK to the end, then FFREAD of
// everything from byte 190, up to the first NUL; "" for 190 bytes or fewer.
Text read_fido_body(int16_t handle);

// The whole file image of a new message: the four text fields exactly as
// given (the caller fills them to 36, 36, 72 and 20 bytes), six zero words,
// eight blanks, reply link 0, the attribute, next reply 0, then the body as
// given (ending with its NUL).
Text fido_message_bytes(const Text& from, const Text& to, const Text& subject,
                        const Text& date, uint16_t attribute, const Text& body);

// The order in which the import takes an area's listing: each name keyed by
// its stem (the part before the first ".") zero-filled on the left to 4
// characters, sorted by key in byte order (shorter first when one key begins
// the other); every entry keeps its own name.
std::vector<Text> import_order(std::vector<Text> names);

// The number of a new export file: max(count + 1, 2), or the next number
// above it for which no n.MSG of any letter case and any attributes exists
// in msg_path. The new file is named msg_path + n + ".msg".
int32_t next_message_number(const Text& msg_path, int32_t count);
Text message_file_name(const Text& msg_path, int32_t number);

}  // namespace vostrel::formats
