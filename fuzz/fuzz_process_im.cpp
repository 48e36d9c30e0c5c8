// The body conversion of an incoming message, under every combination of the
// five switches (bits 0-4 of the first input byte: /K, /T, /O, /S, /8 given);
// bits 5-7 choose a kludge line naming a set that goes before the rest of the
// input (0: none). The body is that line and the rest of the input, after a
// 190-byte header in the message file.
//
// Properties:
// - the stored text holds no CR, no Ctrl-A and no NUL; without /8 a line
//   feed only where the body held a byte 138 (bit 7 cleared) and no byte
//   with bit 7 set but the PCBoard line end 227; with /8 no line feed;
// - it is empty or ends in 227, and no line holds more than 78 characters;
// - every line of the body that is not a control line, the tear line, an
//   origin line cut with its SEEN-BY lines, or a SEEN-BY/PATH line appears in
//   the stored text, in order, in its image and re-wrapped: a line of at most
//   77 characters whole, a longer one in pieces broken after the last blank
//   among the first 78 characters. The image is the 7-bit one without /8;
//   with /8 the line in code page 437, converted from the message's set, and
//   with /K a leading CHRS, CHARSET or CODEPAGE line naming code page 437;
// - with /8 the text in code page 437, from every set, holds no byte 227,
//   no line feed and no Ctrl-A, and is never longer than the room its
//   conversion is given;
// - with all four options given and no tear line, re-wrapping only replaces
//   or adds line ends: the text without them is the image of the body's
//   lines without their line ends;
// - the conversion of the body alone gives the same text.
#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <string>
#include <vector>

#include "formats/charset.h"
#include "formats/fido_msg.h"
#include "fuzz/fuzz_support.h"
#include "import/process_im.h"
#include "run/run_state.h"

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

// A body line as the import stores it without /8: soft CRs, line feeds and
// Ctrl-As deleted, bit 7 cleared, the image of byte 128 a blank, that of byte
// 129 (a Ctrl-A) deleted too.
Text seven_bit(const Text& line) {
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

// How the lines of one body are imaged: 7-bit, or with /8 in the set of the
// whole body.
struct Imaging {
  bool eight_bit = false;
  formats::CharSet set = formats::CharSet::kCp437;

  Text operator()(const Text& line) const {
    return eight_bit ? formats::to_cp437(set, line) : seven_bit(line);
  }
};

// A leading control line kept with /K and /8: one that names the set names
// code page 437 instead.
Text kept_kludge(const Text& line, const Imaging& image) {
  const Text kludge = line.substr(std::min(line.find_first_not_of('\n'), line.size()));
  if (begins(kludge, "\x01" "CHRS:") || begins(kludge, "\x01" "CHARSET:")) return "CHRS: CP437 2";
  if (begins(kludge, "\x01" "CODEPAGE:")) return "CODEPAGE: 437";
  return image(line);
}

// The body's lines as the conversion sees them once imaged, the leading
// control lines left out unless /K keeps them.
std::vector<Text> imaged_lines(const Text& taken, const RunState& rs, const Imaging& image) {
  const std::vector<Text> raw = lines_of(taken, '\r');
  const bool last_has_end = !taken.empty() && taken.back() == '\r';
  size_t control = 0;
  while (control < raw.size() && raw[control].find('\x01') != Text::npos &&
         (control + 1 < raw.size() || last_has_end)) {
    ++control;
  }
  std::vector<Text> lines;
  for (size_t i = rs.NO_KLUDGE ? control : 0; i < raw.size(); ++i) {
    lines.push_back(i < control && image.eight_bit ? kept_kludge(raw[i], image) : image(raw[i]));
  }
  return lines;
}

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
std::vector<std::vector<Text>> kept_lines(const Text& taken, const RunState& rs,
                                          const Imaging& image, bool* tear) {
  const bool last_has_end = !taken.empty() && taken.back() == '\r';
  const std::vector<Text> lines = imaged_lines(taken, rs, image);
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

void check_shape(const Text& out, const Text& body, bool eight_bit) {
  const Text taken = body.substr(0, body.find('\0'));
  size_t byte138 = 0;
  for (char b : taken) byte138 += !eight_bit && b == '\x8A';
  size_t line = 0;
  size_t feeds = 0;
  for (char c : out) {
    FUZZ_CHECK(c != '\r');
    FUZZ_CHECK(c != '\x01');
    FUZZ_CHECK(c != '\0');
    FUZZ_CHECK(eight_bit || c == kPcbCr || (static_cast<unsigned char>(c) & 0x80) == 0);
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

// The text in code page 437 from every set: no byte 227 (it would end a
// stored line inside the author's text), no line feed, no Ctrl-A, and never
// more bytes than the room its conversion is given.
void check_board_text(const Text& taken) {
  for (int s = 0; s <= static_cast<int>(formats::CharSet::kUnnamed); ++s) {
    const auto set = static_cast<formats::CharSet>(s);
    const size_t room = formats::cp437_room(set, taken.data(), taken.size());
    Text out(room + 1, '#');
    const size_t size = formats::to_cp437(set, taken.data(), taken.size(), &out[0]);
    FUZZ_CHECK(size <= room);
    FUZZ_CHECK(out[room] == '#');
    out.resize(size);
    FUZZ_CHECK(out.find_first_of("\xE3\n\x01") == Text::npos);
  }
}

// The kludge lines bits 5-7 of the first byte put before the body.
const char* const kSetLines[] = {
    "",
    "\x01" "CHRS: CP866 2\r",
    "\x01" "CHRS: UTF-8 4\r",
    "\x01" "CHRS: KOI8-R 2\r",
    "\x01" "CHRS: LATIN-1 2\r",
    "\x01" "CHRS: IBMPC 2\r\x01" "CODEPAGE: 852\r",
    "\x01" "CHRS: CP1252 2\r",
    "\x01" "CHARSET: CP858 2\r",
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  fuzz::fresh_process_state();
  const uint8_t options = data[0];
  const Text body = kSetLines[options >> 5] + Text(reinterpret_cast<const char*>(data + 1), size - 1);

  RunState& rs = run_state();
  rs.NO_KLUDGE = !(options & 1);
  rs.NO_TEAR = !(options & 2);
  rs.NO_ORIGIN = !(options & 4);
  rs.NO_SEENBY = !(options & 8);
  rs.EIGHT_BIT = (options & 16) != 0;

  // The body as the import takes it: the message image split, its body
  // converted.
  const Text file = Text(formats::kFidoHeaderSize, ' ') + body;
  const formats::FidoMsgParts parts = formats::split_fido_message(file.data(), file.size());
  BodyConversion conversion(rs);
  rs.FINAL_TEMP = "old";
  PROCESS_IM(file.data() + parts.body_at, parts.body_size, conversion);
  const Text& out = rs.FINAL_TEMP;
  check_shape(out, body, rs.EIGHT_BIT);

  const Text taken = body.substr(0, body.find('\0'));
  FUZZ_CHECK(convert_body(taken, rs) == out);
  Imaging image;
  image.eight_bit = rs.EIGHT_BIT;
  image.set = formats::message_set(taken.data(), taken.size());
  if (rs.EIGHT_BIT) check_board_text(taken);
  bool tear = false;
  check_kept(out, kept_lines(taken, rs, image, &tear));
  if ((options & 0x0F) == 0x0F && !tear) {
    Text whole;
    for (const Text& line : imaged_lines(taken, rs, image)) whole += line;
    FUZZ_CHECK(without(out, kPcbCr) == whole);
  }
  return 0;
}
