/*
 * Checks the string routines by calling them with literal texts and comparing whole results. Most
 * tests probe where a routine stops or what it leaves alone: the first NUL, bytes above 127, tabs,
 * and empty arguments. Inputs and results that hold a NUL carry the s suffix, since a plain
 * literal turned into Text would end at that NUL. The tests share no state and can run in any
 * order.
 */
#include "util/strings.h"

#include <gtest/gtest.h>

namespace vostrel {
namespace {

using std::string_literals::operator""s;

TEST(Strings, AlltrimRemovesBlanksOnly) {
  EXPECT_EQ(ALLTRIM("   "), "");
  EXPECT_EQ(ALLTRIM(""), "");
  EXPECT_EQ(ALLTRIM("  a b  "), "a b");
  EXPECT_EQ(ALLTRIM("\tx "), "\tx");
  EXPECT_EQ(ALLTRIM(" \0 "s), "\0"s);
}

// The count is taken as unsigned 16-bit, so -1 acts as 65535 and -3 as 65533, both longer than the
// five bytes. 40000 is there because a signed 16-bit reading would make it negative.
TEST(Strings, LeftAndRightTakeNegativeCountsAsLarge) {
  struct Case {
    int32_t n;
    const char* left;
    const char* right;
  };
  const Case kCases[] = {{2, "AB", "DE"},      {9, "ABCDE", "ABCDE"}, {5, "ABCDE", "ABCDE"},
                         {-1, "ABCDE", "ABCDE"}, {-3, "ABCDE", "ABCDE"}, {0, "", ""},
                         {40000, "ABCDE", "ABCDE"}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.n);
    EXPECT_EQ(LEFT("ABCDE", c.n), c.left);
    EXPECT_EQ(RIGHT("ABCDE", c.n), c.right);
  }
  EXPECT_EQ(LEFT("", -1), "");
  EXPECT_EQ(RIGHT("", 3), "");
}

// In "a\0;b" the semicolon lies behind the NUL and is not counted. An empty c finds nothing, not
// even the NUL in "ab\0c".
TEST(Strings, AtnextCountsOccurrencesUpToNul) {
  struct Case {
    const char* c;
    Text s;
    int32_t n;
    int32_t want;
  };
  const Case kCases[] = {
      {";", "a;b;c", 1, 2}, {";", "a;b;c", 2, 4}, {";", "a;b;c", 3, 0},   {";", "a;b;c", 0, 0},
      {";", "a;b;c", -1, 0}, {"", "a;b;c", 1, 0}, {"", "ab\0c"s, 1, 0},   {";", "a\0;b"s, 1, 0},
      {";x", ";", 1, 1},    {"\xE3", "ab\xE3", 1, 3},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.s + " n=" + std::to_string(c.n));
    EXPECT_EQ(ATNEXT(c.c, c.s, c.n), c.want);
  }
}

TEST(Strings, AtlastScansWholeLengthBackwards) {
  EXPECT_EQ(ATLAST(" ", "one two three"), 8);
  EXPECT_EQ(ATLAST(" ", "onetwothree"), 0);
  EXPECT_EQ(ATLAST(" ", ""), 0);
  // Unlike ATNEXT, the scan does not end at a NUL: the blank is the fourth byte, with the NUL
  // counted as the second.
  EXPECT_EQ(ATLAST(" ", "a\0b c"s), 4);
  EXPECT_EQ(ATLAST(" x", " "), 1);
  EXPECT_EQ(ATLAST(" ", "one two three", 1), 8);
  EXPECT_EQ(ATLAST(" ", "one two three", 0), 8);
}

TEST(Strings, ChrswapDeletesOrReplaces) {
  EXPECT_EQ(CHRSWAP("a-b-c", "-"), "abc");
  EXPECT_EQ(CHRSWAP("a-b-c", "-", ""), "abc");
  EXPECT_EQ(CHRSWAP("a-b-c", "-", "\0"s), "abc");
  EXPECT_EQ(CHRSWAP("a-b-c", "-", "+"), "a+b+c");
  EXPECT_EQ(CHRSWAP("a-b-c", "-", "+*"), "a+b+c");
  EXPECT_EQ(CHRSWAP("a-b-c", "", "+"), "a-b-c");
  EXPECT_EQ(CHRSWAP("a-b-c", "\0"s), "a-b-c");
  EXPECT_EQ(CHRSWAP("", "-"), "");
}

TEST(Strings, ChrswapStopsAtNulAndKeepsIt) {
  // The literal is split after \xE3 because b is a hex digit and would otherwise be read as part
  // of the escape.
  EXPECT_EQ(CHRSWAP("a\xE3" "b\xE3\0"s, "\xE3", "\r"), "a\rb\r\0"s);
  EXPECT_EQ(CHRSWAP("a\rb\0"s, "\r"), "ab\0"s);
  // Bytes behind the NUL are not carried over.
  EXPECT_EQ(CHRSWAP("a-\0-b"s, "-", "+"), "a+\0"s);
}

TEST(Strings, BitstripClearsBitSevenBeforeNul) {
  EXPECT_EQ(BITSTRIP("\xC8\x41\x8D"), "\x48\x41\x0D");
  EXPECT_EQ(BITSTRIP("\xC8\0\xC8"s), "\x48\0\xC8"s);
  EXPECT_EQ(BITSTRIP(""), "");
}

// Only blank, hyphen and tab start a new word, so the letters after an apostrophe or a digit are
// lower-cased. The byte \xE9 stays as it is but still counts as the word's first character, which
// is why the T after it becomes t.
TEST(Strings, CapfirstCapitalisesWords) {
  struct Case {
    Text in;
    Text want;
  };
  const Case kCases[] = {
      {"JOHN SMITH", "John Smith"},
      {"mary-jane", "Mary-Jane"},
      {"o'BRIEN", "O'brien"},
      {"3RD", "3rd"},
      {"  ann", "  Ann"},
      {"MC", "Mc"},
      {"a\tb  -c", "A\tB  -C"},
      {"\xE9T\xC9", "\xE9t\xC9"},
      {"JOHN" + Text(32, '\0'), "John" + Text(32, '\0')},
      {"AB\0CD"s, "Ab\0CD"s},
      {"", ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(CAPFIRST(c.in), c.want);
  }
}

TEST(Strings, Num2monthNamesOneToTwelve) {
  EXPECT_EQ(NUM2MONTH(1), "January");
  EXPECT_EQ(NUM2MONTH(2), "February");
  EXPECT_EQ(NUM2MONTH(9), "September");
  EXPECT_EQ(NUM2MONTH(12), "December");
  // 1.5 yields no name: a fraction is neither rounded nor cut to a month.
  for (double n : {13.0, 0.0, -1.0, 1.5, 100000.0}) {
    SCOPED_TRACE(n);
    EXPECT_EQ(NUM2MONTH(n), "");
  }
}

TEST(Strings, UpperChangesAsciiLettersOnly) {
  // The backquote and the brace are the direct neighbours of a and z in ASCII, so they catch a
  // range that is off by one. The q behind the NUL shows that the whole length is converted.
  EXPECT_EQ(upper("abz{`AZ\xE9\0q"s), "ABZ{`AZ\xE9\0Q"s);
}

TEST(Strings, SameTextIgnoresTrailingBlanksOnly) {
  EXPECT_TRUE(same_text("/I", "/I  "));
  EXPECT_TRUE(same_text("", "   "));
  EXPECT_TRUE(same_text("a b ", "a b"));
  EXPECT_FALSE(same_text(" /I", "/I"));
  EXPECT_FALSE(same_text("/i", "/I"));
  EXPECT_FALSE(same_text("/I\t", "/I"));
  EXPECT_FALSE(same_text("ab", "a"));
}

TEST(Strings, EmptyTextIsBlanksTabsCrLf) {
  EXPECT_TRUE(is_empty_text(""));
  EXPECT_TRUE(is_empty_text(" \t\r\n "));
  EXPECT_FALSE(is_empty_text(" x "));
  // NUL and Ctrl-Z count as content here, although other routines treat them as an end.
  EXPECT_FALSE(is_empty_text("\0"s));
  EXPECT_FALSE(is_empty_text("\x1A"));
}

TEST(Strings, NumberTextIsWholeWithoutBlanks) {
  EXPECT_EQ(number_text(0), "0");
  EXPECT_EQ(number_text(12), "12");
  EXPECT_EQ(number_text(-1), "-1");
  EXPECT_EQ(number_text(65535), "65535");
  EXPECT_EQ(number_text(16777216), "16777216");
  // The fraction is dropped, not rounded: 2.75 gives 2. Negative zero must not show its sign.
  EXPECT_EQ(number_text(2.75), "2");
  EXPECT_EQ(number_text(-0.0), "0");
}

}  // namespace
}  // namespace vostrel
