/*
 * Keeps the text screen as a grid of code page 437 bytes with a cursor, and turns it into UTF-8
 * text for the dump. Cell writes go through set_cell, which reports only real changes to an
 * attached observer; scroll moves the grid itself and reports once. The public calls that draw or
 * move the cursor finish with a flush, so the observer gets a whole operation before it has to
 * show it. Rows pushed off the top are kept in scrolled_, and dump writes them ahead of the grid.
 * Code that draws through screen() shares a single instance.
 */
#include "host/screen.h"

#include <algorithm>
#include <cstddef>

namespace vostrel::host {

namespace {

// Code points of the code page 437 glyphs; 0 shows as a blank.
constexpr uint16_t kCp437[256] = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,  // 0-7
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,  // 8-15
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  // 16-23
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,  // 24-31
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027,  // 32-39
    0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,  // 40-47
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,  // 48-55
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,  // 56-63
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,  // 64-71
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,  // 72-79
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057,  // 80-87
    0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,  // 88-95
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,  // 96-103
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,  // 104-111
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,  // 112-119
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302,  // 120-127
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 128-135
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 136-143
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 144-151
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  // 152-159
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // 160-167
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // 168-175
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // 176-183
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // 184-191
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // 192-199
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // 200-207
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // 208-215
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // 216-223
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // 224-231
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  // 232-239
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // 240-247
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  // 248-255
};

bool blank_byte(char c) { return c == ' ' || c == '\0'; }

// A row's bytes as the dump shows them: trailing blanks (and NULs, which show
// as blanks) removed, every byte as its glyph.
std::string dump_line(const std::string& bytes) {
  // A row of nothing but blanks ends with 0 here and gives "", which is how dump recognises an
  // empty row.
  size_t end = bytes.size();
  while (end > 0 && blank_byte(bytes[end - 1])) --end;
  std::string line;
  for (size_t i = 0; i < end; ++i) line += cp437_utf8(static_cast<uint8_t>(bytes[i]));
  return line;
}

}  // namespace

// Encodes the glyph's code point by hand; the table holds 16-bit values, so three bytes are
// enough. Byte 0x1B is U+2190 and becomes E2 86 90. The table maps no byte to a control character,
// so an ESC or BEL stored in a cell comes out as a visible glyph.
std::string cp437_utf8(uint8_t byte) {
  uint32_t cp = kCp437[byte];
  std::string out;
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    // Byte 0x80 is U+00C7: the upper bits give C3 and the lower six give 87.
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
  return out;
}

Screen::Screen() {
  for (auto& row : cells_) row.fill(' ');
}

// Does no range check; callers must pass a row and column inside the grid.
void Screen::set_cell(int row, int column, uint8_t byte) {
  uint8_t& cell = cells_[row][column];
  if (cell == byte) return;
  cell = byte;
  if (observer_ != nullptr) observer_->cell_changed(row, column, byte);
}

void Screen::scroll() {
  // The top row has to be saved before the copy below overwrites it. The copy runs downwards, so
  // each row is read before it is replaced.
  scrolled_.push_back(row_text(0));
  for (int r = 0; r + 1 < kRows; ++r) cells_[r] = cells_[r + 1];
  cells_[kRows - 1].fill(' ');
  if (observer_ != nullptr) observer_->scrolled();
}

void Screen::write_at(int row, int column, const std::string& text) {
  if (row >= 0 && row < kRows && column >= 0) {
    int c = column;
    for (char byte : text) {
      if (c >= kColumns) break;
      set_cell(row, c++, static_cast<uint8_t>(byte));
    }
    row_ = row;
    // Text past the right edge is cut off, not wrapped. The cursor may stop at kColumns, one past
    // the last cell: five characters from column 78 of 80 leave it at 80.
    column_ = static_cast<int>(std::min<size_t>(static_cast<size_t>(column) + text.size(), kColumns));
  }
  if (observer_ != nullptr) observer_->flush();
}

// Fills count cells without moving the cursor. The text ends at its first NUL and spaces fill the
// rest; unlike write_at it runs on into the next row. With 80 columns, "ABC" with count 5 at row
// 0, column 78 puts A and B there, C at the start of row 1 and two blanks after it.
void Screen::put_cells(int row, int column, const std::string& text, int count) {
  if (row >= 0 && column >= 0 && count > 0) {
    size_t text_end = std::min(text.find('\0'), text.size());
    long start = static_cast<long>(row) * kColumns + column;
    for (long i = 0; i < count; ++i) {
      long at = start + i;
      if (at >= static_cast<long>(kRows) * kColumns) break;
      uint8_t byte = static_cast<size_t>(i) < text_end ? static_cast<uint8_t>(text[static_cast<size_t>(i)]) : ' ';
      set_cell(static_cast<int>(at / kColumns), static_cast<int>(at % kColumns), byte);
    }
  }
  if (observer_ != nullptr) observer_->flush();
}

void Screen::clear(int row1, int column1, int row2, int column2) {
  // The corners may come in either order. A rectangle wholly outside the grid ends up with top
  // above bottom or left above right, so the loops do nothing.
  int top = std::max(std::min(row1, row2), 0);
  int bottom = std::min(std::max(row1, row2), kRows - 1);
  int left = std::max(std::min(column1, column2), 0);
  int right = std::min(std::max(column1, column2), kColumns - 1);
  for (int r = top; r <= bottom; ++r) {
    for (int c = left; c <= right; ++c) set_cell(r, c, ' ');
  }
  if (observer_ != nullptr) observer_->flush();
}

void Screen::clear_all() { clear(0, 0, kRows - 1, kColumns - 1); }

// Sends no flush itself; line_break and console_write do that once they are finished.
void Screen::next_row() {
  column_ = 0;
  if (row_ == kRows - 1) {
    scroll();
  } else {
    ++row_;
  }
}

void Screen::line_break() {
  next_row();
  if (observer_ != nullptr) observer_->flush();
}

void Screen::console_write(const std::string& text) {
  for (char byte : text) {
    // The wrap waits for the next character, so a text that exactly fills the row does not scroll
    // yet, and a line_break after it moves down one row, not two. Control bytes are stored like
    // any others and have no effect on the cursor.
    if (column_ >= kColumns) next_row();
    set_cell(row_, column_++, static_cast<uint8_t>(byte));
  }
  if (observer_ != nullptr) observer_->flush();
}

void Screen::set_cursor(int row, int column) {
  row_ = std::clamp(row, 0, kRows - 1);
  // The column may be kColumns, the same full-row position that writing leaves behind; the row
  // must be a real one.
  column_ = std::clamp(column, 0, kColumns);
  if (observer_ != nullptr) observer_->flush();
}

void Screen::beep() {
  if (observer_ != nullptr) observer_->beep();
}

// Removes trailing spaces only. NULs stay in the text and are trimmed by dump_line.
std::string Screen::row_text(int row) const {
  std::string text(cells_[row].begin(), cells_[row].end());
  size_t end = text.find_last_not_of(' ');
  return end == std::string::npos ? "" : text.substr(0, end + 1);
}

std::string Screen::dump() const {
  std::string out;
  for (const std::string& row : scrolled_) out += dump_line(row) + "\n";
  // Stays -1 when the whole grid is blank, so no grid row is written. Otherwise blank rows above
  // the last used one are kept as empty lines and those below it are dropped.
  int last = -1;
  for (int r = 0; r < kRows; ++r) {
    if (!dump_line(row_text(r)).empty()) last = r;
  }
  for (int r = 0; r <= last; ++r) out += dump_line(row_text(r)) + "\n";
  return out;
}

Screen& screen() {
  static Screen instance;
  return instance;
}

}  // namespace vostrel::host
