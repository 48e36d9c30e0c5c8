// The 80 x 25 text screen, kept in memory with its cursor (the console output
// position). Every byte of a text fills one cell; CR, LF, tab, BEL and ESC are
// not controls here.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace vostrel::host {

constexpr int kRows = 25;
constexpr int kColumns = 80;

// Told of every change, so a live terminal can follow the screen.
class ScreenObserver {
 public:
  virtual ~ScreenObserver() = default;
  virtual void cell_changed(int row, int column, uint8_t byte) = 0;
  virtual void scrolled() = 0;  // every row moved up by one
  virtual void beep() = 0;
  // The end of one screen operation: a good moment to show what changed.
  virtual void flush() {}
};

// The cursor column runs from 0 to 80: 80 stands just after the row's last
// cell, from where console output goes on at column 0 of the next row and a
// line break goes to column 0 of the next row (no empty row in between).
class Screen {
 public:
  Screen();
  // Positioned write: the text from (row, column) to the right, cut at column
  // 79; the cursor ends just after it (after the last cell of a full row).
  void write_at(int row, int column, const std::string& text);
  // Direct cell write: count cells from (row, column), wrapping into the next
  // row and stopping at the last cell; text bytes, then blanks once the text
  // ends or reaches a NUL. The cursor does not move.
  void put_cells(int row, int column, const std::string& text, int count);
  // Blanks the rectangle between two corners, both included.
  void clear(int row1, int column1, int row2, int column2);
  // Blanks every cell; the cursor stays where it is.
  void clear_all();
  // A line break at the cursor: column 0 of the next row, scrolling at the
  // bottom.
  void line_break();
  // Console output of a text at the cursor, wrapping and scrolling.
  void console_write(const std::string& text);
  void set_cursor(int row, int column);
  void beep();

  int cursor_row() const { return row_; }
  int cursor_column() const { return column_; }
  uint8_t cell(int row, int column) const { return cells_[row][column]; }
  // Row text as bytes, trailing blanks removed.
  std::string row_text(int row) const;
  // Rows that scrolled off the top, oldest first, trailing blanks removed.
  const std::vector<std::string>& scrolled_off() const { return scrolled_; }
  // The end-of-run dump: rows scrolled off, then rows 0 to the last non-blank
  // row, each with trailing blanks removed and a line feed; "" when blank.
  // Bytes 32-126 as themselves, 0 as a blank, others as UTF-8 CP437 glyphs.
  std::string dump() const;

  void set_observer(ScreenObserver* observer) { observer_ = observer; }

 private:
  void set_cell(int row, int column, uint8_t byte);
  void scroll();
  // The cursor to the start of the next row, scrolling at the last.
  void next_row();

  std::array<std::array<uint8_t, kColumns>, kRows> cells_;
  int row_ = 0;
  int column_ = 0;
  std::vector<std::string> scrolled_;
  ScreenObserver* observer_ = nullptr;
};

// The process's one screen.
Screen& screen();

// UTF-8 form of a byte's code page 437 glyph (0 as a blank).
std::string cp437_utf8(uint8_t byte);

}  // namespace vostrel::host
