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

// Ends the process with the exit code: the screen is written out (the dump
// when standard output is no terminal, the final cursor otherwise) and every
// open file closed. Under ThrowOnExit it throws Exited instead.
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
