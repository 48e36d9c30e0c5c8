// The process: its arguments and its end.
#pragma once

#include <string>
#include <vector>

namespace vostrel::host {

// Keeps the command line as the host gave it.
void set_arguments(int argc, char** argv);
// Number of arguments, the program's path not counted.
int argument_count();
// Word n of the command line (0 the program's path); "" when out of range.
std::string argument(int n);

// A line for standard error that finish_process writes after the screen (a
// line feed is added); the last one set wins, "" for none.
void set_exit_note(const std::string& line);
std::string exit_note();
// A line for standard error about the run's work (an area's messages left
// alone, say): finish_process writes these in the order added, before the
// exit note.
void add_run_note(const std::string& line);
const std::vector<std::string>& run_notes();

// The check mode's report: standard output gets its lines instead of the
// screen. Called before set_arguments, so that no terminal follows the
// screen; a line feed is added to each line.
void report_instead_of_screen();
bool reporting();
void add_report_line(const std::string& line);

// Ends the run with the exit code: throws Exited{code}, which unwinds the
// stack (every destructor on the way runs, in a test as in the real process)
// to the run's top, where the run's files are closed, and in the real
// process to main, which ends the process with finish_process.
[[noreturn]] void exit_process(int code);

// Thrown by exit_process.
struct Exited {
  int code;
};

// The end of the real process, once the run has ended: the screen is written
// out (the dump when standard output is no terminal, the final cursor
// otherwise; the report's lines instead in the check mode), the exit note goes to standard error and every file still open
// is closed. Returns code, for main to return.
int finish_process(int code);

}  // namespace vostrel::host
