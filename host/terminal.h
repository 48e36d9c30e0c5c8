// The live terminal: while standard output is a terminal, the screen is drawn
// on it as it changes (ANSI sequences, cells as UTF-8 code page 437 glyphs,
// never a raw control byte).
#pragma once

#include <string>

namespace vostrel::host {

// True when standard output is a terminal.
bool stdout_is_terminal();
// True when standard output is a terminal the live screen fits on: at least
// 80 columns and 25 rows, and TERM not "dumb". Otherwise the plain dump.
bool terminal_fits();

// Clears the terminal, draws screen() on it and follows every later change.
// Nothing when the terminal already follows the screen.
void start_terminal();

// True while the terminal follows the screen.
bool terminal_live();

// Puts the terminal's cursor where the screen's cursor stands, gives the
// terminal back its whole height and stops following the screen.
void finish_terminal();

// Writes every byte to the file descriptor (nothing more once a write
// fails); write_stdout to standard output.
void write_all(int fd, const std::string& bytes);
void write_stdout(const std::string& bytes);

}  // namespace vostrel::host
