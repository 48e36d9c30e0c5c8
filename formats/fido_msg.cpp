#include "formats/fido_msg.h"

#include "util/binary_records.h"

namespace vostrel::formats {
namespace {

constexpr int32_t kFidoNumberWords = 6;  // times read .. destination net
constexpr const char* kFidoFill = "        ";

void append_word(Text& out, uint16_t value) {
  out.push_back(static_cast<char>(value & 0xFF));
  out.push_back(static_cast<char>(value >> 8));
}

}  // namespace

FidoMsgHeader read_fido_header(int16_t handle) {
  FidoMsgHeader h;
  h.from = FFREAD(handle, kFidoFromWidth);
  h.to = FFREAD(handle, kFidoToWidth);
  h.subject = FFREAD(handle, kFidoSubjectWidth);
  h.date = FFREAD(handle, kFidoDateWidth);
  return h;
}

Text read_fido_body(int16_t handle) {
  const int32_t length = FSEEK(handle, 0, 2);
  FSEEK(handle, kFidoHeaderSize);
  if (length <= kFidoHeaderSize) return "";
  return FFREAD(handle, length - kFidoHeaderSize);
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

bool write_marker(int16_t handle, int32_t count) { return FWRITEINT(handle, count); }

}  // namespace vostrel::formats
