// Two runs of the built program at once on one area: each waits for the
// other's lock on the message base, so what they leave is what the two runs
// leave one after the other (in one order or the other). A run held off
// longer than the wait allows ends with error 32 and changes nothing.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/files.h"
#include "host/testing/seams.h"
#include "host/screen.h"
#include "tests/robust_fixture.h"
#include "tests/support/test_support.h"

namespace vostrel::testing::robust {
namespace {

using Files = std::map<std::string, std::string>;

const std::vector<std::string> kImport{"/G:area.cfg", "/I"};
const std::vector<std::string> kExport{"/G:area.cfg", "/E"};

// One area: tossed message files waiting in in/ (1.msg, the one a marker
// says was taken in, then tossed of them) and a base of flagged messages.
void make_area(const std::string& root, int tossed, int flagged) {
  import_area(root, "area.cfg", fido_message("Author 0", "All", "OLD", "taken in before\r"));
  for (int i = 1; i <= tossed; ++i) {
    write_file(root + "/in/" + std::to_string(i + 1) + ".msg",
               fido_message("Author " + std::to_string(i), "All", "TOSSED " + std::to_string(i),
                            "line one of " + std::to_string(i) + "\rline two\r"));
  }
  std::vector<Stored> messages;
  for (int i = 1; i <= flagged; ++i) {
    Stored m;
    m.echo = 'E';
    m.subject = "LOCAL " + std::to_string(i);
    m.text = "written here " + std::to_string(i) + "\xE3";
    messages.push_back(m);
  }
  write_base(root + "/base/M", build_base(messages, 8192));
}

int finish(pid_t pid) {
  const int status = wait_status(pid);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

Files one_after_other(const std::vector<std::string>& first, const std::vector<std::string>& second,
                      int tossed, int flagged) {
  TempDir dir;
  make_area(dir.path(), tossed, flagged);
  run_vostrel(first, dir.path());
  run_vostrel(second, dir.path());
  return tree(dir.path());
}

struct Pair {
  const char* name;
  std::vector<std::string> first, second;
  int tossed, flagged;
};

void PrintTo(const Pair& p, std::ostream* os) { *os << p.name; }

class AtOnce : public ::testing::TestWithParam<Pair> {};

TEST_P(AtOnce, LeaveWhatTheRunsOneAfterTheOtherLeave) {
  const Pair& p = GetParam();
  const Files in_order = one_after_other(p.first, p.second, p.tossed, p.flagged);
  const Files reversed = one_after_other(p.second, p.first, p.tossed, p.flagged);
  for (int round = 0; round < 3; ++round) {
    TempDir dir;
    make_area(dir.path(), p.tossed, p.flagged);
    const pid_t a = start_program(p.first, dir.path());
    const pid_t b = start_program(p.second, dir.path());
    const int code_a = finish(a);
    const int code_b = finish(b);
    EXPECT_TRUE(code_a >= 0 && code_b >= 0);
    const Files after = tree(dir.path());
    EXPECT_TRUE(after == in_order || after == reversed) << p.name << " round " << round;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Runs, AtOnce,
    ::testing::Values(Pair{"ImportImport", kImport, kImport, 3000, 10},
                      Pair{"ImportExport", kImport, kExport, 2000, 1000},
                      Pair{"ExportExport", kExport, kExport, 0, 2000}),
    [](const ::testing::TestParamInfo<Pair>& info) { return std::string(info.param.name); });

// A process holding a record lock (F_SETLK, as a board under an emulator
// that maps its DOS locks takes them) of length bytes of the file from
// start, bytes 16 to 21 unless told otherwise, until it is told to let go
// (its pipe closed).
class HeldLock {
 public:
  explicit HeldLock(const std::string& path, off_t start = 16, off_t length = 6) {
    int ready[2];
    // Not handed on to the programs started while it holds the lock.
    if (pipe2(ready, O_CLOEXEC) != 0 || pipe2(release_, O_CLOEXEC) != 0) return;
    std::fflush(nullptr);
    pid_ = fork();
    if (pid_ == 0) {
      close(ready[0]);
      close(release_[1]);
      const int fd = open(path.c_str(), O_RDWR);
      struct flock range {};
      range.l_type = F_WRLCK;
      range.l_whence = SEEK_SET;
      range.l_start = start;
      range.l_len = length;
      const char ok = fd >= 0 && fcntl(fd, F_SETLK, &range) == 0 ? 'y' : 'n';
      if (write(ready[1], &ok, 1) != 1) _exit(1);
      char c;
      while (read(release_[0], &c, 1) > 0) {
      }
      _exit(0);
    }
    close(ready[1]);
    close(release_[0]);
    char ok = 'n';
    held_ = read(ready[0], &ok, 1) == 1 && ok == 'y';
    close(ready[0]);
  }
  ~HeldLock() {
    close(release_[1]);
    if (pid_ > 0) finish(pid_);
  }
  bool held() const { return held_; }

 private:
  int release_[2] = {-1, -1};
  pid_t pid_ = -1;
  bool held_ = false;
};

class HeldOff : public ::testing::TestWithParam<std::vector<std::string>> {};

TEST_P(HeldOff, PastTheWaitEndsWithError32AndChangesNothing) {
  TempDir dir;
  make_area(dir.path(), 5, 5);
  write_file(dir / "vostrel.cfg", read_file(dir / "area.cfg"));
  const Files before = tree(dir.path());
  HeldLock other(dir / "base/M");
  ASSERT_TRUE(other.held());
  host::ShortLockWait short_wait(100);
  EXPECT_EQ(run_in_process(GetParam(), dir.path()), 2);
  const std::string screen = host::screen().dump();
  EXPECT_NE(screen.find("File Error 32 has occured. Aborting..."), std::string::npos) << screen;
  EXPECT_NE(screen.find("base/M"), std::string::npos) << screen;
  EXPECT_EQ(tree(dir.path()), before);
}

// Waits until the process sleeps in the kernel's lock wait.
void wait_until_waiting_for_a_lock(pid_t pid) {
  const std::string wchan = "/proc/" + std::to_string(pid) + "/wchan";
  for (;;) {
    const std::string where = exists(wchan) ? read_file(wchan) : "";
    if (where.find("setlk") != std::string::npos || where.find("locks_") != std::string::npos) break;
    usleep(1000);
  }
}

// Another program's lock of bytes 16 to 21 makes a run wait; once it is
// given up the run does its work. Locks of the other bytes (a node reading
// the base header's numbers or a message) do not hold it off.
TEST(HeldOffRun, WaitsForTheBoardsLockAndNoOther) {
  TempDir dir;
  make_area(dir.path(), 5, 5);
  {
    HeldLock header(dir / "base/M", 0, 16);
    HeldLock messages(dir / "base/M", 22, 0);
    ASSERT_TRUE(header.held() && messages.held());
    host::ShortLockWait short_wait(100);
    EXPECT_EQ(run_in_process(kImport, dir.path()), 1);
  }
  make_area(dir.path(), 5, 5);
  auto other = std::make_unique<HeldLock>(dir / "base/M");
  ASSERT_TRUE(other->held());
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    const int null_fd = open("/dev/null", O_WRONLY);
    dup2(null_fd, 1);
    exec_program(kImport, dir.path());
  }
  wait_until_waiting_for_a_lock(pid);
  other.reset();
  EXPECT_EQ(finish(pid), 1);
}

// A run waiting for the lock when a signal to stop comes ends at once with
// "Interrupted", nothing of the area written.
TEST(HeldOffRun, SignalWhileWaitingEndsTheRun) {
  TempDir dir;
  make_area(dir.path(), 5, 5);
  const Files before = tree(dir.path());
  HeldLock other(dir / "base/M");
  ASSERT_TRUE(other.held());
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], 1);
    close(out[0]);
    close(out[1]);
    exec_program(kImport, dir.path());
  }
  close(out[1]);
  wait_until_waiting_for_a_lock(pid);
  kill(pid, SIGTERM);
  std::string screen;
  char buffer[4096];
  for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) screen.append(buffer, static_cast<size_t>(n));
  close(out[0]);
  EXPECT_EQ(finish(pid), 2);
  const std::vector<std::string> rows = dump_lines(screen);
  ASSERT_GT(rows.size(), 13u) << screen;
  EXPECT_EQ(rows[12], "  Interrupted");
  EXPECT_EQ(rows[13], "  Exit Errorlevel 2");
  EXPECT_EQ(tree(dir.path()), before);
}

INSTANTIATE_TEST_SUITE_P(Runs, HeldOff,
                         ::testing::Values(kImport, kExport, std::vector<std::string>{"/LM"}));

}  // namespace
}  // namespace vostrel::testing::robust
