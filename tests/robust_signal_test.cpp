// Real signals to the built program in the middle of a large import or
// export: it stops at the next message boundary with "Interrupted" above the
// exit line and exit code 2, the terminal given back, and the rerun leaves
// every message exactly once, however many SIGINT, SIGTERM and SIGHUP
// arrive and whoever sends them (kill, coreutils timeout, a kill of the
// process group). Only the terminal's interrupt key after a stop was asked
// for ends it at once, after the terminal is restored. The live screen needs
// a terminal of 80 x 25 that is not "dumb".
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <sstream>
#include <sys/stat.h>

#include <string>
#include <thread>
#include <vector>

#include "tests/robust_fixture.h"
#include "tests/support/test_support.h"

namespace vostrel::testing::robust {
namespace {

constexpr int kMessages = 3000;

const std::vector<std::string> kImport{"/G:sig.cfg", "/I"};
const std::vector<std::string> kExport{"/G:sig.cfg", "/E"};

std::string subject(int i) { return "MSG " + std::to_string(i); }

// 1.msg taken in before (the marker says so), then kMessages new files; an
// empty base of a board of version 15 (its .IDX beside the .NDX).
void make_import(const std::string& root) {
  import_area(root, "sig.cfg", fido_message("Author", "All", "OLD", "before\r"));
  for (int i = 1; i <= kMessages; ++i) {
    write_file(root + "/in/" + std::to_string(i + 1) + ".msg",
               fido_message("Author", "All", subject(i), "line of " + std::to_string(i) + "\r"));
  }
  write_base(root + "/base/M", build_base({}, 4096));
  write_file(root + "/base/M.IDX", expected_idx(read_file(root + "/base/M")));
}

// kMessages flagged messages, an empty FidoNet directory.
void make_export(const std::string& root) {
  std::vector<Stored> messages;
  for (int i = 1; i <= kMessages; ++i) {
    Stored m;
    m.echo = 'E';
    m.subject = subject(i);
    m.text = "text of " + std::to_string(i) + "\xE3";
    messages.push_back(m);
  }
  export_area(root, "sig.cfg", build_base(messages, 4096));
}

// The import's or the export's fixture under root; the path of the marker
// that shows how far a run got.
std::string make_area(bool import, const std::string& root) {
  if (import) {
    make_import(root);
  } else {
    make_export(root);
  }
  return root + (import ? "/in/LASTMSG.PCB" : "/out/LASTMSG.PCB");
}

std::string trimmed(std::string s) {
  s = s.substr(0, s.find('\0'));
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}

// Every message once: stored in the base (import) or written as a file
// (export); the marker names all; the indexes name every header; no flag
// left. Returns the extra copies.
int check_once(bool import, const std::string& root) {
  std::map<std::string, int> seen;
  const std::string base = read_file(root + "/base/M");
  const Walk w = walk_base(base);
  EXPECT_TRUE(w.whole);
  if (import) {
    for (const std::string& head : w.heads) ++seen[trimmed(head.substr(83, 25))];
    EXPECT_TRUE(index_names_walked(base, w, read_file(root + "/base/M.NDX")));
    EXPECT_TRUE(read_file(root + "/base/M.IDX") == expected_idx(base)) << "the .IDX agrees with the base";
    EXPECT_EQ(marker_value(root + "/in/LASTMSG.PCB"), kMessages + 1);
  } else {
    const auto files = msg_files(root + "/out");
    for (const auto& [n, bytes] : files) ++seen[trimmed(bytes.substr(72, 72))];
    EXPECT_EQ(marker_value(root + "/out/LASTMSG.PCB"), static_cast<int>(files.size()));
    for (const std::string& head : w.heads) EXPECT_NE(head[121], 'E');
  }
  int extra = 0;
  for (int i = 1; i <= kMessages; ++i) {
    const int copies = seen[subject(i)];
    EXPECT_GE(copies, 1) << subject(i) << " lost";
    if (copies > 1) extra += copies - 1;
  }
  return extra;
}

// The built program with its output on a pipe or an 80 x 25 terminal, read
// as it comes so that the live screen never stalls it.
class Running {
 public:
  // On a terminal the program leads a session of its own whose controlling
  // terminal it is, so that the terminal's interrupt key reaches it.
  // Standard error goes to the file err_path.
  Running(const std::vector<std::string>& args, const std::string& cwd, bool terminal,
          const std::string& err_path = "/dev/null") {
    int fds[2];
    if (terminal ? !open_terminal(fds, 25, 80) : pipe(fds) != 0) return;
    std::fflush(nullptr);
    pid_ = fork();
    if (pid_ == 0) {
      if (terminal && (setsid() < 0 || ioctl(fds[1], TIOCSCTTY, 0) != 0)) _exit(125);
      const int null_fd = open("/dev/null", O_RDWR);
      const int err_fd = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(null_fd, 0);
      dup2(fds[1], 1);
      dup2(err_fd, 2);
      close(fds[0]);
      close(fds[1]);
      setenv("TERM", "xterm", 1);
      exec_program(args, cwd);
    }
    master_ = terminal ? fds[0] : -1;
    close(fds[1]);
    fd_ = fds[0];
    reader_ = std::thread([this] {
      char buffer[65536];
      for (;;) {
        const ssize_t n = read(fd_, buffer, sizeof buffer);
        if (n > 0) {
          out_.append(buffer, static_cast<size_t>(n));
        } else if (n == 0 || errno != EINTR) {
          return;
        }
      }
    });
  }
  pid_t pid() const { return pid_; }
  // The terminal's end the program does not hold (-1 without a terminal).
  int master() const { return master_; }
  // Waits for the end: the exit code, or -signal.
  int finish() {
    const int status = wait_status(pid_);
    reader_.join();
    close(fd_);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
  }
  const std::string& out() const { return out_; }

 private:
  pid_t pid_ = -1;
  int fd_ = -1;
  int master_ = -1;
  std::thread reader_;
  std::string out_;
};

// How far a run has got: the files the marker counts; for the import,
// whose marker is raised once at the end of the area, the files before the
// run and the messages stored since (a header and one body block each after
// the empty base's header).
int progress(const std::string& marker) {
  const std::string in = "/in/LASTMSG.PCB";
  if (marker.size() < in.size() || marker.compare(marker.size() - in.size(), in.size(), in) != 0) {
    return marker_value(marker);
  }
  struct stat st{};
  const std::string base = marker.substr(0, marker.size() - in.size()) + "/base/M";
  if (stat(base.c_str(), &st) != 0 || st.st_size < 128) return 0;
  return static_cast<int>((st.st_size - 128) / 256) + 1;
}

// Waits until the marker counts at least n (the run is under way), then
// holds the program still (SIGSTOP), so that what is sent arrives in the
// middle of the run however fast it goes.
void hold_when(const Running& run, const std::string& marker, int n) {
  while (progress(marker) < n) {
    siginfo_t info{};
    if (waitid(P_PID, static_cast<id_t>(run.pid()), &info, WEXITED | WNOHANG | WNOWAIT) != 0 ||
        info.si_pid != 0) {
      break;  // over already
    }
    const timespec pause{0, 200000};
    nanosleep(&pause, nullptr);
  }
  kill(run.pid(), SIGSTOP);
}

// The signals sent to the held program, which then goes on.
void signal_when(const Running& run, const std::string& marker, int n, const std::vector<int>& signals) {
  hold_when(run, marker, n);
  for (int s : signals) kill(run.pid(), s);
  kill(run.pid(), SIGCONT);
}

struct Case {
  const char* name;
  bool import;
  std::vector<int> signals;  // sent by kill while the program is held, in this order
  int after;                 // messages done before the signals
  bool terminal;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class Signalled : public ::testing::TestWithParam<Case> {};

TEST_P(Signalled, StopsAtAMessageAndTheRerunLeavesEveryMessageOnce) {
  const Case& c = GetParam();
  TempDir dir;
  const std::string marker = make_area(c.import, dir.path());
  Running run(c.import ? kImport : kExport, dir.path(), c.terminal);
  ASSERT_GT(run.pid(), 0);
  signal_when(run, marker, c.after, c.signals);
  EXPECT_EQ(run.finish(), 2);
  const int done = marker_value(marker) - (c.import ? 1 : 0);
  EXPECT_GE(done, c.after - (c.import ? 1 : 0));
  EXPECT_LT(done, kMessages) << "stopped before the end";
  if (c.terminal) {
    const std::string& out = run.out();
    EXPECT_NE(out.find("Interrupted"), std::string::npos);
    // The scroll region set at the start is reset at the end.
    EXPECT_GT(out.rfind("\x1b[r"), out.rfind("\x1b[1;25r"));
  } else {
    const std::vector<std::string> rows = dump_lines(run.out());
    ASSERT_GE(rows.size(), 14u);
    EXPECT_EQ(rows[12], "  Interrupted");
    EXPECT_EQ(rows[13], "  Exit Errorlevel 2");
  }
  const RunResult again = run_vostrel(c.import ? kImport : kExport, dir.path());
  EXPECT_EQ(again.exit_code, 1);
  EXPECT_EQ(check_once(c.import, dir.path()), 0) << "duplicates";
}

INSTANTIATE_TEST_SUITE_P(
    Runs, Signalled,
    // Signals sent while the program is held are delivered together when it
    // goes on, the lowest number first: SIGHUP (1), SIGINT (2), SIGTERM (15).
    ::testing::Values(Case{"ImportSigintEarly", true, {SIGINT}, 20, false},
                      Case{"ImportSigtermMidway", true, {SIGTERM}, 1000, false},
                      Case{"ImportSighupLate", true, {SIGHUP}, 1500, false},
                      Case{"ImportSigintOnATerminal", true, {SIGINT}, 500, true},
                      Case{"ImportEverySignalAtOnce", true, {SIGHUP, SIGINT, SIGTERM}, 700, false},
                      Case{"ExportSigintEarly", false, {SIGINT}, 10, false},
                      Case{"ExportSigtermMidway", false, {SIGTERM}, 800, false},
                      Case{"ExportSigtermOnATerminal", false, {SIGTERM}, 400, true},
                      Case{"ExportEverySignalAtOnceOnATerminal", false, {SIGHUP, SIGINT, SIGTERM},
                           600, true}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// True once the signal waits for the held process (the terminal sends its
// interrupt key's SIGINT a moment after the key is typed).
bool signal_pending(pid_t pid, int signal) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("ShdPnd:", 0) != 0 && line.rfind("SigPnd:", 0) != 0) continue;
    const unsigned long long mask = std::stoull(line.substr(7), nullptr, 16);
    if ((mask >> (signal - 1)) & 1u) return true;
  }
  return false;
}

// While a run works an area, the lock it holds on the message base is the
// board's, as another open file finds it: bytes 16 to 21 only, the base
// header's numbers and the messages free for the board's other nodes.
TEST(BoardLock, RunHoldsBytes16To21Only) {
  for (bool import : {true, false}) {
    SCOPED_TRACE(import ? "import" : "export");
    TempDir dir;
    const std::string marker = make_area(import, dir.path());
    Running run(import ? kImport : kExport, dir.path(), false);
    ASSERT_GT(run.pid(), 0);
    hold_when(run, marker, 300);
    EXPECT_EQ(lock_found(dir / "base/M", 0, 0), "16+6");
    EXPECT_EQ(lock_found(dir / "base/M", 0, 16), "");
    EXPECT_EQ(lock_found(dir / "base/M", 22, 0), "");
    kill(run.pid(), SIGCONT);
    EXPECT_EQ(run.finish(), 1);
  }
}

// The sysop asks for a stop (here SIGHUP), then presses the interrupt key:
// that ends the run at once, the terminal restored first; the rerun loses
// nothing and stores at most the message in hand once more.
TEST(Signalled, InterruptKeyAfterAStopEndsAtOnceWithTheTerminalRestored) {
  for (bool import : {true, false}) {
    SCOPED_TRACE(import ? "import" : "export");
    TempDir dir;
    const std::string marker = make_area(import, dir.path());
    Running run(import ? kImport : kExport, dir.path(), true);
    ASSERT_GT(run.pid(), 0);
    hold_when(run, marker, 300);
    kill(run.pid(), SIGHUP);
    ASSERT_EQ(write(run.master(), "\x03", 1), 1);
    for (int i = 0; i < 5000 && !signal_pending(run.pid(), SIGINT); ++i) {
      const timespec pause{0, 1000000};
      nanosleep(&pause, nullptr);
    }
    EXPECT_TRUE(signal_pending(run.pid(), SIGINT)) << "the terminal sent no SIGINT";
    kill(run.pid(), SIGCONT);
    const int code = run.finish();
    EXPECT_EQ(code, -SIGINT);
    EXPECT_NE(run.out().rfind("\x1b[r\x1b[0m\x1b[?25h"), std::string::npos);
    RunResult again = run_vostrel(import ? kImport : kExport, dir.path());
    if (!import && again.exit_code == 2) {
      // Ended between a new file and its count: the import takes it first.
      run_vostrel(kImport, dir.path());
      again = run_vostrel(kExport, dir.path());
    }
    EXPECT_EQ(again.exit_code, 1);
    EXPECT_LE(check_once(import, dir.path()), 1);
  }
}

// The end of an interrupted run as the job that started it sees it: the
// screen's last rows and the line on standard error.
void expect_interrupted(const std::string& out, const std::string& err) {
  const std::vector<std::string> rows = dump_lines(out);
  ASSERT_GE(rows.size(), 14u) << out;
  EXPECT_EQ(rows[12], "  Interrupted");
  EXPECT_EQ(rows[13], "  Exit Errorlevel 2");
  EXPECT_EQ(err, "vostrel: interrupted; what was done is recorded, the next run goes on from there\n");
}

// Under coreutils timeout, which sends SIGTERM to the program and then to
// its process group: at every start delay the run either ends on its own,
// stops at a message with its screen and its line on standard error, or
// (the shortest delays on a slow start) ends before it read anything; the
// rerun leaves every message once. timeout's own code is 124 when it fired,
// the program's with --preserve-status.
struct TimeoutCase {
  const char* name;
  bool import;
  bool preserve;
};

void PrintTo(const TimeoutCase& c, std::ostream* os) { *os << c.name; }

class UnderTimeout : public ::testing::TestWithParam<TimeoutCase> {};

TEST_P(UnderTimeout, EveryMessageOnce) {
  const TimeoutCase& c = GetParam();
  if (access("/usr/bin/timeout", X_OK) != 0) GTEST_SKIP() << "coreutils timeout is not installed";
  int interrupted = 0;
  for (const char* delay : {"0.004", "0.01", "0.02", "0.04", "0.08"}) {
    SCOPED_TRACE(delay);
    TempDir dir;
    const std::string marker = make_area(c.import, dir.path());
    const int marker_before = marker_value(marker);
    std::vector<std::string> words{"/usr/bin/timeout"};
    if (c.preserve) words.push_back("--preserve-status");
    words.insert(words.end(), {delay, VOSTREL_BINARY});
    for (const std::string& a : c.import ? kImport : kExport) words.push_back(a);
    std::string command = "cd '" + dir.path() + "' &&";
    for (const std::string& w : words) command += " '" + w + "'";
    command += " </dev/null >screen.txt 2>stderr.txt";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    const int code = WEXITSTATUS(status);
    const std::string out = read_file(dir / "screen.txt");
    const std::string err = read_file(dir / "stderr.txt");
    if (out.find("Exit Errorlevel 1") != std::string::npos) {
      // Done before the delay ran out, or the signal came after the last
      // message, when nothing was left to stop: timeout still says it fired.
      EXPECT_TRUE(code == 1 || (!c.preserve && code == 124)) << code;
      EXPECT_EQ(err, "");
    } else if (out.empty() && err.empty()) {
      // Ended by the signal before the program set its handlers up (a slow
      // start, as under the sanitizers): nothing was read or written yet.
      EXPECT_EQ(code, c.preserve ? 128 + SIGTERM : 124);
      EXPECT_EQ(marker_value(marker), marker_before) << "written before the handlers were there";
    } else {
      ++interrupted;
      EXPECT_EQ(code, c.preserve ? 2 : 124) << out << err;
      expect_interrupted(out, err);
    }
    const RunResult again = run_vostrel(c.import ? kImport : kExport, dir.path());
    EXPECT_TRUE(again.exit_code == 0 || again.exit_code == 1) << again.out;
    EXPECT_EQ(check_once(c.import, dir.path()), 0) << "duplicates";
  }
  EXPECT_GT(interrupted, 0) << "no delay was short enough to stop a run";
}

INSTANTIATE_TEST_SUITE_P(Signalled, UnderTimeout,
                         ::testing::Values(TimeoutCase{"Import", true, false},
                                           TimeoutCase{"ImportPreservingStatus", true, true},
                                           TimeoutCase{"Export", false, false},
                                           TimeoutCase{"ExportPreservingStatus", false, true}),
                         [](const ::testing::TestParamInfo<TimeoutCase>& info) {
                           return std::string(info.param.name);
                         });

// kill -TERM of the program's process group, three signals one after the
// other while it runs: one stop at a message, exit code 2, the screen and
// the line; every message once after the rerun.
TEST(Signalled, TermOfTheProcessGroupStopsAtAMessage) {
  for (bool import : {true, false}) {
    SCOPED_TRACE(import ? "import" : "export");
    TempDir dir;
    const std::string marker = make_area(import, dir.path());
    int out_pipe[2];
    ASSERT_EQ(pipe(out_pipe), 0);
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
      setpgid(0, 0);
      const int null_fd = open("/dev/null", O_RDWR);
      const int err_fd = open((dir / "stderr.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(null_fd, 0);
      dup2(out_pipe[1], 1);
      dup2(err_fd, 2);
      close(out_pipe[0]);
      close(out_pipe[1]);
      exec_program(import ? kImport : kExport, dir.path());
    }
    close(out_pipe[1]);
    setpgid(pid, pid);
    std::string out;
    std::thread reader([&] {
      char buffer[65536];
      ssize_t n;
      while ((n = read(out_pipe[0], buffer, sizeof buffer)) != 0) {
        if (n > 0) out.append(buffer, static_cast<size_t>(n));
        if (n < 0 && errno != EINTR) break;
      }
    });
    while (progress(marker) < 400) {
      const timespec pause{0, 200000};
      nanosleep(&pause, nullptr);
    }
    for (int i = 0; i < 3; ++i) kill(-pid, SIGTERM);
    const int status = wait_status(pid);
    reader.join();
    close(out_pipe[0]);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 2);
    expect_interrupted(out, read_file(dir / "stderr.txt"));
    EXPECT_EQ(run_vostrel(import ? kImport : kExport, dir.path()).exit_code, 1);
    EXPECT_EQ(check_once(import, dir.path()), 0) << "duplicates";
  }
}

// A signal the program was started with ignored (nohup) stays ignored: the
// run goes on to its end.
TEST(Signalled, IgnoredAtTheStartStaysIgnored) {
  TempDir dir;
  make_import(dir.path());
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    signal(SIGHUP, SIG_IGN);
    const int null_fd = open("/dev/null", O_RDWR);
    dup2(null_fd, 1);
    exec_program(kImport, dir.path());
  }
  while (progress(dir / "in/LASTMSG.PCB") < 100) {
    const timespec pause{0, 200000};
    nanosleep(&pause, nullptr);
  }
  kill(pid, SIGHUP);
  const int status = wait_status(pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_EQ(marker_value(dir / "in/LASTMSG.PCB"), kMessages + 1);
}

// The plain dump, no live screen, on a terminal too small for the 80 x 25
// screen and on one whose TERM is "dumb".
TEST(Signalled, SmallOrDumbTerminalGetsThePlainDump) {
  struct Size {
    int rows, columns;
    const char* term;
  };
  for (const Size& s : {Size{20, 60, "xterm"}, Size{25, 80, "dumb"}, Size{50, 132, "xterm"}}) {
    SCOPED_TRACE(std::to_string(s.columns) + "x" + std::to_string(s.rows) + " " + s.term);
    TempDir dir;
    make_dir(dir / "in");
    make_dir(dir / "base");
    write_file(dir / "sig.cfg", area_config("in"));
    write_base(dir / "base/M", build_base({}));
    RunOptions options;
    options.terminal = true;
    options.rows = s.rows;
    options.columns = s.columns;
    options.term = s.term;
    const RunResult r = run_vostrel(kImport, dir.path(), options);
    EXPECT_EQ(r.exit_code, 0);
    const bool live = s.columns >= 80 && s.rows >= 25 && std::string(s.term) != "dumb";
    EXPECT_EQ(r.out.find('\x1b') != std::string::npos, live) << r.out;
    EXPECT_NE(r.out.find("Errorlevel"), std::string::npos);
  }
}

}  // namespace
}  // namespace vostrel::testing::robust
