// The body conversion of an incoming message, under every combination of the
// four switches (bits 0-3 of the first input byte: /K, /T, /O, /S given). The
// rest of the input is the message file's body, after a 190-byte header.
//
// Properties:
// - the stored text holds no CR, no Ctrl-A and no NUL, and a line feed only
//   where the body held a byte 138 (bit 7 cleared); no other byte has bit 7
//   set but the PCBoard line end 227;
// - it is empty or ends in 227, and no line holds more than 78 characters;
// - with /S not given, no "SEEN-BY:" is left;
// - with all four options given and no tear line cut, re-wrapping only
//   replaces or adds line ends: the text without them is the body with soft
//   CRs, line feeds and Ctrl-As deleted, bit 7 cleared and cut at a byte 128;
// - PROCESS_IM on the message file gives the same text as the conversion of
//   the body read from it, and closes the file.
#include <cstddef>
#include <cstdint>
#include <string>

#include "formats/fido_msg.h"
#include "fuzz/fuzz_support.h"
#include "import/process_im.h"
#include "run/run_state.h"
#include "util/file_access.h"

using namespace vostrel;

namespace {

constexpr char kPcbCr = '\xE3';

Text without(const Text& s, char c) {
  Text r;
  for (char b : s) {
    if (b != c) r.push_back(b);
  }
  return r;
}

// The body as it stands before the control, tear, origin and SEEN-BY steps,
// Ctrl-As deleted.
Text stripped(const Text& body) {
  Text t;
  for (char b : body.substr(0, body.find('\0'))) {
    if (b == '\x8D' || b == '\x0A') continue;
    char c = static_cast<char>(b & 0x7F);
    if (c == '\0') break;
    if (c != '\x01') t.push_back(c);
  }
  return t;
}

void check_shape(const Text& out, const Text& body) {
  const Text taken = body.substr(0, body.find('\0'));
  size_t byte138 = 0;
  for (char b : taken) byte138 += b == '\x8A';
  size_t line = 0;
  size_t feeds = 0;
  for (char c : out) {
    FUZZ_CHECK(c != '\r');
    FUZZ_CHECK(c != '\x01');
    FUZZ_CHECK(c != '\0');
    FUZZ_CHECK(c == kPcbCr || (static_cast<unsigned char>(c) & 0x80) == 0);
    feeds += c == '\n';
    if (c == kPcbCr) {
      line = 0;
    } else {
      FUZZ_CHECK(++line <= 78);
    }
  }
  FUZZ_CHECK(feeds <= byte138);
  FUZZ_CHECK(out.empty() || out.back() == kPcbCr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  fuzz::fresh_process_state();
  const uint8_t options = data[0];
  const Text body(reinterpret_cast<const char*>(data + 1), size - 1);

  RunState& rs = run_state();
  rs.NO_KLUDGE = !(options & 1);
  rs.NO_TEAR = !(options & 2);
  rs.NO_ORIGIN = !(options & 4);
  rs.NO_SEENBY = !(options & 8);

  const Text out = convert_body(body, rs);
  check_shape(out, body);
  if (rs.NO_SEENBY) FUZZ_CHECK(out.find("SEEN-BY:") == Text::npos);

  const Text plain = stripped(body);
  const bool tear_cut = plain.find("---") != Text::npos && plain.find(" * Origin:") != Text::npos;
  if ((options & 0x0F) == 0x0F && !tear_cut) {
    FUZZ_CHECK(without(out, kPcbCr) == without(plain, '\r'));
  }

  // The same through the message file.
  static const std::string path = fuzz::scratch_path("1.MSG");
  fuzz::write_file(path, Text(formats::kFidoHeaderSize, ' ') + body);
  int16_t handle = FOPEN(path);
  FUZZ_CHECK(handle >= 0);
  rs.FINAL_TEMP.clear();
  PROCESS_IM(handle);
  FUZZ_CHECK(rs.FINAL_TEMP == out);
  fuzz::check_no_open_handles();
  return 0;
}
