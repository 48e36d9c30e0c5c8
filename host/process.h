// The process: its arguments and its end.
#pragma once

#include <string>
#include <vector>

namespace vostrel::host {

// Keeps the command line as the host gave it.
void set_arguments(int argc, char** argv);
// The same from words (word 0 the program's path), for in-process runs.
void set_arguments(const std::vector<std::string>& words);
// Number of arguments, the program's path not counted.
int argument_count();
// Word n of the command line (0 the program's path); "" when out of range.
std::string argument(int n);

// A line for standard error that exit_process writes after the screen (a
// line feed is added); the last one set wins, "" for none.
void set_exit_note(const std::string& line);
std::string exit_note();

// Ends the process with the exit code: the screen is written out (the dump
// when standard output is no terminal, the final cursor otherwise), the exit
// note goes to standard error and every open file is closed. Under
// ThrowOnExit it throws Exited instead (the note stays readable).
[[noreturn]] void exit_process(int code);

// Thrown by exit_process while a ThrowOnExit is alive.
struct Exited {
  int code;
};

// Test seam: for the life of the object exit_process throws Exited{code}
// (after closing every open file) rather than ending the process.
class ThrowOnExit {
 public:
  ThrowOnExit();
  ~ThrowOnExit();
  ThrowOnExit(const ThrowOnExit&) = delete;
  ThrowOnExit& operator=(const ThrowOnExit&) = delete;

 private:
  bool previous_;
};

}  // namespace vostrel::host
