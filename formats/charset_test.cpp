/*
 * Checks which character set a message is taken to be in and what its characters become in code
 * page 437. The conversion test sends one character at a time through expect_board_text, which
 * checks the size, the bytes behind the room and each byte written. The other tests compare sets
 * as int, so that a failure prints their numbers.
 */
#include "formats/charset.h"

#include <gtest/gtest.h>

#include <string>

namespace vostrel::formats {
namespace {

// Takes code points below 65536 only, as there is no four-byte form. Shifts bind tighter than "|":
// 0xFC gives 0xC0 | 3 and 0x80 | 0x3C, the bytes C3 BC.
Text utf8(uint32_t cp) {
  Text s;
  if (cp < 0x80) {
    s += static_cast<char>(cp);
  } else if (cp < 0x800) {
    s += static_cast<char>(0xC0 | cp >> 6);
    s += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    s += static_cast<char>(0xE0 | cp >> 12);
    s += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
    s += static_cast<char>(0x80 | (cp & 0x3F));
  }
  return s;
}

// What a character may become: no byte 227 (the board's line end), no
// control byte, and no more bytes than the room to_cp437 is given.
void expect_board_text(CharSet set, const Text& in) {
  // The eight "#" behind the promised room belong to the string, so a write just past the room
  // shows up as a changed mark.
  Text out(cp437_room(set, in.data(), in.size()) + 8, '#');
  const size_t size = to_cp437(set, in.data(), in.size(), &out[0]);
  EXPECT_LE(size, cp437_room(set, in.data(), in.size())) << ::testing::PrintToString(in);
  EXPECT_EQ(out.substr(cp437_room(set, in.data(), in.size())), Text(8, '#'));
  out.resize(size);
  for (char c : out) {
    // Where char is signed, byte 227 would compare as -29 without this cast.
    const auto b = static_cast<uint8_t>(c);
    EXPECT_TRUE(b != 227 && b >= 32) << ::testing::PrintToString(in) << " gives byte " << int(b);
  }
}

TEST(Charset, EveryCharacterBecomesBoardText) {
  // Relies on the sets being numbered from 0 without gaps and on kUnnamed being the last; a set
  // added after it would go untested.
  for (int s = 0; s <= static_cast<int>(CharSet::kUnnamed); ++s) {
    const CharSet set = static_cast<CharSet>(s);
    if (set == CharSet::kUtf8) {
      for (uint32_t cp = 0x80; cp < 0x10000; ++cp) {
        // Surrogates are no characters and have no valid UTF-8 form.
        if (cp < 0xD800 || cp > 0xDFFF) expect_board_text(set, utf8(cp));
      }
    } else {
      // Bytes below 128 stay out: a CR passes unchanged, and 13 would fail the check for control
      // bytes.
      for (int b = 128; b < 256; ++b) expect_board_text(set, Text(1, static_cast<char>(b)));
    }
  }
}

TEST(Charset, NamedSetFromTheLeadingKludges) {
  struct Case {
    const char* what;
    Text text;
    CharSet want;
  };
  // The literals are split after \x01 because a hex escape takes in every hex digit that follows,
  // and the C of CHRS is one.
  const Case kCases[] = {
      {"CHRS", "\x01" "CHRS: CP850 2\rtext", CharSet::kCp850},
      {"level left out, letter case", "\x01" "CHRS: koi8-u\r", CharSet::kKoi8U},
      {"CHARSET, no blank", "\x01" "CHARSET:LATIN-9 2\r", CharSet::kLatin9},
      {"ISO name", "\x01" "CHRS: ISO-8859-2 2\r", CharSet::kLatin2},
      {"the first of two", "\x01" "CHRS: CP1251 2\r\x01" "CHRS: CP866 2\r", CharSet::kCp1251},
      {"after other kludges", "\x01" "MSGID: 1:2/3 4\r\n\x01" "CHRS: UTF-8 4\r\n", CharSet::kUtf8},
      {"IBMPC", "\x01" "CHRS: IBMPC 2\r", CharSet::kCp437},
      {"IBMPC, CODEPAGE before it", "\x01" "CODEPAGE: 852\r\x01" "CHRS: IBMPC 2\r",
       CharSet::kCp852},
      {"IBMPC, CODEPAGE 865", "\x01" "CHRS: IBMPC 2\r\x01" "CODEPAGE: 865\r", CharSet::kCp865},
      {"IBMPC, CODEPAGE without a table", "\x01" "CHRS: IBMPC 2\r\x01" "CODEPAGE: 862\r",
       CharSet::kUnnamed},
      {"CODEPAGE alone", "\x01" "CODEPAGE: 866\r", CharSet::kUnnamed},
      {"ASCII", "\x01" "CHRS: ASCII 1\r", CharSet::kUnnamed},
      {"no table", "\x01" "CHRS: MAC 2\r", CharSet::kUnnamed},
      {"none", "text\r", CharSet::kUnnamed},
      {"after a line of text", "text\r\x01" "CHRS: CP866 2\r", CharSet::kUnnamed},
      {"a last line without a CR", "\x01" "CHRS: CP866 2", CharSet::kUnnamed},
      {"keyword in lower case", "\x01" "chrs: CP866 2\r", CharSet::kUnnamed},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(static_cast<int>(named_set(c.text.data(), c.text.size())), static_cast<int>(c.want));
  }
}

TEST(Charset, GuessedSet) {
  struct Case {
    Text text;
    CharSet want;
  };
  // C0 AF would decode to 0x2F, which fits in one byte, so it is invalid. One bad sequence
  // outweighs the valid ones before it, as the cut E2 82 shows.
  const Case kCases[] = {
      {"plain", CharSet::kCp437},
      {"", CharSet::kCp437},
      {"Gr\xC3\xBC\xC3\x9F" "e", CharSet::kUtf8},
      {"Gr\xC3\xBC\xC3\x9F" "e\x8D\n", CharSet::kUtf8},   // a soft break aside
      {"\x8D\nplain", CharSet::kCp437},                   // nothing but a soft break
      {"Gr\x81\xE1" "e", CharSet::kCp437},
      {"\xC3\xBC\xE2\x82", CharSet::kCp437},              // cut inside a sequence
      {"\xC0\xAF", CharSet::kCp437},                      // overlong
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(::testing::PrintToString(c.text));
    EXPECT_EQ(static_cast<int>(guessed_set(c.text.data(), c.text.size())), static_cast<int>(c.want));
  }
}

TEST(Charset, TheBoardsKludge) { EXPECT_EQ(board_chrs_line(), "\x01" "CHRS: CP437 2\r"); }

}  // namespace
}  // namespace vostrel::formats
