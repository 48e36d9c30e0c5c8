#include "formats/fido_msg.h"

#include <algorithm>
#include <cstring>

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

}  // namespace vostrel::formats
