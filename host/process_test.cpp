#include "host/process.h"
#include "host/testing/seams.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <functional>
#include <string>

#include "host/files.h"
#include "host/screen.h"
#include "tests/support/test_support.h"

namespace vostrel::host {
namespace {

TEST(Process, GivesTheArgumentsAsTheHostGaveThem) {
  set_arguments({"/bin/vostrel", "/I", "/G:C:\\BBS\\A.CFG"});
  EXPECT_EQ(argument_count(), 2);
  EXPECT_EQ(argument(0), "/bin/vostrel");
  EXPECT_EQ(argument(2), "/G:C:\\BBS\\A.CFG");
  EXPECT_EQ(argument(3), "");
  EXPECT_EQ(argument(-1), "");
  set_arguments({"/bin/vostrel"});
  EXPECT_EQ(argument_count(), 0);
  EXPECT_EQ(argument(1), "");
}

struct ChildRun {
  int exit_code = -1;
  std::string out;
};

// Runs body in a child process whose standard output is out_fd (closed here
// afterwards), reading everything from read_fd until the child is gone.
ChildRun run_child(int out_fd, int read_fd, const std::function<void()>& body) {
  ChildRun run;
  pid_t pid = fork();
  if (pid == 0) {
    ::dup2(out_fd, 1);
    ::close(out_fd);
    ::close(read_fd);
    try {
      body();
    } catch (const Exited& e) {
      std::exit(finish_process(e.code));  // as main ends the process
    }
    _exit(99);  // body always ends in exit_process
  }
  ::close(out_fd);
  char buffer[4096];
  for (;;) {
    ssize_t n = ::read(read_fd, buffer, sizeof buffer);
    if (n > 0) {
      run.out.append(buffer, static_cast<size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      break;  // EOF, or EIO once a pty's other side is closed
    }
  }
  ::close(read_fd);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status)) run.exit_code = WEXITSTATUS(status);
  return run;
}

void draw_sample_screen() {
  screen().clear_all();
  screen().set_cursor(0, 0);
  screen().line_break();
  screen().console_write("Area \x1b]0;owned\x07 done");
  screen().beep();
  screen().line_break();
  screen().line_break();
}

TEST(Process, ExitWritesTheDumpWhenNotATerminal) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  ChildRun run = run_child(fds[1], fds[0], [] {
    draw_sample_screen();
    exit_process(2);
  });
  EXPECT_EQ(run.exit_code, 2);
  EXPECT_EQ(run.out, "\nArea \xe2\x86\x90]0;owned\xe2\x80\xa2 done\n");  // no bell either
}

// Every ESC the terminal gets starts one of the sequences the screen uses.
bool only_own_sequences(const std::string& out) {
  for (size_t i = 0; i < out.size(); ++i) {
    uint8_t c = static_cast<uint8_t>(out[i]);
    if (c == 0x1b) {
      if (i + 1 >= out.size() || out[i + 1] != '[') return false;
      size_t j = i + 2;
      while (j < out.size() && (std::isdigit(static_cast<unsigned char>(out[j])) || out[j] == ';')) ++j;
      if (j >= out.size() || std::string("HJr").find(out[j]) == std::string::npos) return false;
      i = j;
    } else if (c < 32 && c != '\n' && c != '\r' && c != '\a') {
      return false;
    }
  }
  return true;
}

TEST(Process, DrawsLiveOnATerminal) {
  int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(::grantpt(master), 0);
  ASSERT_EQ(::unlockpt(master), 0);
  int slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
  ASSERT_GE(slave, 0);
  // The live screen needs room for its 80 x 25 cells.
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  ASSERT_EQ(::ioctl(slave, TIOCSWINSZ, &size), 0);
  ChildRun run = run_child(slave, master, [] {
    ::setenv("TERM", "xterm", 1);
    static char program[] = "vostrel";
    char* argv[] = {program, nullptr};
    set_arguments(1, argv);  // the real start: the terminal follows from here
    draw_sample_screen();
    exit_process(1);
  });
  EXPECT_EQ(run.exit_code, 1);
  // Blank cells over blank ones are not drawn, so look for the words.
  EXPECT_NE(run.out.find("Area"), std::string::npos);
  EXPECT_NE(run.out.find("\xe2\x86\x90]0;owned\xe2\x80\xa2"), std::string::npos);
  EXPECT_TRUE(only_own_sequences(run.out)) << testing::hex(run.out);
  EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\a'), 1);  // the beep
  // The terminal cursor ends where the screen's does: row 4, column 0.
  std::string tail = "\x1b[r\x1b[4;1H";
  ASSERT_GE(run.out.size(), tail.size());
  EXPECT_EQ(run.out.substr(run.out.size() - tail.size()), tail);
}

}  // namespace
}  // namespace vostrel::host
