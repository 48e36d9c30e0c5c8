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

// Thrown by end_run: the run meets a file error. An area in the middle of
// its work catches it to finish what it stored and throws it on (a failure
// on the way ends the run with its own error instead); run_to_end shows it.
struct FileError {
  uint16_t dos_error;
};

// Ends the run with a file error: throws FileError{dos_error}, which unwinds
// to run_to_end. The one way every part of the program ends a run on a DOS
// error; dos_error is not 0.
[[noreturn]] void end_run(uint16_t dos_error);
// The same with label as the ERROR_LINE shown.
[[noreturn]] void end_run(uint16_t dos_error, const Text& label);

// Runs a step of the program (the whole run; a part of it in a test) until
// it ends the run, and closes every file still open then. A file error ends
// it so: ER becomes 2, ERROR_LINE is shown at row 11, "File Error
// <dos_error> has occured. Aborting..." at row 13 and "Exit Errorlevel 2" at
// row 15 (column 2 each), and the exit code is 2; memory the run cannot have
// ends it as file error 8 does. The exit code the run ended with; -1 when the
// step returned.
int run_to_end(const std::function<void()>& step);

// Ends a run that a signal asked to stop: "Interrupted" at row 12, column 2,
// above "Exit Errorlevel 2" at row 13, and the run ends with exit code 2.
[[noreturn]] void end_interrupted();

// The exit sequence: two line breaks at the cursor, then the end of the run
// with code (host::exit_process).
[[noreturn]] void exit_sequence(int code);
// The same, with note as the line written to standard error at the exit.
[[noreturn]] void exit_sequence(int code, const Text& note);

}  // namespace vostrel
