// String utilities. Texts are byte strings; positions are 1-based, 0 for not
// found; letters are the ASCII letters only.
#pragma once

#include <cstdint>

#include "util/text.h"

namespace vostrel {

// s without leading and trailing blanks (byte 32 only).
Text ALLTRIM(const Text& s);
// The first n bytes of s; n compared as unsigned 16-bit, so a negative n
// gives all of s.
Text LEFT(const Text& s, int32_t n);
// The last n bytes of s, n as in LEFT.
Text RIGHT(const Text& s, int32_t n);
// Position of the n-th occurrence of c's first byte in s, the scan ending at
// the first NUL of s; 0 when there are fewer, or n is 0 or less.
int32_t ATNEXT(const Text& c, const Text& s, int32_t n);
// Position of the last occurrence of c's first byte in s (whole length).
int32_t ATLAST(const Text& c, const Text& s);
// The same; the third argument is accepted and ignored.
int32_t ATLAST(const Text& c, const Text& s, int32_t ignored);
// The bytes of s before its first NUL with each a[0] deleted; a NUL in s
// ends the result as its last byte.
Text CHRSWAP(const Text& s, const Text& a);
// The same, a[0] replaced by b[0] (deleted when b is empty or starts NUL).
Text CHRSWAP(const Text& s, const Text& a, const Text& b);
// Bit 7 of every byte before the first NUL cleared; the length is kept.
Text BITSTRIP(const Text& s);
// Words capitalised (blank, hyphen and tab separate them), other letters
// lower-cased, up to the first NUL; the length is kept.
Text CAPFIRST(const Text& s);
// "January" to "December" for 1 to 12, "" otherwise.
Text NUM2MONTH(double n);

// Not routines of the library, but rules every procedure shares:

// a to z turned into A to Z, nothing else changed.
Text upper(const Text& s);
// upper, in s itself.
void upper_in_place(Text& s);
// The run's text comparison: equal after trailing blanks are removed.
bool same_text(const Text& a, const Text& b);
// Nothing but blanks, tabs, CRs and LFs, or no bytes at all.
bool is_empty_text(const Text& s);
// A number as a whole number without blanks ("0", "12", "-1").
Text number_text(double n);

}  // namespace vostrel
