// The character set of a FidoNet message, and its text in code page 437, the
// set the board keeps.
//
// A message names its set in a kludge line among its leading control lines
// (the lines at the top of the text that hold a Ctrl-A, each ended by a CR):
//
//   ^ACHRS: <identifier> <level>      also spelt ^ACHARSET:
//   ^ACODEPAGE: <number>              which IBM code page IBMPC means
//
// The first CHRS or CHARSET line counts, its identifier taken without regard
// to letter case and its level ignored. IBMPC is code page 437 unless the
// first CODEPAGE line among the control lines names another.
#pragma once

#include <cstddef>
#include <cstdint>

#include "formats/fido_msg.h"
#include "util/file_access.h"

namespace vostrel::formats {

// The sets there are tables for; the single-byte ones in the order of the
// tables (formats/charset_tables.h).
enum class CharSet : uint8_t {
  kCp437, kCp850, kCp852, kCp858, kCp865, kCp866, kCp1250, kCp1251, kCp1252,
  kLatin1, kLatin2, kLatin9, kKoi8R, kKoi8U,
  kUtf8,
  kUnnamed,  // no kludge names a set there is a table for (taken as CP437)
};

// The kludge texts (without their Ctrl-A) that name the board's set.
constexpr const char* kBoardChrs = "CHRS: CP437 2";
constexpr const char* kBoardCodePage = "CODEPAGE: 437";

// The set the kludge lines among the leading control lines of the n bytes at
// p name: kUnnamed without a CHRS line, for an identifier without a table
// (ASCII among them: it does not say what a byte above 127 is), and for
// IBMPC with a CODEPAGE number without one.
CharSet named_set(const char* p, size_t n);
// UTF-8 when the n bytes at p hold a character of two or more bytes and are
// valid UTF-8 throughout (a soft line break, byte 141 before a line feed,
// aside); code page 437 otherwise.
CharSet guessed_set(const char* p, size_t n);
// The set of a message's text: named_set, else guessed_set.
CharSet message_set(const char* p, size_t n);
// The set of a message's from, to and subject: that of its text, or, when
// the text names none and holds no byte above 127, the set the three fields
// are guessed to be in together.
CharSet fields_set(const char* p, size_t n, const FidoMsgHeader& fields);

// True when one of the n bytes at p is above 127.
bool has_high_byte(const char* p, size_t n);

// The room to_cp437 needs for the n bytes at p, a text in the set: n when
// none of them is above 127 (ASCII is the same in every set), else n times
// the most bytes one byte of the set becomes.
size_t cp437_room(CharSet set, const char* p, size_t n);

// The n bytes at in, a text in the set, as the board keeps it, into out,
// which has cp437_room(set, in, n) bytes; returns the number written. Line feeds and Ctrl-As are dropped, and
// so is a byte 141 right before a line feed (the old soft line break) that
// is no part of a UTF-8 sequence; CRs and the other bytes below 128 pass. A
// character above 127 becomes its code page 437 byte, a Latin letter CP437
// lacks its base letter, a typographic mark its ASCII form, a Cyrillic letter
// its Latin form, anything else (an invalid UTF-8 sequence too) "?". Byte
// 227, the board's line end, is never written: pi becomes "p".
size_t to_cp437(CharSet set, const char* in, size_t n, char* out);
// The same for a whole text.
Text to_cp437(CharSet set, const Text& in);

// The leading CHRS, CHARSET and CODEPAGE lines of text, the to_cp437 output
// of the n bytes at raw with their leading control lines kept, rewritten to
// name the set text is now in: kBoardChrs and kBoardCodePage.
void name_board_set(const char* raw, size_t n, Text& text);

// The line a message the board sends begins with when it holds a byte above
// 127: Ctrl-A, kBoardChrs and a CR.
Text board_chrs_line();

}  // namespace vostrel::formats
