#include "host/process.h"

#include <csignal>
#include <cstdlib>

#include "host/files.h"
#include "host/screen.h"
#include "host/terminal.h"

namespace vostrel::host {

namespace {

std::vector<std::string> words;
bool throw_on_exit = false;

}  // namespace

void set_arguments(int argc, char** argv) {
  words.assign(argv, argv + argc);
  // This is the start of the real process: a terminal follows the screen
  // from here on.
  if (stdout_is_terminal()) start_terminal();
}

void set_arguments(const std::vector<std::string>& given) { words = given; }

int argument_count() { return words.empty() ? 0 : static_cast<int>(words.size()) - 1; }

std::string argument(int n) {
  if (n < 0 || static_cast<size_t>(n) >= words.size()) return "";
  return words[static_cast<size_t>(n)];
}

void exit_process(int code) {
  if (throw_on_exit) {
    close_all_files();
    throw Exited{code};
  }
  // A reader that went away must not turn the exit code into a signal.
  std::signal(SIGPIPE, SIG_IGN);
  if (!terminal_live() && stdout_is_terminal()) start_terminal();
  if (terminal_live()) {
    finish_terminal();
  } else {
    write_stdout(screen().dump());
  }
  close_all_files();
  std::exit(code);
}

ThrowOnExit::ThrowOnExit() : previous_(throw_on_exit) { throw_on_exit = true; }

ThrowOnExit::~ThrowOnExit() { throw_on_exit = previous_; }

}  // namespace vostrel::host
