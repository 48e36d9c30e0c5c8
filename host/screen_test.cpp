/*
 * Drives Screen through its public calls and checks cells, cursor, scrolled-off rows and the final
 * dump, then checks the code page 437 glyph table on its own. Each screen test builds a fresh
 * Screen with no observer, so the tests share no state and need no terminal. Within a test the
 * steps build on each other: a later expectation often rests on the cursor or rows an earlier call
 * left. row_text drops trailing blanks, so an expected "" means a blank row and only leading
 * blanks are spelled out.
 */
#include "host/screen.h"

#include <gtest/gtest.h>

#include <string>

namespace vostrel::host {
namespace {

TEST(Screen, PositionedWriteIsCutAtTheLastColumn) {
  Screen s;
  s.write_at(3, 75, "ABCDEFGH");
  EXPECT_EQ(s.row_text(3), std::string(75, ' ') + "ABCDE");
  EXPECT_EQ(s.row_text(4), "");
  EXPECT_EQ(s.cursor_row(), 3);
  EXPECT_EQ(s.cursor_column(), 80);
  s.line_break();  // from after the last cell: column 0 of the next row
  EXPECT_EQ(s.cursor_row(), 4);
  EXPECT_EQ(s.cursor_column(), 0);
}

TEST(Screen, PositionedWriteKeepsTheRestOfTheRow) {
  Screen s;
  s.write_at(5, 0, "0123456789");
  s.write_at(5, 2, "ab");
  EXPECT_EQ(s.row_text(5), "01ab456789");
  EXPECT_EQ(s.cursor_column(), 4);
  s.write_at(6, 0, std::string(80, 'x'));  // exactly a full row
  EXPECT_EQ(s.cursor_column(), 80);
  s.console_write("y");  // console output goes on in the next row
  EXPECT_EQ(s.row_text(7), "y");
  EXPECT_EQ(s.cursor_row(), 7);
  EXPECT_EQ(s.cursor_column(), 1);
}

TEST(Screen, PutCellsWrapsStopsAndLeavesTheCursor) {
  Screen s;
  s.write_at(10, 0, "0123456789");
  s.set_cursor(2, 7);
  // Columns 70 to 79 of the last row take A to J; the other ten bytes are dropped rather than
  // scrolling the screen.
  s.put_cells(24, 70, "ABCDEFGHIJKLMNOPQRST", 20);
  EXPECT_EQ(s.row_text(24), std::string(70, ' ') + "ABCDEFGHIJ");
  EXPECT_TRUE(s.scrolled_off().empty());
  s.put_cells(0, 78, "wxyz", 4);
  EXPECT_EQ(s.row_text(0), std::string(78, ' ') + "wx");
  EXPECT_EQ(s.row_text(1), "yz");
  s.put_cells(10, 0, "abc", 7);  // the text, then blanks
  EXPECT_EQ(s.row_text(10), "abc    789");
  // The explicit length 5 keeps the NUL and the bytes after it in the string; a bare literal would
  // end at the NUL and not test the rule.
  s.put_cells(11, 0, std::string("ab\0cd", 5), 5);  // a NUL ends the text
  EXPECT_EQ(s.row_text(11), "ab");
  s.put_cells(12, 0, "abc", 0);
  EXPECT_EQ(s.row_text(12), "");
  EXPECT_EQ(s.cursor_row(), 2);
  EXPECT_EQ(s.cursor_column(), 7);
}

TEST(Screen, ConsoleOutputWrapsAndScrollsKeepingRows) {
  Screen s;
  // An empty write only places the cursor, here two cells before the row's end, so ABCD splits
  // into AB and CD.
  s.write_at(0, 78, "");
  s.console_write("ABCD");
  EXPECT_EQ(s.row_text(0), std::string(78, ' ') + "AB");
  EXPECT_EQ(s.row_text(1), "CD");
  for (int i = 2; i <= 30; ++i) {
    s.line_break();
    s.console_write("line " + std::to_string(i));
  }
  // Rows 0 and 1 and lines 2 to 5 went off the top.
  ASSERT_EQ(s.scrolled_off().size(), 6u);
  EXPECT_EQ(s.scrolled_off()[0], std::string(78, ' ') + "AB");
  EXPECT_EQ(s.scrolled_off()[5], "line 5");
  EXPECT_EQ(s.row_text(0), "line 6");
  EXPECT_EQ(s.row_text(24), "line 30");
  EXPECT_EQ(s.cursor_row(), 24);
  EXPECT_EQ(s.cursor_column(), 7);
}

TEST(Screen, ClearsRectanglesWithoutMovingTheCursor) {
  Screen s;
  for (int r = 0; r < 4; ++r) s.write_at(r, 0, "abcdef");
  s.clear(2, 4, 1, 1);  // corners in any order, both included
  EXPECT_EQ(s.row_text(0), "abcdef");
  EXPECT_EQ(s.row_text(1), "a    f");
  EXPECT_EQ(s.row_text(2), "a    f");
  EXPECT_EQ(s.row_text(3), "abcdef");
  s.clear_all();
  EXPECT_EQ(s.dump(), "");
  EXPECT_EQ(s.cursor_row(), 3);
  EXPECT_EQ(s.cursor_column(), 6);
}

TEST(Screen, DumpsRowsAsGlyphs) {
  Screen s;
  EXPECT_EQ(s.dump(), "");
  s.write_at(1, 0, "Title   ");
  s.write_at(3, 2, std::string("A\x1b[2J\0B", 7));
  // Byte 255 looks blank but is not trimmed: it comes out as a no-break space, while the NUL after
  // it goes.
  s.write_at(4, 0, std::string("x\xe3y\x01\x7f\xff\0", 7));
  EXPECT_EQ(s.dump(),
            "\n"
            "Title\n"
            "\n"
            "  A\xe2\x86\x90[2J B\n"                                        // ESC as its glyph, NUL blank
            "x\xcf\x80y\xe2\x98\xba\xe2\x8c\x82\xc2\xa0\n");  // trailing NUL dropped
}

TEST(Screen, DumpStartsWithTheRowsThatScrolledOff) {
  Screen s;
  s.write_at(0, 0, "first");
  s.set_cursor(24, 0);
  s.console_write("last");
  // The cursor is on row 24, so this break scrolls: "first" leaves the top and "last" moves up to
  // row 23.
  s.line_break();
  EXPECT_EQ(s.dump().substr(0, 6), "first\n");
  EXPECT_EQ(s.row_text(23), "last");
  // Clearing blanks the cells only; rows already scrolled off stay in the dump.
  s.clear_all();
  EXPECT_EQ(s.dump(), "first\n");
}

TEST(Cp437, GivesTheGlyphs) {
  struct Case {
    uint8_t byte;
    const char* utf8;
  } cases[] = {
      {0, " "},   {1, "☺"},   {7, "•"},   {10, "◙"},   {13, "♪"},  {27, "←"},
      {31, "▼"},  {32, " "},  {65, "A"},  {126, "~"},  {127, "⌂"}, {128, "Ç"},
      {141, "ì"}, {176, "░"}, {196, "─"}, {219, "█"},  {227, "π"}, {254, "■"},
      {255, "\xc2\xa0"},
  };
  for (const Case& c : cases) EXPECT_EQ(cp437_utf8(c.byte), c.utf8) << int(c.byte);
}

TEST(Cp437, NeverGivesAControlByte) {
  // The counter is an int because a uint8_t would wrap from 255 to 0 and the loop would not end.
  for (int b = 0; b < 256; ++b) {
    std::string glyph = cp437_utf8(static_cast<uint8_t>(b));
    ASSERT_FALSE(glyph.empty());
    for (char c : glyph) {
      // Where char is signed, UTF-8 bytes above 127 are negative and would fail the range check
      // without this cast.
      uint8_t u = static_cast<uint8_t>(c);
      EXPECT_TRUE(u >= 32 && u != 127) << "byte " << b;
    }
  }
}

}  // namespace
}  // namespace vostrel::host
