// FidoNet stored message files (one n.MSG file per message) and their names
// in an area directory (its marker file LASTMSG.PCB: formats/marker_file.h).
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
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "util/file_access.h"
#include "util/listing.h"

namespace vostrel::formats {

constexpr int32_t kFidoFromWidth = 36;
constexpr int32_t kFidoToWidth = 36;
constexpr int32_t kFidoSubjectWidth = 72;
constexpr int32_t kFidoDateWidth = 20;
constexpr int32_t kFidoHeaderSize = 190;
constexpr int32_t kFidoToAt = kFidoFromWidth;
constexpr int32_t kFidoSubjectAt = kFidoToAt + kFidoToWidth;
constexpr int32_t kFidoDateAt = kFidoSubjectAt + kFidoSubjectWidth;
// Six words, the fill, then reply link, attribute and next reply.
static_assert(kFidoDateAt + kFidoDateWidth + 6 * 2 + 8 + 3 * 2 == kFidoHeaderSize,
              "the body starts at byte 190");
// Attribute bit: entered on this system. Tossers export only Local messages.
constexpr uint16_t kFidoLocal = 0x0100;

constexpr const char* kMsgMask = "*.MSG";

// The header's four text fields as read: each its bytes before the first NUL.
struct FidoMsgHeader {
  Text from;
  Text to;
  Text subject;
  Text date;
};

// A message file's image taken apart: the header's text fields and the span
// of its body.
struct FidoMsgParts {
  FidoMsgHeader header;
  size_t body_at = 0;    // where the body starts: 190, or the end of a shorter image
  size_t body_size = 0;  // its bytes, up to the first NUL or the end of the image
};

// The parts of the n bytes of a whole message file at image: the text fields
// as read (each its bytes before the first NUL, or those that exist when the
// image ends inside it) and the body, everything from byte 190 up to its
// first NUL (none for an image of 190 bytes or fewer).
FidoMsgParts split_fido_message(const char* image, size_t n);

// The leading control lines of a message body: the lines at its top that
// hold a Ctrl-A (byte 1), each ended by a CR, up to the first line without
// one or without a CR. Calls line(begin, end) for each, end the position of
// its CR, and returns where the text after them begins.
constexpr char kFidoCtrlA = 0x01;
constexpr char kFidoLineEnd = 0x0D;
template <typename Line>
size_t walk_control_lines(const char* body, size_t n, Line line) {
  size_t start = 0;
  for (;;) {
    // The Ctrl-A is looked for within the line only: the first line without
    // one ends the walk without a search through the rest of the text.
    const void* cr = std::memchr(body + start, kFidoLineEnd, n - start);
    if (cr == nullptr) return start;
    const size_t end = static_cast<size_t>(static_cast<const char*>(cr) - body);
    if (std::memchr(body + start, kFidoCtrlA, end - start) == nullptr) return start;
    line(start, end);
    start = end + 1;
  }
}
// Where the text of a body begins once its leading control lines are gone.
inline size_t after_control_lines(const char* body, size_t n) {
  return walk_control_lines(body, n, [](size_t, size_t) {});
}

// The value cut at width or followed by NUL bytes up to it.
Text nul_filled(const Text& value, int32_t width);

// The whole file image of a new message: the four text fields at 36, 36, 72
// and 20 bytes (as given when the caller filled them to those widths, else
// cut or NUL-filled), six zero words, eight blanks, reply link 0, the
// attribute, next reply 0, then the body as given (ending with its NUL).
Text fido_message_bytes(const Text& from, const Text& to, const Text& subject,
                        const Text& date, uint16_t attribute, const Text& body);

// The order in which the import takes an area's listing: each name keyed by
// its stem (the part before the first ".") zero-filled on the left to 8
// characters, the whole stem of a DOS name, so that numbered names come in
// numeric order; sorted by key in byte order (shorter first when one key
// begins the other); every entry keeps its own name.
std::vector<Text> import_order(std::vector<Text> names);
// The same order over a listing: the positions of its entries that are
// neither hidden nor directories, ordered by their names' keys, without
// making the keys.
std::vector<uint32_t> import_order(const Listing& listing);

// The number a message file name stands for when its stem is 1 to 8 digits
// and its extension MSG in any letter case ("12.MSG", "0012.msg": 12); -1
// for any other name.
int32_t message_number_of_name(const Text& name);
// The number of an area's next new message file: above the highest number
// among its message files (a tosser's high-water mark counts only what lies
// above it), above their count, and never 1 (1.msg is the tossers' own):
// max(highest + 1, count + 1, 2). A highest of -1 or a count of -1 (none, or
// not known) takes no part.
int32_t first_new_number(int32_t highest, int32_t count);
// msg_path + number + ".msg": the lower-case form the tossers open.
Text message_file_name(const Text& msg_path, int32_t number);

}  // namespace vostrel::formats
