#include "import/process_im.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

#include "formats/fido_msg.h"
#include "run/errorchk.h"
#include "util/file_access.h"

namespace vostrel {

namespace {

constexpr size_t kWrapWidth = 78;
constexpr size_t npos = Text::npos;

// The byte a one-byte constant of the run state stands for.
uint8_t byte_of(const Text& constant) {
  return constant.empty() ? 0 : static_cast<uint8_t>(constant[0]);
}

// Soft CRs and line feeds go before bit 7 is cleared, so a soft CR never turns
// into a CR; a byte 128 becomes a NUL, and the text ends there (as it does at
// a NUL of its own). One pass over the text, in place, through a table of
// what each byte becomes.
void strip_bytes(Text& t, const RunState& rs) {
  constexpr int16_t kDrop = -1;
  constexpr int16_t kEnd = -2;
  std::array<int16_t, 256> becomes{};
  for (size_t b = 0; b < becomes.size(); ++b) becomes[b] = static_cast<int16_t>(b & 0x7F);
  becomes[0x80] = kEnd;
  becomes[byte_of(rs.SOFT_CR)] = kDrop;
  becomes[byte_of(rs.LINE_FEED)] = kDrop;
  becomes[0] = kEnd;
  char* p = &t[0];
  const size_t n = t.size();
  size_t w = 0;
  for (size_t i = 0; i < n; ++i) {
    const int16_t v = becomes[static_cast<uint8_t>(p[i])];
    if (v >= 0) {
      p[w++] = static_cast<char>(v);
    } else if (v == kEnd) {
      break;
    }
  }
  t.resize(w);
}

// The text from start on, every Ctrl-A deleted, moved to the front in place:
// the stretches between Ctrl-As are moved whole.
void keep_from_without(Text& t, size_t start, uint8_t ctrl_a) {
  char* p = &t[0];
  const size_t n = t.size();
  size_t w = 0;
  for (size_t i = start; i < n;) {
    const void* hit = std::memchr(p + i, ctrl_a, n - i);
    const size_t stop = hit != nullptr ? static_cast<size_t>(static_cast<const char*>(hit) - p) : n;
    if (w != i) std::memmove(p + w, p + i, stop - i);
    w += stop - i;
    i = stop + 1;
  }
  t.resize(w);
}

// Where the text starts once the leading control lines are gone: a first line
// holding a Ctrl-A is dropped with its line end, for as long as there is one.
size_t after_control_lines(const Text& t, const RunState& rs) {
  size_t start = 0;
  for (;;) {
    size_t s = t.find(rs.CTRL_A, start);
    size_t e = t.find(rs.HARD_CR, start);
    if (s == npos || e == npos || e < s) return start;
    start = e + 1;
  }
}

// Position of the first " * Origin:" in t, or npos. The search looks for the
// rarer "* Origin:" and checks the blank in front: the same answer as a plain
// search, without stopping at every blank of the text.
size_t find_origin_line(const Text& t) {
  for (size_t at = t.find("* Origin:", 1); at != npos; at = t.find("* Origin:", at + 1)) {
    if (t[at - 1] == ' ') return at - 1;
  }
  return npos;
}

// The tear line and everything up to the origin line, cut out (and, with /T,
// replaced by the program's own tear line). Four dashes, no origin line, or
// an origin line ahead of the dashes leave the text alone.
void tear_step(Text& t, const RunState& rs) {
  size_t s = t.find("---");
  if (s == npos || (s + 3 < t.size() && t[s + 3] == '-')) return;
  size_t o = find_origin_line(t);
  if (o == npos || o < s) return;
  Text own;
  if (!rs.NO_TEAR) {
    if (s == 0 || t[s - 1] != rs.HARD_CR[0]) own += rs.HARD_CR;
    own += "--- Via " + rs.VERSION + rs.HARD_CR;
  }
  t.replace(s, o - s, own);
}

// The origin line cut out when SEEN-BY lines follow it.
void origin_step(Text& t) {
  size_t s = t.find("* Origin:");
  if (s == npos) return;
  size_t e = t.find("SEEN-BY:");
  if (e == npos || e < s) return;
  t.erase(s, e - s);
}

// The text cut before its first SEEN-BY line.
void seenby_step(Text& t) {
  size_t s = t.find("SEEN-BY:");
  if (s != npos) t.resize(s);
}

// Position of the last blank in t[from, to), or npos.
size_t last_blank(const Text& t, size_t from, size_t to) {
  for (size_t i = to; i > from; --i) {
    if (t[i - 1] == ' ') return i - 1;
  }
  return npos;
}

// Lines of at most 78 characters: a line end within the next 78 characters
// ends the line there; otherwise the line breaks after the last blank among
// them, or after all 78 when there is none. Each line gets the PCBoard end.
// The next line end is looked for once and kept until the text passes it.
Text rewrap(const Text& t, const RunState& rs) {
  Text r;
  r.reserve(t.size() + t.size() / 64 + 2);
  size_t pos = 0;
  size_t cr = t.find(rs.HARD_CR);
  while (pos < t.size()) {
    if (cr != npos && cr < pos) cr = t.find(rs.HARD_CR, pos);
    size_t end = pos + std::min(kWrapWidth, t.size() - pos);
    size_t take;
    if (cr != npos && cr < end) {
      r.append(t, pos, cr - pos);
      take = cr - pos + 1;
    } else {
      size_t blank = last_blank(t, pos, end);
      take = (blank != npos ? blank + 1 : end) - pos;
      r.append(t, pos, take);
    }
    r += rs.PCB_CR;
    pos += take;
  }
  return r;
}

}  // namespace

Text convert_body(Text body, const RunState& rs) {
  Text& t = body;
  strip_bytes(t, rs);
  size_t start = rs.NO_KLUDGE ? after_control_lines(t, rs) : 0;
  keep_from_without(t, start, byte_of(rs.CTRL_A));
  tear_step(t, rs);
  if (rs.NO_ORIGIN) origin_step(t);
  if (rs.NO_SEENBY) seenby_step(t);
  return rewrap(t, rs);
}

namespace {

// The body: everything from byte 190 to the end of the file, up to its first
// NUL. A file that cannot be positioned or read ends the run through the
// file-error check: an unread body must not be stored as an empty one.
Text read_body(int16_t handle) {
  Text body;
  FSEEK(handle, formats::kFidoHeaderSize);
  ERRORCHK();
  uint16_t error = read_to_end(handle, body);
  if (error != 0) end_run(error);
  cut_at_nul(body);
  return body;
}

}  // namespace

void PROCESS_IM(int16_t handle) {
  Text body = read_body(handle);
  FCLOSE(handle);
  RunState& rs = run_state();
  rs.FINAL_TEMP = convert_body(std::move(body), rs);
}

}  // namespace vostrel
