/*
 * Writes and reads the extended header records that can stand at the start of a message body. Each
 * record is two id bytes, a 7-byte function name, a colon, a blank-filled text, an N and a line
 * end. Decoding walks record after record while the id bytes match, and reports where the message
 * text proper begins.
 */
#include "formats/pcb_ext_header.h"

#include <algorithm>

#include "formats/pcb_base.h"

namespace vostrel::formats {
namespace {

constexpr size_t kFunctionAt = 2;
constexpr size_t kFunctionWidth = 7;
constexpr size_t kTextAt = 10;
constexpr unsigned char kIdLow = 0xFF;
constexpr unsigned char kIdHigh = 0x40;

Text filled(const Text& value, size_t width) {
  Text field = value.substr(0, width);
  field.resize(width, ' ');
  return field;
}


// The record's text without the blanks that fill it.
Text text_of(const char* record, size_t size) {
  // A record cut off before its text field gives an empty text.
  if (size <= kTextAt) return Text();
  Text text(record + kTextAt, std::min(kPcbExtTextWidth, size - kTextAt));
  const size_t end = text.find_last_not_of(' ');
  text.resize(end == Text::npos ? 0 : end + 1);
  return text;
}

}  // namespace

bool starts_with_ext_header(const char* p, size_t n) {
  // The casts matter where char is signed: FF hex would otherwise compare as -1.
  return n >= 2 && static_cast<unsigned char>(p[0]) == kIdLow &&
         static_cast<unsigned char>(p[1]) == kIdHigh;
}

Text encode_ext_header(const Text& function, const Text& text) {
  Text record;
  record.reserve(kPcbExtHeaderSize);
  record.push_back(static_cast<char>(kIdLow));
  record.push_back(static_cast<char>(kIdHigh));
  record += filled(function, kFunctionWidth);
  record += ':';
  record += filled(text, kPcbExtTextWidth);
  record += 'N';
  record.push_back(static_cast<char>(kPcbLineEnd));
  return record;
}

PcbExtHeaders decode_ext_headers(const char* body, size_t n) {
  PcbExtHeaders h;
  size_t at = 0;
  while (starts_with_ext_header(body + at, n - at)) {
    // The last record may be cut short by the end of the body; taking only what is left keeps the
    // reads inside it and ends the walk at n.
    const size_t size = std::min(kPcbExtHeaderSize, n - at);
    const char* record = body + at;
    const Text function =
        size >= kFunctionAt + kFunctionWidth ? Text(record + kFunctionAt, kFunctionWidth) : Text();
    Text* field = function == "TO     " ? &h.to
                  : function == "FROM   " ? &h.from
                  : function == "SUBJECT" ? &h.subject
                                          : nullptr;
    // The first record with a text wins; a later one of the same function counts only while the
    // field is still empty.
    if (field != nullptr && field->empty()) *field = text_of(record, size);
    // Records of an unknown function are stepped over too, so they stay out of the text.
    at += size;
  }
  h.text_at = at;
  return h;
}

}  // namespace vostrel::formats
