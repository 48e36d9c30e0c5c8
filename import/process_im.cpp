#include "import/process_im.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "formats/fido_msg.h"
#include "import/national_text.h"

namespace vostrel {

namespace {

constexpr size_t kWrapWidth = 78;
constexpr size_t npos = Text::npos;

// The byte a one-byte constant of the run state stands for.
uint8_t byte_of(const Text& constant) {
  return constant.empty() ? 0 : static_cast<uint8_t>(constant[0]);
}

constexpr uint64_t kOnes = 0x0101010101010101ull;
constexpr uint64_t kHighs = 0x8080808080808080ull;

constexpr int16_t kDrop = -1;  // what a deleted byte becomes

}  // namespace

// What each byte becomes in the text (kDrop: deleted), and the tests of a
// word of eight bytes that mark the words none of it changes.
struct ByteRules {
  std::array<int16_t, 256> becomes{};
  uint64_t below = 0;               // in every byte: one more than the largest drop below 128
  std::array<uint64_t, 3> words{};  // in every byte: each drop below 128, or 128 for none
};

namespace {

// The rules for the run state's bytes. The image of byte 128 is a NUL and
// becomes a blank; that of 129 is a Ctrl-A and is deleted with the other
// Ctrl-As. Soft CRs go before bit 7 is cleared, so a soft CR never turns into
// a CR; a byte 138 stays, as a line feed.
ByteRules byte_rules(const RunState& rs) {
  ByteRules rules;
  const uint8_t ctrl_a = byte_of(rs.CTRL_A);
  const std::array<uint8_t, 3> drops{byte_of(rs.SOFT_CR), byte_of(rs.LINE_FEED), ctrl_a};
  for (size_t b = 0; b < rules.becomes.size(); ++b) {
    rules.becomes[b] = static_cast<int16_t>(b & 0x7F);
  }
  rules.becomes[0x80] = ' ';
  uint8_t below = 0;
  for (size_t k = 0; k < drops.size(); ++k) {
    rules.becomes[drops[k]] = kDrop;
    // A byte 0 changes nothing here; one with bit 7 set is caught anyway,
    // and so is a byte 128 that stands for no drop.
    const bool low = drops[k] != 0 && drops[k] < 0x80;
    rules.words[k] = (low ? drops[k] : 0x80) * kOnes;
    if (low && drops[k] >= below) below = static_cast<uint8_t>(drops[k] + 1);
  }
  rules.becomes[static_cast<uint8_t>(ctrl_a | 0x80)] = kDrop;
  rules.below = below * kOnes;
  return rules;
}

// The quick test of plain_word for 32 bytes at p at once: true when none of
// them has bit 7 set or lies at or below the largest drop.
bool plain_quad(const char* p, const ByteRules& rules) {
  uint64_t v[4];
  std::memcpy(v, p, sizeof v);
  const uint64_t b = rules.below;
  return ((((v[0] - b) | v[0]) | ((v[1] - b) | v[1]) | ((v[2] - b) | v[2]) | ((v[3] - b) | v[3])) &
          kHighs) == 0;
}

// True when none of the eight bytes of v has bit 7 set or is a byte to drop.
// The first test passes a word without bit 7 and without a byte up to the
// largest drop (no byte borrows then); the exact test is made for the others.
bool plain_word(uint64_t v, const ByteRules& rules) {
  if ((((v - rules.below) | v) & kHighs) == 0) return true;
  auto has_zero = [](uint64_t x) { return (x - kOnes) & ~x & kHighs; };
  uint64_t hit = v & kHighs;
  for (uint64_t d : rules.words) hit |= has_zero(v ^ d);
  return hit == 0;
}

// The n bytes at in, as the text keeps them, into out (its old bytes
// replaced), in one pass through the table of what each byte becomes: soft
// CRs, line feeds and Ctrl-As deleted, bit 7 cleared. Words of eight bytes
// that none of that changes are copied whole; the others, and the last bytes,
// go through the table byte for byte. Stretches of 32 bytes that pass the
// quick test are copied without a test of each word.
void strip_bytes(const char* in, size_t n, const ByteRules& rules, Text& out) {
  if (out.size() < n) out.resize(n);
  char* w = &out[0];
  size_t o = 0;
  size_t i = 0;
  auto put = [&](size_t to) {
    for (; i < to; ++i) {
      const int16_t v = rules.becomes[static_cast<uint8_t>(in[i])];
      if (v != kDrop) w[o++] = static_cast<char>(v);
    }
  };
  while (i + 8 <= n) {
    if (i + 32 <= n && plain_quad(in + i, rules)) {
      std::memcpy(w + o, in + i, 32);
      i += 32;
      o += 32;
      continue;
    }
    uint64_t word;
    std::memcpy(&word, in + i, 8);
    if (plain_word(word, rules)) {
      std::memcpy(w + o, &word, 8);
      i += 8;
      o += 8;
    } else {
      put(i + 8);
    }
  }
  put(n);
  out.resize(o);
}

// Where the tear, origin and SEEN-BY lines are: marks count only at the start
// of a line. Positions are npos when there is no such line.
struct Marks {
  size_t tear = npos;         // the tear line, right before the tear origin
  size_t tear_origin = npos;  // the last line beginning " * Origin:"
  size_t origin = npos;       // the "*" of the last line beginning "* Origin:" or " * Origin:"
  size_t seen_by = npos;      // the first line beginning "SEEN-BY:" after that one
};

template <size_t N>
bool begins(const Text& t, size_t at, const char (&mark)[N]) {
  return t.size() - at >= N - 1 && std::memcmp(t.data() + at, mark, N - 1) == 0;
}

// "---" and then anything but a fourth dash (a line of three dashes has its
// line end there).
bool is_tear_line(const Text& t, size_t at) {
  return begins(t, at, "---") && (at + 3 >= t.size() || t[at + 3] != '-');
}

// The start of the line that ends at e (a line end, or the end of the text).
size_t line_start(const char* p, size_t e, uint8_t hard_cr) {
  const void* cr = memrchr(p, hard_cr, e);
  return cr != nullptr ? static_cast<size_t>(static_cast<const char*>(cr) - p) + 1 : 0;
}

// The line starts of the text walked from the last one back: the marks lie
// near the end of a message, so the walk ends at its last origin line (or at
// the last " * Origin:" line before it), not at the start of the text. The
// result is that of a walk from the start that keeps, at every origin line,
// the origin and tear marks and forgets the SEEN-BY line found so far.
Marks find_marks(const Text& t, uint8_t hard_cr) {
  Marks m;
  const char* p = t.data();
  const size_t n = t.size();
  if (n == 0) return m;
  size_t first_seen_by = npos;  // the first SEEN-BY line after the walk's place
  size_t e = static_cast<uint8_t>(p[n - 1]) == hard_cr ? n - 1 : n;
  for (;;) {
    const size_t at = line_start(p, e, hard_cr);
    const bool full = begins(t, at, " * Origin:");
    if (full || begins(t, at, "* Origin:")) {
      if (m.origin == npos) {
        m.origin = full ? at + 1 : at;
        m.seen_by = first_seen_by;
      }
      if (full) {
        m.tear_origin = at;
        const size_t previous = at == 0 ? npos : line_start(p, at - 1, hard_cr);
        m.tear = previous != npos && is_tear_line(t, previous) ? previous : npos;
        return m;
      }
    } else if (m.origin == npos && begins(t, at, "SEEN-BY:")) {
      first_seen_by = at;
    }
    if (at == 0) break;
    e = at - 1;
  }
  if (m.origin == npos) m.seen_by = first_seen_by;
  return m;
}

// The tear line cut out (and, with /T, replaced by the program's own tear
// line); the origin line cut out up to the SEEN-BY lines; the text cut before
// them. The marks lie in that order, so each cut moves the later ones only.
void cut_marks(Text& t, Marks m, const RunState& rs) {
  if (m.tear != npos) {
    Text own;
    if (!rs.NO_TEAR) {
      if (m.tear == 0) own += rs.HARD_CR;
      own += "--- Via " + rs.VERSION + rs.HARD_CR;
    }
    const size_t cut = m.tear_origin - m.tear;
    t.replace(m.tear, cut, own);
    m.origin = m.origin - cut + own.size();
    if (m.seen_by != npos) m.seen_by = m.seen_by - cut + own.size();
  }
  if (rs.NO_ORIGIN && m.origin != npos && m.seen_by != npos) {
    t.erase(m.origin, m.seen_by - m.origin);
    m.seen_by = m.origin;
  }
  if (rs.NO_SEENBY && m.seen_by != npos) t.resize(m.seen_by);
}

// Position of the last blank in t[from, to), or npos.
size_t last_blank(const Text& t, size_t from, size_t to) {
  for (size_t i = to; i > from; --i) {
    if (t[i - 1] == ' ') return i - 1;
  }
  return npos;
}

// Lines of at most 78 characters: a line end within the next 78 characters
// ends the line there; a last line without a line end is kept whole when it
// fits; otherwise the line breaks after the last blank among them, or after
// all 78 when there is none. Each line gets the PCBoard end. The next line
// end is looked for once and kept until the text passes it.
void rewrap(const Text& t, const RunState& rs, Text& r) {
  const char* p = t.data();
  const size_t n = t.size();
  const uint8_t hard_cr = byte_of(rs.HARD_CR);
  const char pcb_cr = static_cast<char>(byte_of(rs.PCB_CR));
  // Every line takes at least one byte of the text and adds one line end.
  if (r.size() < 2 * n) r.resize(2 * n);
  char* w = &r[0];
  size_t o = 0;
  auto line_end = [&](size_t from) {
    const void* hit = std::memchr(p + from, hard_cr, n - from);
    return hit != nullptr ? static_cast<size_t>(static_cast<const char*>(hit) - p) : npos;
  };
  size_t pos = 0;
  size_t cr = line_end(0);
  while (pos < n) {
    if (cr != npos && cr < pos) cr = line_end(pos);
    size_t end = pos + std::min(kWrapWidth, n - pos);
    size_t take;
    size_t kept;
    if (cr != npos && cr < end) {
      kept = cr - pos;
      take = kept + 1;
    } else if (cr == npos && n - pos < kWrapWidth) {
      take = kept = n - pos;
    } else {
      size_t blank = last_blank(t, pos, end);
      take = kept = (blank != npos ? blank + 1 : end) - pos;
    }
    std::memcpy(w + o, p + pos, kept);
    o += kept;
    w[o++] = pcb_cr;
    pos += take;
  }
  r.resize(o);
}

}  // namespace

BodyConversion::BodyConversion(const RunState& rs)
    : rs_(rs), rules_(std::make_unique<const ByteRules>(byte_rules(rs))) {}

BodyConversion::~BodyConversion() = default;

void BodyConversion::convert(const char* body, size_t n, Text& out) {
  // Run on the bytes as they came, before bit 7 is cleared: a byte 129 (a
  // letter of code page 437) never makes a control line.
  const size_t start = rs_.NO_KLUDGE ? formats::after_control_lines(body, n) : 0;
  if (rs_.EIGHT_BIT) {
    national_text(body, n, start, !rs_.NO_KLUDGE, work_);
  } else {
    strip_bytes(body + start, n - start, *rules_, work_);
  }
  cut_marks(work_, find_marks(work_, byte_of(rs_.HARD_CR)), rs_);
  rewrap(work_, rs_, out);
}

Text convert_body(const Text& body, const RunState& rs) {
  BodyConversion conversion(rs);
  Text out;
  conversion.convert(body.data(), body.size(), out);
  return out;
}

void PROCESS_IM(const char* body, size_t n, BodyConversion& conversion) {
  conversion.convert(body, n, run_state().FINAL_TEMP);
}

}  // namespace vostrel
