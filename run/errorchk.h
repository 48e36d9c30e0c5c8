// The file-error check and the end of the process.
#pragma once

namespace vostrel {

// Returns when FERROR() is 0. Otherwise ER becomes 2, ERROR_LINE is shown at
// row 11, "File Error <n> has occured. Aborting..." at row 13 and
// "Exit Errorlevel 2" at row 15 (column 2 each), and the process ends with
// exit code 2.
void ERRORCHK();

// The exit sequence: two line breaks at the cursor, every open file closed,
// the process ended with code.
[[noreturn]] void exit_sequence(int code);

}  // namespace vostrel
