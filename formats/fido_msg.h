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

constexpr const char* kMarkerName = "LASTMSG.PCB";
constexpr const char* kMsgMask = "*.MSG";
// The largest count LASTMSG.PCB holds.
constexpr int32_t kMaxMarkerCount = 65535;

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

// LASTMSG.PCB at the handle's position: the 2-byte count (0 for an empty
// file, a longer one by its first 2 bytes), or -1 with the pending code set
// when the read fails.
int32_t read_marker(int16_t handle);
// The count kept in the marker file at path, opened with mode, and whether
// the file is there. Only a marker that is not there (2 or 3) counts as none,
// with the count 1: one that cannot be looked at must not make an area start
// again from its first file. 0, or the DOS error of the open or the read.
struct StoredMarker {
  bool existed = false;
  double stored = 1;
};
uint16_t read_marker_file(const Text& path, int16_t mode, StoredMarker& out);
// Writes the count's low 16 bits, low byte first, into the marker file at
// path. An existing file is rewritten in place: it keeps its old count until
// the new one is written over it and is then cut to its 2 bytes, the file a
// create would leave. Emptied first, a marker whose run is killed or whose
// write fails before the count is in would read as 0, and the next import
// would take the whole directory in again. A missing file is created. A write
// that fails or comes up short puts the old bytes back (a file this call
// created is removed). 0, or the DOS error of the open, create or write that
// failed.
uint16_t write_marker(const Text& path, int32_t count);

}  // namespace vostrel::formats
