// The file-error check and the end of the process.
#pragma once

#include <cstdint>
#include <functional>

#include "util/file_access.h"

namespace vostrel {

// Returns when FERROR() is 0; otherwise ends the run as end_run(FERROR()).
void ERRORCHK();
// The same with label as the ERROR_LINE shown, set only when the run ends.
void ERRORCHK(const Text& label);

// Ends the run with a file error: ER becomes 2, ERROR_LINE is shown at row
// 11, "File Error <dos_error> has occured. Aborting..." at row 13 and
// "Exit Errorlevel 2" at row 15 (column 2 each), and the process ends with
// exit code 2. The one way every part of the program ends a run on a DOS
// error; dos_error is not 0.
[[noreturn]] void end_run(uint16_t dos_error);
// The same with label as the ERROR_LINE shown.
[[noreturn]] void end_run(uint16_t dos_error, const Text& label);

// Ends a run that a signal asked to stop: "Interrupted" at row 12, column 2,
// above "Exit Errorlevel 2" at row 13, and the process ends with exit code 2.
[[noreturn]] void end_interrupted();

// What an area in the middle of its work must still do when a file error
// ends the run (the import rebuilds the area's index for the messages
// stored). end_run does it once, before it shows the error; an empty
// function clears it.
void on_area_abort(std::function<void()> finish);

// The exit sequence: two line breaks at the cursor, every open file closed,
// the process ended with code.
[[noreturn]] void exit_sequence(int code);
// The same, with note as the line written to standard error at the exit.
[[noreturn]] void exit_sequence(int code, const Text& note);

}  // namespace vostrel
