// Crash consistency: the program killed (SIGKILL) in the middle of an import
// or an export, then run again to its end. What the two runs leave is
// compared with a run that was never killed: messages lost, stored twice or
// damaged, a base whose walk breaks, an index that does not name the
// headers, partial message files. Two sweeps: the built program killed after
// seeded random delays while it moves a few hundred messages, and a run in a
// child of this process killed just before each of its host calls in turn.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "host/files.h"
#include "host/testing/forwarding_files.h"
#include "tests/robust_fixture.h"
#include "tests/support/test_support.h"

namespace vostrel::testing::robust {
namespace {

enum class Mode { kImport, kExport };

const std::vector<std::string>& run_args(Mode run) {
  static const std::vector<std::string> import{"/G:crash.cfg", "/I"};
  static const std::vector<std::string> export_{"/G:crash.cfg", "/E"};
  return run == Mode::kImport ? import : export_;
}

std::string subject_name(int i) { return "MSG " + std::to_string(i); }

// The import: 1.msg, which the marker says an earlier run took in, then n
// new message files with bodies of seeded length, and an empty base whose
// index holds 1024 entries. A rerun that takes 1.msg in again has lost its
// marker: its copy counts as damaged.
void make_import(const std::string& root, int n, bool v15) {
  import_area(root, "crash.cfg",
              fido_message("Author 0", "All", subject_name(0), "taken in before\r"));
  std::mt19937 random(static_cast<unsigned>(n));
  for (int i = 1; i <= n; ++i) {
    std::string body;
    const int lines = 1 + static_cast<int>(random() % 40);
    for (int l = 0; l < lines; ++l) body += "line " + std::to_string(l) + " of message " + std::to_string(i) + "\r";
    write_file(root + "/in/" + std::to_string(i + 1) + ".msg",
               fido_message("Author " + std::to_string(i), "All", subject_name(i), body));
  }
  write_base(root + "/base/M", build_base({}));
  // A board of version 15 keeps its .IDX beside the .NDX.
  if (v15) write_file(root + "/base/M.IDX", expected_idx(read_file(root + "/base/M")));
}

// The export: a base of n messages, every seventh without the echo flag, and
// an empty FidoNet directory.
void make_export(const std::string& root, int n, bool v15) {
  numbered_export(root, "crash.cfg", n);
  // A board of version 15 that keeps no .NDX.
  if (v15) {
    write_file(root + "/base/M.IDX", expected_idx(read_file(root + "/base/M")));
    std::remove((root + "/base/M.NDX").c_str());
  }
}

void make_fixture(Mode run, const std::string& root, int n, bool v15 = false) {
  if (run == Mode::kImport) {
    make_import(root, n, v15);
  } else {
    make_export(root, n, v15);
  }
}

std::string trimmed(std::string s) {
  s = s.substr(0, s.find('\0'));
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}

// What a pair of runs (killed, then run again) left, against a clean run.
struct Figures {
  int trials = 0;
  int killed = 0;             // the kill came before the run ended
  int broken_after_kill = 0;  // the base walk breaks right after the kill
  int broken_after_rerun = 0;
  int lost = 0;       // messages with no whole copy after the rerun
  int duplicates = 0; // extra whole copies
  int damaged = 0;    // stored or written copies that differ from the clean run's
  int index_wrong = 0;  // bases whose index does not name every header
  int idx_wrong = 0;    // bases whose .IDX disagrees with them
  int numbers_ahead = 0;  // bases whose high number exceeds their messages
  int partial_files = 0;  // export: message files that are not whole
  int flags_left = 0;     // export: flagged messages still "E" after the rerun
  int stale_markers = 0;  // export: LASTMSG.PCB not counting the directory after the rerun
  int rerun_not_normal = 0;  // rerun exit code not 0, 1 or 3
  int imported_first = 0;    // export: the rerun left the area to an import first

  void add(const Figures& f) {
    trials += f.trials;
    killed += f.killed;
    broken_after_kill += f.broken_after_kill;
    broken_after_rerun += f.broken_after_rerun;
    lost += f.lost;
    duplicates += f.duplicates;
    damaged += f.damaged;
    index_wrong += f.index_wrong;
    idx_wrong += f.idx_wrong;
    numbers_ahead += f.numbers_ahead;
    partial_files += f.partial_files;
    flags_left += f.flags_left;
    stale_markers += f.stale_markers;
    rerun_not_normal += f.rerun_not_normal;
    imported_first += f.imported_first;
  }
  std::string text() const {
    char b[512];
    std::snprintf(b, sizeof b,
                  "%d trials, %d killed mid-run; base walk broken after the kill %d, after the "
                  "rerun %d; lost %d, duplicates %d, damaged %d, partial files %d, flags left %d, "
                  "stale markers %d, index wrong %d, .IDX wrong %d, high number ahead %d, "
                  "abnormal reruns %d, reruns after an import %d",
                  trials, killed, broken_after_kill, broken_after_rerun, lost, duplicates, damaged,
                  partial_files, flags_left, stale_markers, index_wrong, idx_wrong, numbers_ahead,
                  rerun_not_normal, imported_first);
    return b;
  }
};

// The clean run's copy of every message, by subject: the stored header
// (without its number) and body for the import, the file for the export.
std::map<std::string, std::string> copies(Mode run, const std::string& root) {
  std::map<std::string, std::string> out;
  if (run == Mode::kImport) {
    const Walk w = walk_base(read_file(root + "/base/M"));
    for (size_t i = 0; i < w.heads.size(); ++i) {
      out[trimmed(w.heads[i].substr(83, 25))] = head_without_number(w.heads[i]) + w.bodies[i];
    }
  } else {
    for (const auto& [n, bytes] : msg_files(root + "/out")) out[trimmed(bytes.substr(72, 72))] = bytes;
  }
  return out;
}

// Losses and duplicates: how often each message of the clean run was found
// whole after the rerun.
void count_copies(const std::map<std::string, std::string>& clean, std::map<std::string, int>& seen,
                  Figures& f) {
  for (const auto& entry : clean) {
    const int copies = seen[entry.first];
    if (copies == 0) ++f.lost;
    if (copies > 1) f.duplicates += copies - 1;
  }
}

void judge_import(const std::string& root, const std::map<std::string, std::string>& clean, Figures& f) {
  const std::string base = read_file(root + "/base/M");
  const Walk w = walk_base(base);
  if (!w.whole) ++f.broken_after_rerun;
  std::map<std::string, int> seen;
  for (size_t i = 0; i < w.heads.size(); ++i) {
    const std::string subject = trimmed(w.heads[i].substr(83, 25));
    auto it = clean.find(subject);
    if (it == clean.end() || it->second != head_without_number(w.heads[i]) + w.bodies[i]) {
      ++f.damaged;
    } else {
      ++seen[subject];
    }
  }
  count_copies(clean, seen, f);
  if (!index_names_walked(base, w, read_file(root + "/base/M.NDX"))) ++f.index_wrong;
  if (exists(root + "/base/M.IDX") && read_file(root + "/base/M.IDX") != expected_idx(base)) ++f.idx_wrong;
  if (mbf_at(base, 0) > static_cast<double>(w.heads.size())) ++f.numbers_ahead;
}

void judge_export(const std::string& root, const std::map<std::string, std::string>& clean, Figures& f) {
  std::map<std::string, int> seen;
  const auto files = msg_files(root + "/out");
  if (marker_value(root + "/out/LASTMSG.PCB") != static_cast<int>(files.size())) ++f.stale_markers;
  for (const auto& [n, bytes] : files) {
    const std::string subject = bytes.size() >= 144 ? trimmed(bytes.substr(72, 72)) : "";
    auto it = clean.find(subject);
    if (it == clean.end() || it->second != bytes) {
      ++f.partial_files;
    } else {
      ++seen[subject];
    }
  }
  count_copies(clean, seen, f);
  const std::string base = read_file(root + "/base/M");
  const Walk w = walk_base(base);
  if (!w.whole) ++f.broken_after_rerun;
  for (const std::string& head : w.heads) {
    if (head[121] == 'E') ++f.flags_left;
  }
  if (exists(root + "/base/M.IDX") && read_file(root + "/base/M.IDX") != expected_idx(base)) ++f.idx_wrong;
}

void judge(Mode run, const std::string& root, const std::map<std::string, std::string>& clean,
           Figures& f) {
  if (run == Mode::kImport) {
    judge_import(root, clean, f);
  } else {
    judge_export(root, clean, f);
  }
}

bool walk_breaks(const std::string& root) { return !walk_base(read_file(root + "/base/M")).whole; }

// ---------------------------------------------------------------------------
// The built program, killed after seeded random delays

int wait_for(pid_t pid, bool& signalled) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  signalled = WIFSIGNALED(status);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

constexpr int kMessages = 300;
constexpr int kTrials = 20;

class RandomKills : public ::testing::TestWithParam<Mode> {};

TEST_P(RandomKills, RerunAfterAKillLosesNothing) {
  const Mode run = GetParam();
  // The clean run and its length, the bound of the delays.
  TempDir clean_dir;
  make_fixture(run, clean_dir.path(), kMessages);
  const auto started = std::chrono::steady_clock::now();
  const BoundedRun clean = run_bounded(run_args(run), clean_dir.path());
  const auto took = std::chrono::steady_clock::now() - started;
  ASSERT_EQ(clean.exit_code, 1) << clean.out;
  const auto clean_copies = copies(run, clean_dir.path());
  ASSERT_EQ(clean_copies.size(), static_cast<size_t>(run == Mode::kImport ? kMessages : kMessages - kMessages / 7));
  const long long span_us =
      std::max<long long>(1000, std::chrono::duration_cast<std::chrono::microseconds>(took).count());

  std::mt19937 random(20261222u + static_cast<unsigned>(run));
  Figures f;
  for (int t = 0; t < kTrials; ++t) {
    TempDir dir;
    make_fixture(run, dir.path(), kMessages);
    const long long delay_us = static_cast<long long>(random() % static_cast<unsigned>(span_us));
    const pid_t pid = start_program(run_args(run), dir.path());
    ASSERT_GT(pid, 0);
    timespec ts{static_cast<time_t>(delay_us / 1000000), static_cast<long>(delay_us % 1000000) * 1000};
    nanosleep(&ts, nullptr);
    kill(pid, SIGKILL);
    bool signalled = false;
    wait_for(pid, signalled);
    ++f.trials;
    if (signalled) ++f.killed;
    if (walk_breaks(dir.path())) ++f.broken_after_kill;
    BoundedRun again = run_bounded(run_args(run), dir.path());
    ASSERT_FALSE(again.killed);
    ASSERT_EQ(again.signal, 0);
    if (run == Mode::kExport && again.exit_code == 2) {
      // Killed between a new file and its count in the marker: the file
      // waits for import, so the export leaves the area to the import first.
      run_bounded(run_args(Mode::kImport), dir.path());
      again = run_bounded(run_args(run), dir.path());
      ++f.imported_first;
    }
    if (again.exit_code != 0 && again.exit_code != 1 && again.exit_code != 3) ++f.rerun_not_normal;
    judge(run, dir.path(), clean_copies, f);
  }
  const std::string name = run == Mode::kImport ? "import" : "export";
  std::printf("crash test, %s of %d messages killed at random (clean run %lld us): %s\n",
              name.c_str(), kMessages, span_us, f.text().c_str());
  RecordProperty("killed_mid_run", f.killed);
  RecordProperty("lost", f.lost);
  RecordProperty("duplicates", f.duplicates);
  EXPECT_EQ(f.rerun_not_normal, 0);
  // The rerun recognises what the killed run stored or wrote past its
  // marker.
  EXPECT_EQ(f.duplicates, 0);
  EXPECT_EQ(f.partial_files, 0);
  EXPECT_EQ(f.numbers_ahead, 0);
  EXPECT_EQ(f.lost, 0);
  EXPECT_EQ(f.damaged, 0);
  EXPECT_EQ(f.broken_after_rerun, 0);
}

INSTANTIATE_TEST_SUITE_P(Program, RandomKills, ::testing::Values(Mode::kImport, Mode::kExport),
                         [](const ::testing::TestParamInfo<Mode>& info) {
                           return std::string(info.param == Mode::kImport ? "Import" : "Export");
                         });

// ---------------------------------------------------------------------------
// A run in a child of this process, killed before its n-th host call

// Passes every call on; the n-th (of all kinds together) kills the process.
class KillAt : public host::ForwardingFiles {
 public:
  // With midway, only a write of more than a byte is the n-th call's kill,
  // and it comes after the first half of the bytes is written, as when the
  // kernel stops a long write at a page.
  KillAt(host::Files& real, int n, bool midway = false) : ForwardingFiles(real), n_(n), midway_(midway) {}
  int calls() const { return count_; }

  host::Io write(int handle, const uint8_t* data, size_t n) override {
    if (midway_ && count_ + 1 == n_ && n > 1) {
      target().write(handle, data, n / 2);
      kill(getpid(), SIGKILL);
    }
    return ForwardingFiles::write(handle, data, n);
  }

 protected:
  uint16_t fault(const host::CallSeen&) override {
    if (++count_ == n_ && !midway_) kill(getpid(), SIGKILL);
    return 0;
  }

 private:
  int n_;
  bool midway_;
  int count_ = 0;
};

// Runs the program in a child killed before its n-th call; true when the
// kill came (the run had that many calls).
bool run_killed_at(Mode run, const std::string& root, int n, bool midway) {
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    const int null_fd = open("/dev/null", O_RDWR);
    if (null_fd >= 0) dup2(null_fd, 1);
    KillAt killer(host::posix_files(), n, midway);
    host::UseFiles use(killer);
    const int code = run_in_process(run_args(run), root);
    _exit(code);
  }
  bool signalled = false;
  wait_for(pid, signalled);
  return signalled;
}

constexpr int kFewMessages = 6;

int calls_of_clean_run(Mode run, bool v15, std::map<std::string, std::string>& clean_copies) {
  TempDir dir;
  make_fixture(run, dir.path(), kFewMessages, v15);
  KillAt counter(host::posix_files(), 0);
  {
    host::UseFiles use(counter);
    run_in_process(run_args(run), dir.path());
  }
  clean_copies = copies(run, dir.path());
  return counter.calls();
}

// Every call in turn (with midway, every write of more than a byte).
Figures kill_sweep(Mode run, bool midway, bool v15) {
  std::map<std::string, std::string> clean_copies;
  const int calls = calls_of_clean_run(run, v15, clean_copies);
  Figures f;
  for (int n = 1; n <= calls; ++n) {
    TempDir dir;
    make_fixture(run, dir.path(), kFewMessages, v15);
    const bool killed = run_killed_at(run, dir.path(), n, midway);
    if (midway && !killed) continue;  // the n-th call was no long write
    ++f.trials;
    if (killed) ++f.killed;
    if (walk_breaks(dir.path())) ++f.broken_after_kill;
    int again = run_in_process(run_args(run), dir.path());
    if (run == Mode::kExport && again == 2) {
      run_in_process(run_args(Mode::kImport), dir.path());
      again = run_in_process(run_args(run), dir.path());
      ++f.imported_first;
    }
    if (again != 0 && again != 1 && again != 3) ++f.rerun_not_normal;
    judge(run, dir.path(), clean_copies, f);
  }
  return f;
}

// 0 lost, 0 damaged, no duplicate after a kill (the rerun recognises its
// own work).
void expect_exactly_once(const Figures& f, Mode run) {
  ::testing::Test::RecordProperty("duplicates", f.duplicates);
  EXPECT_EQ(f.killed, f.trials);
  EXPECT_GT(f.trials, 0);
  EXPECT_EQ(f.lost, 0);
  EXPECT_EQ(f.damaged, 0);
  EXPECT_EQ(f.duplicates, 0);
  EXPECT_EQ(f.broken_after_rerun, 0);
  EXPECT_EQ(f.rerun_not_normal, 0);
  EXPECT_EQ(f.index_wrong, 0);
  EXPECT_EQ(f.idx_wrong, 0);
  EXPECT_EQ(f.numbers_ahead, 0);
  if (run == Mode::kExport) {
    EXPECT_EQ(f.partial_files, 0);
    EXPECT_EQ(f.flags_left, 0);
    EXPECT_EQ(f.stale_markers, 0);
  }
}

struct Sweep {
  const char* name;
  Mode run;
  bool midway;
  bool v15 = false;  // the base has a .IDX (the export's none .NDX)
};

void PrintTo(const Sweep& s, std::ostream* os) { *os << s.name; }

class CrashPoints : public ::testing::TestWithParam<Sweep> {};

TEST_P(CrashPoints, KilledAtEachCallLosesNothing) {
  const Sweep& s = GetParam();
  const Figures f = kill_sweep(s.run, s.midway, s.v15);
  std::printf("crash test, %s of %d messages%s killed %s: %s\n",
              s.run == Mode::kImport ? "import" : "export", kFewMessages,
              s.v15 ? " (base with a .IDX)" : "",
              s.midway ? "in the middle of each long write" : "before each of its host calls",
              f.text().c_str());
  expect_exactly_once(f, s.run);
}

INSTANTIATE_TEST_SUITE_P(Runs, CrashPoints,
                         ::testing::Values(Sweep{"ImportBeforeEachCall", Mode::kImport, false},
                                           Sweep{"ExportBeforeEachCall", Mode::kExport, false},
                                           Sweep{"ImportInEachLongWrite", Mode::kImport, true},
                                           Sweep{"ExportInEachLongWrite", Mode::kExport, true},
                                           Sweep{"ImportWithIdxBeforeEachCall", Mode::kImport, false, true},
                                           Sweep{"ImportWithIdxInEachLongWrite", Mode::kImport, true, true},
                                           Sweep{"ExportWithIdxBeforeEachCall", Mode::kExport, false, true}),
                         [](const ::testing::TestParamInfo<Sweep>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace vostrel::testing::robust
