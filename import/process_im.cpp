#include "import/process_im.h"

#include <algorithm>

#include "formats/fido_msg.h"
#include "run/errorchk.h"
#include "util/file_access.h"
#include "util/strings.h"

namespace vostrel {

namespace {

constexpr size_t kWrapWidth = 78;
constexpr size_t npos = Text::npos;

bool ends_with(const Text& s, const Text& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// Soft CRs and line feeds go before bit 7 is cleared, so a soft CR never turns
// into a CR; a byte 128 becomes a NUL, and the text ends there.
Text strip_bytes(const Text& body, const RunState& rs) {
  Text t = BITSTRIP(CHRSWAP(CHRSWAP(body.substr(0, body.find('\0')), rs.SOFT_CR), rs.LINE_FEED));
  size_t nul = t.find('\0');
  if (nul != npos) t.resize(nul);
  return t;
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
Text tear_step(const Text& t, const RunState& rs) {
  size_t s = t.find("---");
  if (s == npos || (s + 3 < t.size() && t[s + 3] == '-')) return t;
  size_t o = find_origin_line(t);
  if (o == npos || o < s) return t;
  Text b = t.substr(0, s);
  if (!rs.NO_TEAR) {
    if (!ends_with(b, rs.HARD_CR)) b += rs.HARD_CR;
    b += "--- Via " + rs.VERSION + rs.HARD_CR;
  }
  return b.append(t, o, npos);
}

// The origin line cut out when SEEN-BY lines follow it.
Text origin_step(const Text& t) {
  size_t s = t.find("* Origin:");
  if (s == npos) return t;
  size_t e = t.find("SEEN-BY:");
  if (e == npos || e < s) return t;
  return t.substr(0, s).append(t, e, npos);
}

// The text cut before its first SEEN-BY line.
Text seenby_step(const Text& t) { return t.substr(0, t.find("SEEN-BY:")); }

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

Text convert_body(const Text& body, const RunState& rs) {
  Text t = strip_bytes(body, rs);
  size_t start = rs.NO_KLUDGE ? after_control_lines(t, rs) : 0;
  t = CHRSWAP(t.substr(start), rs.CTRL_A);
  t = tear_step(t, rs);
  if (rs.NO_ORIGIN) t = origin_step(t);
  if (rs.NO_SEENBY) t = seenby_step(t);
  return rewrap(t, rs);
}

namespace {

// The body: everything from byte 190 to the end of the file, up to its first
// NUL. A file that cannot be positioned or read ends the run through the
// file-error check: an unread body must not be stored as an empty one.
Text read_body(int16_t handle) {
  Text body;
  int32_t length = FSEEK(handle, 0, 2);
  ERRORCHK();
  if (length <= formats::kFidoHeaderSize) return body;
  FSEEK(handle, formats::kFidoHeaderSize);
  ERRORCHK();
  uint16_t error = read_bytes(handle, length - formats::kFidoHeaderSize, body);
  if (error != 0) {
    pending::set(error);
    ERRORCHK();
  }
  cut_at_nul(body);
  return body;
}

}  // namespace

void PROCESS_IM(int16_t handle) {
  Text body = read_body(handle);
  FCLOSE(handle);
  RunState& rs = run_state();
  rs.FINAL_TEMP = convert_body(body, rs);
}

}  // namespace vostrel
