// Text line file I/O: the configuration file, the origin file and the log.
#pragma once

#include <cstdint>

#include "util/file_access.h"

namespace vostrel {

// The next line from the position: at most max bytes taken, ended by the
// newline character or Ctrl-Z (taken, not returned); CR and LF dropped, NUL
// returned as a blank. "" at the end of the file or on a failed read (pending
// code set). Clears the pending code.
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
