/*
 * Works on texts as plain bytes: trimming, cutting, searching, replacing, changing case and
 * turning numbers into text. Arguments that name a character count by their first byte only, and
 * found positions start at 1, with 0 for not found. Some routines stop at the first NUL while
 * others take the full length, so check which rule applies before building one on another. Apart
 * from upper_in_place, the routines leave their arguments unchanged.
 */
#include "util/strings.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace vostrel {
namespace {

// Plain char may be signed; without the cast a byte such as 0xE9 would compare as a negative
// number.
uint8_t byte_at(const Text& s, size_t i) { return static_cast<uint8_t>(s[i]); }

// The one byte a text argument stands for: its first, NUL when empty.
uint8_t first_byte(const Text& s) { return s.empty() ? 0 : byte_at(s, 0); }

// Length of s up to its first NUL.
size_t length_before_nul(const Text& s) {
  size_t nul = s.find('\0');
  return nul == Text::npos ? s.size() : nul;
}

bool is_lower(uint8_t b) { return b >= 'a' && b <= 'z'; }
bool is_upper(uint8_t b) { return b >= 'A' && b <= 'Z'; }
// Only ASCII letters change, whatever the locale; bytes from 128 up pass through.
char to_upper(uint8_t b) { return static_cast<char>(is_lower(b) ? b - 32 : b); }
char to_lower(uint8_t b) { return static_cast<char>(is_upper(b) ? b + 32 : b); }

bool is_separator(uint8_t b) { return b == ' ' || b == '-' || b == '\t'; }

// The count a cutter keeps: a negative n is larger than any text.
size_t cut_length(const Text& s, int32_t n) {
  if (n < 0) return s.size();
  size_t want = static_cast<size_t>(n);
  return want < s.size() ? want : s.size();
}

// CHRSWAP's common walk; replacement 0 deletes.
Text swap_bytes(const Text& s, uint8_t from, uint8_t to) {
  size_t end = length_before_nul(s);
  Text out;
  out.reserve(s.size());
  // The runs between two matches are copied whole.
  const char* p = s.data();
  size_t i = 0;
  while (i < end) {
    const void* hit = std::memchr(p + i, from, end - i);
    size_t at = hit == nullptr ? end : static_cast<size_t>(static_cast<const char*>(hit) - p);
    out.append(p + i, at - i);
    if (at == end) break;
    if (to != 0) out.push_back(static_cast<char>(to));
    i = at + 1;
  }
  // A text that held a NUL keeps that one and loses what followed: "a-b", NUL, "cd" without '-'
  // becomes "ab", NUL.
  if (end < s.size()) out.push_back('\0');
  return out;
}

// Length of s without its trailing blanks.
size_t trimmed_length(const Text& s) {
  size_t last = s.find_last_not_of(' ');
  return last == Text::npos ? 0 : last + 1;
}

}  // namespace

// Trims blanks only, not tabs. For "  ab " first is 2 and last is 3, so 2 bytes are kept.
Text ALLTRIM(const Text& s) {
  size_t first = s.find_first_not_of(' ');
  if (first == Text::npos) return Text();
  size_t last = s.find_last_not_of(' ');
  return s.substr(first, last - first + 1);
}

Text LEFT(const Text& s, int32_t n) { return s.substr(0, cut_length(s, n)); }

Text RIGHT(const Text& s, int32_t n) {
  size_t keep = cut_length(s, n);
  // The count kept never exceeds the size, so the subtraction can't wrap: "ABCDE" with 2 starts at
  // 3 and gives "DE".
  return s.substr(s.size() - keep);
}

int32_t ATNEXT(const Text& c, const Text& s, int32_t n) {
  if (n <= 0) return 0;
  uint8_t x = first_byte(c);
  int32_t seen = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    uint8_t b = byte_at(s, i);
    // Tested before the match, so an empty c, which stands for NUL, is never found.
    if (b == 0) return 0;
    if (b == x && ++seen == n) return static_cast<int32_t>(i + 1);
  }
  return 0;
}

// Searches the whole text, past NULs too, unlike ATNEXT. '.' in "a.b.c" gives 4.
int32_t ATLAST(const Text& c, const Text& s) {
  size_t at = s.rfind(static_cast<char>(first_byte(c)));
  return at == Text::npos ? 0 : static_cast<int32_t>(at + 1);
}

int32_t ATLAST(const Text& c, const Text& s, int32_t /*ignored*/) { return ATLAST(c, s); }

Text CHRSWAP(const Text& s, const Text& a) {
  uint8_t from = first_byte(a);
  if (from == 0) return s;
  return swap_bytes(s, from, 0);
}

Text CHRSWAP(const Text& s, const Text& a, const Text& b) {
  uint8_t from = first_byte(a);
  if (from == 0) return s;
  // An empty b yields 0, which deletes the matches as the two-argument form does.
  return swap_bytes(s, from, first_byte(b));
}

Text BITSTRIP(const Text& s) {
  Text out = s;
  // Measured on s before the change: 0x80 turns into a NUL, which must not end the walk early.
  size_t end = length_before_nul(s);
  char* p = &out[0];
  for (size_t i = 0; i < end; ++i) p[i] = static_cast<char>(p[i] & 0x7F);
  return out;
}

// "mary-ann o'NEIL" becomes "Mary-Ann O'neil", since an apostrophe is no separator. A digit uses
// up the word start, so "2ND" gives "2nd".
Text CAPFIRST(const Text& s) {
  Text out = s;
  size_t end = length_before_nul(s);
  bool word_start = true;
  for (size_t i = 0; i < end; ++i) {
    uint8_t b = byte_at(s, i);
    if (is_separator(b)) {
      word_start = true;
    } else if (word_start) {
      out[i] = to_upper(b);
      word_start = false;
    } else {
      out[i] = to_lower(b);
    }
  }
  return out;
}

Text NUM2MONTH(double n) {
  static const char* const kMonths[] = {"January", "February", "March",     "April",
                                        "May",     "June",     "July",      "August",
                                        "September", "October", "November", "December"};
  // Written as a negated range so that NaN fails it too. Fractions such as 2.5 are refused, and
  // the cast below sees only 1 to 12.
  if (!(n >= 1 && n <= 12) || n != std::floor(n)) return Text();
  return kMonths[static_cast<int>(n) - 1];
}

Text upper(const Text& s) {
  Text out = s;
  upper_in_place(out);
  return out;
}

void upper_in_place(Text& s) {
  for (char& ch : s) ch = to_upper(static_cast<uint8_t>(ch));
}

// Trailing blanks don't count, but leading blanks and letter case do: "AB  " equals "AB", " AB"
// doesn't.
bool same_text(const Text& a, const Text& b) {
  size_t n = trimmed_length(a);
  return n == trimmed_length(b) && a.compare(0, n, b, 0, n) == 0;
}

// A NUL is not among the blank bytes, so a text holding one isn't empty.
bool is_empty_text(const Text& s) { return s.find_first_not_of(" \t\r\n") == Text::npos; }

Text number_text(double n) {
  if (std::isnan(n)) return "0";
  double whole = std::trunc(n);
  // The bounds lie inside the int64_t range, so the cast is defined. It also turns the negative
  // zero from -0.5 into "0".
  if (whole > -9.0e18 && whole < 9.0e18) return std::to_string(static_cast<int64_t>(whole));
  // The largest double has 309 digits, so sign and final NUL fit.
  char buf[400];
  std::snprintf(buf, sizeof buf, "%.0f", whole);
  return buf;
}

}  // namespace vostrel
