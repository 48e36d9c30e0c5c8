// Text line file I/O: the configuration file, the origin file and the log.
#pragma once

#include <cstdint>

#include "util/file_access.h"

namespace vostrel {

// One line of a text file as read_text_line gives it.
struct TextLine {
  Text text;
  bool cut = false;       // max bytes of text with no line end after them
  bool end_mark = false;  // ended by Ctrl-Z
};

// The next line from the position. A line ends at CR, at CR LF, at LF alone,
// at Ctrl-Z or the newline character (taken, not returned), or at the end of
// the file; NUL reads as a blank. At most max bytes of text are taken: a
// longer line comes back cut, the position after the bytes taken, so the
// next call goes on with the rest of it. An empty text at the end of the
// file or on a failed read (pending code set). Clears the pending code.
TextLine read_text_line(int16_t handle, int32_t max);
// The text of read_text_line(handle, max).
Text FREADLINE(int16_t handle, int32_t max = 512);
// Writes text, CR and LF in one call. False with the pending code set on
// failure (29 for a short write). Clears the pending code.
bool FWRITELINE(int16_t handle, const Text& text);
// Newline characters from the position to the end; the position is kept.
int32_t FLINECOUNT(int16_t handle);
// Forward search for needle from the position in blocks of 4,096 bytes. The
// position of the match (and the handle left there), -1 on a failed or short
// read, -2 when not found (the position restored). Clears the pending code.
int32_t FLOCATE(int16_t handle, const Text& needle);
// The same, with fold: the block's a-z upper-cased when true, A-Z lower-cased
// when false; the needle is never converted.
int32_t FLOCATE(int16_t handle, const Text& needle, bool fold);
// True when the position is at or past the end. Clears the pending code.
bool FEOF(int16_t handle);
// The position, or -1 with the pending code set. Clears the pending code.
int32_t FTELL(int16_t handle);
// The newline character (13 at start).
int16_t NEWLINE();
// Sets the newline character to the low byte of code and returns it.
int16_t NEWLINE(int16_t code);

}  // namespace vostrel
