// Command line, directory and console utilities, and the screen operations
// every run uses.
#pragma once

#include <cstdint>
#include <vector>

#include "util/listing.h"
#include "util/file_access.h"

namespace vostrel {

// Number of arguments, the program's path not counted.
int16_t ARGC();
// Word n of the command line (0 the program's path); "" out of range.
Text ARGV(int16_t n);
// Matching entries of a DOS mask: with attribute 0 the plain files that are
// not read-only, hidden, system, volume label or directory; otherwise those
// sharing a bit with attribute. 0 when nothing matches; -1 with the pending
// code set when the search fails (3 for a missing directory). Clears the code.
int32_t FILECOUNT(const Text& mask, int16_t attribute = 0);
// Blanks every cell of the screen; the cursor does not move.
void CLS();
// Writes text into the cells from (row, column) on, wrapping into the next
// row, stopping at the last cell; the cursor does not move.
void PRINT(int16_t row, int16_t column, const Text& text);
// Exactly count cells: the text, then blanks once it ends or reaches a NUL.
void PRINT(int16_t row, int16_t column, const Text& text, int16_t attribute, int16_t count);
// Sounds the bell n times (only on a terminal).
void BEEP(int16_t n = 1);

// Positioned write: text at (row, column), cut at column 79; the cursor ends
// just after it.
void write_at(int16_t row, int16_t column, const Text& text);
// Blanks the rectangle between two corners, both included.
void clear_cells(int16_t row1, int16_t column1, int16_t row2, int16_t column2);
// A line break at the cursor followed by text.
void console_line(const Text& text);
// A bare line break at the cursor.
void line_break();
// A line for standard error about the run's work, written after the screen
// when the run ends (lines in the order noted).
void note_line(const Text& line);

// True when a plain file is found under name (hidden files and directories
// do not count; an empty name never exists).
bool file_exists(const Text& name);
// True when the name resolves to any entry: a file, a directory, a FIFO or a
// device (where a file is expected, the open then refuses the others).
bool entry_exists(const Text& name);

// True once SIGINT, SIGTERM or SIGHUP asked the run to stop: the runs stop at
// the next message boundary.
bool stop_requested();
// The names matching a DOS mask, name.ext without the path, in directory
// order: ordinary and read-only files, not hidden ones or directories.
std::vector<Text> list_names(const Text& mask);
// The same names and, in count, how many there are, from one directory
// search (a run that needs both reads the directory once). A failed search
// gives no names and a count of -1 with the pending code set; otherwise the
// code is cleared. The runs count an area's message files so, read-only
// ones included (FILECOUNT leaves them out): the import reads them as any
// other, and a count without them would stand below the files it takes in,
// leaving the last one unseen.
std::vector<Text> list_names(const Text& mask, int32_t& count);
// The same search kept as the host's compact listing, every matching entry
// with its mode and size (the names of list_names are those neither hidden
// nor directories); the result is the count of those names, as
// list_names(mask, count) gives it, with the pending code rules of
// list_names.
int32_t list_area(const Text& mask, Listing& out);
// The number of names list_names(mask) gives, from the directory entries'
// own types (a lookup only for an entry of unknown type or a link); -1 with
// the pending code set when the search fails (cleared otherwise).
int32_t count_names(const Text& mask);
// True when the mask's directory can be searched (list_names(mask, count)
// would not fail), found without reading the whole directory; false with the
// pending code set as that search sets it.
bool directory_listable(const Text& mask);

}  // namespace vostrel
