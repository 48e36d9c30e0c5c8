#include "formats/fido_msg.h"

#include <algorithm>
#include <cstring>

#include "util/binary_records.h"
#include "util/console.h"
#include "util/file_access.h"

namespace vostrel::formats {
namespace {

constexpr int32_t kFidoNumberWords = 6;  // times read .. destination net
constexpr const char* kFidoFill = "        ";

void append_word(Text& out, uint16_t value) {
  out.push_back(static_cast<char>(value & 0xFF));
  out.push_back(static_cast<char>(value >> 8));
}

// The count of the n bytes at p that come before the first NUL among them.
size_t before_nul(const char* p, size_t n) {
  const void* nul = n == 0 ? nullptr : std::memchr(p, '\0', n);
  return nul != nullptr ? static_cast<size_t>(static_cast<const char*>(nul) - p) : n;
}

// A text field of the header as read: its bytes before the first NUL, or
// those that exist when the image ends inside it.
Text field(const char* image, size_t n, size_t at, int32_t width) {
  if (at >= n) return Text();
  return Text(image + at, before_nul(image + at, std::min(n - at, static_cast<size_t>(width))));
}

}  // namespace

FidoMsgParts split_fido_message(const char* image, size_t n) {
  FidoMsgParts parts;
  FidoMsgHeader& h = parts.header;
  h.from = field(image, n, 0, kFidoFromWidth);
  h.to = field(image, n, kFidoToAt, kFidoToWidth);
  h.subject = field(image, n, kFidoSubjectAt, kFidoSubjectWidth);
  h.date = field(image, n, kFidoDateAt, kFidoDateWidth);
  parts.body_at = std::min(n, static_cast<size_t>(kFidoHeaderSize));
  parts.body_size = before_nul(image + parts.body_at, n - parts.body_at);
  return parts;
}

Text nul_filled(const Text& value, int32_t width) {
  Text field = value.substr(0, static_cast<size_t>(width));
  field.resize(static_cast<size_t>(width), '\0');
  return field;
}

Text fido_message_bytes(const Text& from, const Text& to, const Text& subject,
                        const Text& date, uint16_t attribute, const Text& body) {
  Text out;
  out.reserve(kFidoHeaderSize + body.size());
  out += nul_filled(from, kFidoFromWidth);
  out += nul_filled(to, kFidoToWidth);
  out += nul_filled(subject, kFidoSubjectWidth);
  out += nul_filled(date, kFidoDateWidth);
  for (int32_t i = 0; i < kFidoNumberWords; ++i) append_word(out, 0);
  out += kFidoFill;
  append_word(out, 0);  // reply link
  append_word(out, attribute);
  append_word(out, 0);  // next reply
  out += body;
  return out;
}

int32_t read_marker(int16_t handle) { return FREADINT(handle); }

uint16_t read_marker_file(const Text& path, int16_t mode, StoredMarker& out) {
  out = StoredMarker();
  const int16_t handle = FOPEN(path, mode);
  if (handle < 0) {
    const uint16_t error = FERROR();
    return error == kDosFileNotFound || error == kDosPathNotFound ? 0 : error;
  }
  const int32_t count = read_marker(handle);
  const uint16_t error = FERROR();
  FCLOSE(handle);
  if (error != 0) return error;
  out = {true, static_cast<double>(count)};
  return 0;
}

uint16_t write_marker(const Text& path, int32_t count) {
  const bool existed = file_exists(path);
  const int16_t handle = existed ? FOPEN(path, 2) : FCREATE(path);
  if (FERROR() != 0) return FERROR();
  Text old;
  const bool old_read = read_bytes(handle, 2, old) == 0;  // what a failed write gives back
  FSEEK(handle, 0);
  if (FERROR() == 0 && FWRITEINT(handle, count)) {
    truncate_file(handle, 2);  // were it to fail, the file still reads by its first 2 bytes
    FCLOSE(handle);
    return 0;
  }
  const uint16_t error = FERROR();
  if (existed && old_read) {
    FSEEK(handle, 0);
    FWRITE(handle, old);
    // A file shorter than the count may have grown; a longer one keeps the
    // rest of its bytes.
    if (old.size() < 2) truncate_file(handle, static_cast<int32_t>(old.size()));
  }
  FCLOSE(handle);
  if (!existed) remove_file(path);
  return error;
}

}  // namespace vostrel::formats
