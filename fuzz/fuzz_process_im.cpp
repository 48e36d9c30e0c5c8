// The body conversion of an incoming message, under every combination of the
// four switches (bits 0-3 of the first input byte: /K, /T, /O, /S given). The
// rest of the input is the message file's body, after a 190-byte header.
//
// Properties:
// - the stored text holds no CR, no Ctrl-A and no NUL, and a line feed only
//   where the body held a byte 138 (bit 7 cleared); no other byte has bit 7
//   set but the PCBoard line end 227;
// - it is empty or ends in 227, and no line holds more than 78 characters;
// - every line of the body that is not a control line, the tear line, an
//   origin line cut with its SEEN-BY lines, or a SEEN-BY/PATH line appears in
//   the stored text, in order, in its 7-bit image and re-wrapped: a line of
//   at most 77 characters whole, a longer one in pieces broken after the last
//   blank among the first 78 characters;
// - with all four options given and no tear line, re-wrapping only replaces
//   or adds line ends: the text without them is the 7-bit image of the body
//   without its line ends;
// - PROCESS_IM on the message file gives the same text as the conversion of
//   the body read from it, and closes the file.
#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <string>
#include <vector>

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

// A body line as the import stores it: soft CRs, line feeds and Ctrl-As
// deleted, bit 7 cleared, the image of byte 128 a blank, that of byte 129 (a
// Ctrl-A) deleted too.
Text image(const Text& line) {
  Text t;
  for (char b : line) {
    if (b == '\x8D' || b == '\x0A') continue;
    const char c = static_cast<char>(b & 0x7F);
    if (c == '\0') {
      t.push_back(' ');
    } else if (c != '\x01') {
      t.push_back(c);
    }
  }
  return t;
}

// The lines of a text that end in line ends, and what follows the last one
// (if anything) as a last line without one.
std::vector<Text> lines_of(const Text& t, char end) {
  std::vector<Text> lines;
  size_t at = 0;
  while (at < t.size()) {
    size_t e = t.find(end, at);
    if (e == Text::npos) e = t.size();
    lines.push_back(t.substr(at, e - at));
    at = e + 1;
  }
  return lines;
}

bool begins(const Text& line, const char* mark) { return line.rfind(mark, 0) == 0; }

// A line of the body as the re-wrap stores it.
std::vector<Text> wrapped(Text rest, bool has_end) {
  std::vector<Text> pieces;
  while (rest.size() > 77) {
    const size_t blank = rest.substr(0, 78).rfind(' ');
    const size_t take = blank != Text::npos ? blank + 1 : 78;
    pieces.push_back(rest.substr(0, take));
    rest.erase(0, take);
  }
  if (has_end || !rest.empty()) pieces.push_back(rest);
  return pieces;
}

// The body's lines that the conversion keeps as they are, each re-wrapped;
// *tear tells whether the body has a tear line.
std::vector<std::vector<Text>> kept_lines(const Text& taken, const RunState& rs, bool* tear) {
  std::vector<Text> raw = lines_of(taken, '\r');
  const bool last_has_end = !taken.empty() && taken.back() == '\r';
  size_t first = 0;
  while (rs.NO_KLUDGE && first < raw.size() && raw[first].find('\x01') != Text::npos &&
         (first + 1 < raw.size() || last_has_end)) {
    ++first;
  }
  std::vector<Text> lines;
  for (size_t i = first; i < raw.size(); ++i) lines.push_back(image(raw[i]));
  const size_t none = lines.size();
  size_t tear_origin = none, origin = none, seen_by = none;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (begins(lines[i], " * Origin:")) tear_origin = i;
    if (begins(lines[i], " * Origin:") || begins(lines[i], "* Origin:")) origin = i, seen_by = none;
    if (seen_by == none && begins(lines[i], "SEEN-BY:")) seen_by = i;
  }
  const size_t tear_line = tear_origin != none && tear_origin > 0 ? tear_origin - 1 : none;
  *tear = tear_line != none && begins(lines[tear_line], "---") &&
          (lines[tear_line].size() == 3 || lines[tear_line][3] != '-');
  // Without /O the origin step cuts from the origin line to the SEEN-BY lines.
  const size_t cut_from = rs.NO_ORIGIN && origin != none && seen_by != none ? origin : seen_by;
  std::vector<std::vector<Text>> kept;
  for (size_t i = 0; i < std::min(cut_from, lines.size()); ++i) {
    if (*tear && i == tear_line) continue;
    kept.push_back(wrapped(lines[i], i + 1 < lines.size() || last_has_end));
  }
  return kept;
}

// Each kept line's pieces appear as whole stored lines, one after the other,
// and the kept lines appear in their order.
void check_kept(const Text& out, const std::vector<std::vector<Text>>& kept) {
  const std::vector<Text> stored = lines_of(out, kPcbCr);
  size_t at = 0;
  for (const std::vector<Text>& pieces : kept) {
    auto matches = [&](size_t k) {
      if (k + pieces.size() > stored.size()) return false;
      for (size_t p = 0; p < pieces.size(); ++p) {
        if (stored[k + p] != pieces[p]) return false;
      }
      return true;
    };
    while (at < stored.size() && !matches(at)) ++at;
    FUZZ_CHECK(matches(at));
    at += pieces.size();
  }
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

  const Text taken = body.substr(0, body.find('\0'));
  bool tear = false;
  check_kept(out, kept_lines(taken, rs, &tear));
  if ((options & 0x0F) == 0x0F && !tear) {
    FUZZ_CHECK(without(out, kPcbCr) == image(without(taken, '\r')));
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
