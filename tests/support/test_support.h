// Helpers shared by the tests: temporary directories, whole-file reads and
// writes, hex texts, and runs of the built program.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "run/errorchk.h"

namespace vostrel::testing {

// A fresh directory under the system's temporary directory, removed with
// everything in it when the object goes (read-only bits are cleared first).
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  // path() + "/" + name
  std::string operator/(const std::string& name) const;

 private:
  std::string path_;
};

// Whole-file helpers; they fail the current test on an I/O error.
void write_file(const std::string& path, const std::string& bytes);
std::string read_file(const std::string& path);
bool exists(const std::string& path);
void make_dir(const std::string& path);
void set_read_only(const std::string& path, bool read_only);

// Joins lines, each followed by CR LF.
inline std::string crlf_lines(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& line : lines) out += line + "\r\n";
  return out;
}

// The exit code of a step that may end the run (-1 when it returned), run
// to its end as the program's run is.
inline int exit_code_of(const std::function<void()>& step) { return run_to_end(step); }

// The lock another open file finds over length bytes of the file from start
// (0: to its end; F_OFD_GETLK for a write lock): "" for none, else the
// lock's "start+length" ("?" when the file cannot be asked).
std::string lock_found(const std::string& path, long start, long length);

// "41 42 00" <-> bytes.
std::string from_hex(const std::string& hex);
std::string hex(const std::string& bytes);

// The outcome of one run of the built program.
struct RunResult {
  int exit_code = -1;
  std::string out;  // standard output: the screen dump when not a terminal
  std::string err;  // standard error
};

// Runs the built vostrel with the arguments in the working directory cwd,
// standard input from /dev/null, standard output and standard error captured
// apart.
RunResult run_vostrel(const std::vector<std::string>& args, const std::string& cwd);

// How run_vostrel sets up the program's standard output.
struct RunOptions {
  // Standard output a pseudo-terminal: out holds what the terminal received
  // (the terminal turns each line feed into CR LF).
  bool terminal = false;
  // Standard error on standard output too (as "2>&1"), to see the order.
  bool errors_in_out = false;
  // The pseudo-terminal's size and the program's TERM ("" leaves TERM as
  // this process has it).
  int rows = 25;
  int columns = 80;
  std::string term;
  // The user id (and group id) the program runs as, taken on in the child
  // before the program starts (which needs root); 0 leaves this process's.
  // A child that cannot take it on ends with 125, one that cannot enter cwd
  // with 126, one that cannot start the program with 127 (a path closed to
  // that user).
  unsigned user = 0;
};

// The two ends of a pseudo-terminal of that size: [0] the master, [1] the
// slave (for the program's standard output). False when none can be had.
bool open_terminal(int fds[2], int rows, int columns);
RunResult run_vostrel(const std::vector<std::string>& args, const std::string& cwd,
                      const RunOptions& options);

// The screen dump as rows (the last line feed removed, split at line feeds).
std::vector<std::string> dump_lines(const std::string& dump);

// A run of the entry function inside this process (for fault injection):
// the run state reset, the screen cleared, exit caught. Returns the exit code;
// screen() then holds the final screen.
int run_in_process(const std::vector<std::string>& args, const std::string& cwd);

}  // namespace vostrel::testing
