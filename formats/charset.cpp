#include "formats/charset.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>

#include "formats/charset_tables.h"
#include "formats/fido_msg.h"

namespace vostrel::formats {

namespace {

constexpr uint8_t kCtrlA = 0x01;
constexpr uint8_t kLf = 0x0A;
constexpr uint8_t kCr = 0x0D;
constexpr uint8_t kSoftCr = 0x8D;

constexpr uint64_t kOnes = 0x0101010101010101ull;
constexpr uint64_t kHighs = 0x8080808080808080ull;
// Bytes below this one may be dropped (Ctrl-A, line feed): a word without
// them and without a byte above 127 passes as it is.
constexpr uint64_t kBelowPlain = (kLf + 1) * kOnes;

// True when none of the 8 * words bytes at p is above 127 or below 11. A
// word without a byte above 127 borrows in no byte when 11 is taken from
// each, so the subtraction shows the small ones in their top bits.
bool plain(const uint8_t* p, size_t words) {
  uint64_t any = 0;
  for (size_t k = 0; k < words; ++k) {
    uint64_t v;
    std::memcpy(&v, p + 8 * k, sizeof v);
    any |= (v - kBelowPlain) | v;
  }
  return (any & kHighs) == 0;
}

// The code point of the UTF-8 sequence at p (avail bytes there), its length
// in *size; -1 when it is not valid, *size then the length of its longest
// valid start (at least 1), which becomes one "?". Overlong forms,
// surrogates and code points above U+10FFFF are not valid.
int32_t decode_utf8(const uint8_t* p, size_t avail, size_t* size) {
  const uint8_t b = p[0];
  size_t more = 0;
  int32_t cp = 0;
  uint8_t lo = 0x80, hi = 0xBF;
  if (b >= 0xC2 && b <= 0xDF) {
    more = 1, cp = b & 0x1F;
  } else if (b >= 0xE0 && b <= 0xEF) {
    more = 2, cp = b & 0x0F;
    if (b == 0xE0) lo = 0xA0;
    if (b == 0xED) hi = 0x9F;
  } else if (b >= 0xF0 && b <= 0xF4) {
    more = 3, cp = b & 0x07;
    if (b == 0xF0) lo = 0x90;
    if (b == 0xF4) hi = 0x8F;
  } else {
    *size = 1;
    return -1;
  }
  for (size_t k = 1; k <= more; ++k) {
    if (k >= avail || p[k] < lo || p[k] > hi) {
      *size = k;
      return -1;
    }
    cp = (cp << 6) | (p[k] & 0x3F);
    lo = 0x80, hi = 0xBF;
  }
  *size = more + 1;
  return cp;
}

// The position of the first byte above 127 from i on; n when there is none.
// ASCII mail is passed over 32 bytes at a time.
size_t next_high(const uint8_t* p, size_t i, size_t n) {
  for (; n - i >= 32; i += 32) {
    uint64_t v[4];
    std::memcpy(v, p + i, sizeof v);
    if (((v[0] | v[1] | v[2] | v[3]) & kHighs) != 0) break;
  }
  for (; i < n; ++i) {
    if (p[i] >= 0x80) return i;
  }
  return n;
}

bool soft_break(const uint8_t* p, size_t avail) {
  return p[0] == kSoftCr && avail > 1 && p[1] == kLf;
}

// Writes the text of one character at w; gives its length.
size_t put(const tables::Cp437Text& text, char* w) {
  size_t k = 0;
  for (; k < 4 && text[k] != '\0'; ++k) w[k] = text[k];
  return k;
}

const tables::Cp437Text& unicode_text(int32_t cp) {
  static const tables::Cp437Text kUnknown = "?";
  if (cp < 0 || cp > 0xFFFF) return kUnknown;
  const uint8_t page = tables::kPageOf[cp >> 8];
  return page == 0 ? kUnknown : tables::kPages[page - 1][cp & 0xFF];
}

// The conversion loop: words of plain bytes copied whole, the bytes of other
// words one character at a time, a character above 127 through high(p,
// avail, w), which writes its text and gives the bytes it took.
template <typename High>
size_t convert(const uint8_t* in, size_t n, char* out, High high) {
  size_t i = 0;
  size_t o = 0;
  while (i < n) {
    if (n - i >= 32 && plain(in + i, 4)) {
      std::memcpy(out + o, in + i, 32);
      i += 32, o += 32;
      continue;
    }
    if (n - i >= 8 && plain(in + i, 1)) {
      std::memcpy(out + o, in + i, 8);
      i += 8, o += 8;
      continue;
    }
    // A character may run past the word's end; the next one starts after it.
    for (const size_t to = std::min(n, i + 8); i < to;) {
      const uint8_t b = in[i];
      if (b < 0x80) {
        if (b != kLf && b != kCtrlA) out[o++] = static_cast<char>(b);
        ++i;
      } else if (soft_break(in + i, n - i)) {
        i += 2;
      } else {
        i += high(in + i, n - i, out + o, o);
      }
    }
  }
  return o;
}

// The kinds of the leading control lines the set depends on.
struct Kludge {
  enum Kind { kOther, kChrs, kCodePage } kind = kOther;
  const char* value = nullptr;  // the identifier or number
  size_t size = 0;
};

// The kludge in the line p[0, n): Ctrl-A (after the line feeds of a CR LF
// line end) and the keyword; its value runs from the first character after
// the blanks that follow to the next blank or control byte.
Kludge kludge_at(const char* p, size_t n) {
  struct Keyword {
    const char* word;
    Kludge::Kind kind;
  };
  static const Keyword kKeywords[] = {
      {"CHRS:", Kludge::kChrs}, {"CHARSET:", Kludge::kChrs}, {"CODEPAGE:", Kludge::kCodePage}};
  size_t i = 0;
  while (i < n && static_cast<uint8_t>(p[i]) == kLf) ++i;
  if (i == n || static_cast<uint8_t>(p[i]) != kCtrlA) return {};
  ++i;
  for (const Keyword& k : kKeywords) {
    const size_t size = std::strlen(k.word);
    if (n - i < size || std::memcmp(p + i, k.word, size) != 0) continue;
    i += size;
    while (i < n && (p[i] == ' ' || p[i] == '\t')) ++i;
    size_t end = i;
    while (end < n && static_cast<uint8_t>(p[end]) > ' ' && static_cast<uint8_t>(p[end]) != kSoftCr) {
      ++end;
    }
    return {k.kind, p + i, end - i};
  }
  return {};
}

bool same_word(const char* p, size_t n, const char* word) {
  if (std::strlen(word) != n) return false;
  for (size_t i = 0; i < n; ++i) {
    char c = p[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c != word[i]) return false;
  }
  return true;
}

struct SetName {
  const char* name;
  CharSet set;
};

const SetName kIdentifiers[] = {
    {"CP437", CharSet::kCp437},       {"CP850", CharSet::kCp850},
    {"CP852", CharSet::kCp852},       {"CP858", CharSet::kCp858},
    {"CP865", CharSet::kCp865},       {"CP866", CharSet::kCp866},
    {"CP1250", CharSet::kCp1250},     {"CP1251", CharSet::kCp1251},
    {"CP1252", CharSet::kCp1252},     {"LATIN-1", CharSet::kLatin1},
    {"ISO-8859-1", CharSet::kLatin1}, {"LATIN-2", CharSet::kLatin2},
    {"ISO-8859-2", CharSet::kLatin2}, {"LATIN-9", CharSet::kLatin9},
    {"ISO-8859-15", CharSet::kLatin9}, {"KOI8-R", CharSet::kKoi8R},
    {"KOI8-U", CharSet::kKoi8U},      {"UTF-8", CharSet::kUtf8},
};

const SetName kCodePages[] = {
    {"437", CharSet::kCp437},   {"850", CharSet::kCp850},   {"852", CharSet::kCp852},
    {"858", CharSet::kCp858},   {"865", CharSet::kCp865},   {"866", CharSet::kCp866},
    {"1250", CharSet::kCp1250}, {"1251", CharSet::kCp1251}, {"1252", CharSet::kCp1252},
};

template <size_t N>
CharSet set_named(const Kludge& k, const SetName (&names)[N]) {
  for (const SetName& s : names) {
    if (same_word(k.value, k.size, s.name)) return s.set;
  }
  return CharSet::kUnnamed;
}

// The byte of the first character of at least two bytes, n when there is
// none; *valid false when the text is no valid UTF-8 (soft breaks aside).
size_t utf8_shape(const char* text, size_t n, bool* valid) {
  const uint8_t* p = reinterpret_cast<const uint8_t*>(text);
  size_t first = n;
  *valid = true;
  for (size_t i = next_high(p, 0, n); i < n; i = next_high(p, i, n)) {
    if (soft_break(p + i, n - i)) {
      i += 2;
      continue;
    }
    size_t size = 0;
    if (decode_utf8(p + i, n - i, &size) < 0) {
      *valid = false;
      return first;
    }
    if (first == n) first = i;
    i += size;
  }
  return first;
}

}  // namespace

CharSet named_set(const char* p, size_t n) {
  Kludge chrs;
  Kludge code_page;
  walk_control_lines(p, n, [&](size_t begin, size_t end) {
    const Kludge k = kludge_at(p + begin, end - begin);
    if (k.kind == Kludge::kChrs && chrs.kind == Kludge::kOther) chrs = k;
    if (k.kind == Kludge::kCodePage && code_page.kind == Kludge::kOther) code_page = k;
  });
  if (chrs.kind == Kludge::kOther) return CharSet::kUnnamed;
  if (!same_word(chrs.value, chrs.size, "IBMPC")) return set_named(chrs, kIdentifiers);
  if (code_page.kind == Kludge::kOther) return CharSet::kCp437;
  return set_named(code_page, kCodePages);
}

CharSet guessed_set(const char* p, size_t n) {
  bool valid = false;
  const size_t first = utf8_shape(p, n, &valid);
  return valid && first < n ? CharSet::kUtf8 : CharSet::kCp437;
}

CharSet message_set(const char* p, size_t n) {
  const CharSet named = named_set(p, n);
  return named != CharSet::kUnnamed ? named : guessed_set(p, n);
}

CharSet fields_set(const char* p, size_t n, const FidoMsgHeader& fields) {
  const CharSet named = named_set(p, n);
  if (named != CharSet::kUnnamed) return named;
  if (has_high_byte(p, n)) return guessed_set(p, n);
  bool any = false;
  for (const Text* field : {&fields.from, &fields.to, &fields.subject}) {
    bool valid = false;
    any |= utf8_shape(field->data(), field->size(), &valid) < field->size();
    if (!valid) return CharSet::kCp437;
  }
  return any ? CharSet::kUtf8 : CharSet::kCp437;
}

bool has_high_byte(const char* text, size_t n) {
  return next_high(reinterpret_cast<const uint8_t*>(text), 0, n) < n;
}

size_t cp437_room(CharSet set, const char* p, size_t n) {
  if (set == CharSet::kUnnamed) set = CharSet::kCp437;
  const size_t growth = tables::kGrowth[static_cast<size_t>(set)];
  return growth > 1 && has_high_byte(p, n) ? growth * n : n;
}

size_t to_cp437(CharSet set, const char* text, size_t n, char* out) {
  const uint8_t* in = reinterpret_cast<const uint8_t*>(text);
  if (set == CharSet::kUtf8) {
    return convert(in, n, out, [](const uint8_t* p, size_t avail, char* w, size_t& o) {
      size_t size = 0;
      o += put(unicode_text(decode_utf8(p, avail, &size)), w);
      return size;
    });
  }
  if (set == CharSet::kUnnamed) set = CharSet::kCp437;
  const tables::Cp437Text* high = tables::kHighBytes[static_cast<size_t>(set)];
  return convert(in, n, out, [high](const uint8_t* p, size_t, char* w, size_t& o) {
    o += put(high[p[0] - 0x80], w);
    return size_t{1};
  });
}

Text to_cp437(CharSet set, const Text& in) {
  Text out(cp437_room(set, in.data(), in.size()), '\0');
  out.resize(to_cp437(set, in.data(), in.size(), &out[0]));
  return out;
}

void name_board_set(const char* raw, size_t n, Text& text) {
  size_t at = 0;  // the start of the line of text that stands for the raw line
  walk_control_lines(raw, n, [&](size_t begin, size_t end) {
    if (at > text.size()) return;  // text holds fewer lines than raw: not its conversion
    size_t cr = text.find(static_cast<char>(kCr), at);
    if (cr == Text::npos) cr = text.size();
    const Kludge k = kludge_at(raw + begin, end - begin);
    if (k.kind != Kludge::kOther) {
      const char* board = k.kind == Kludge::kChrs ? kBoardChrs : kBoardCodePage;
      text.replace(at, cr - at, board);
      cr = at + std::strlen(board);
    }
    at = cr + 1;
  });
}

Text board_chrs_line() { return "\x01" + Text(kBoardChrs) + "\r"; }

}  // namespace vostrel::formats
