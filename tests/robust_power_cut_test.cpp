// Power cuts: an import and an export run in this process under a recorder
// of every update they make (tests/support/update_recorder.h); the disk
// states a cut may leave are built from the log (tests/support/power_cut.h);
// on each state, in a fresh directory, the next night's runs of the built
// program (/I, then /E, as the nightly job runs them); then the count of
// messages lost, doubled and damaged, and of states where the night's exit
// codes said nothing while mail was lost, waits or is damaged.
//
// The counts are printed, and must be 0 for both runs. The instrument is
// checked too: the recorder's log, applied whole, gives what the run left;
// the night after everything reached the disk, or after nothing did, finds
// nothing wrong; a log of the same run with every update synced at once
// loses nothing, and one whose marker alone is synced loses mail, silently.
//
// VOSTREL_POWER_CUT_STATES sets the number of states of each run (default
// 300).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "host/files.h"
#include "host/testing/seams.h"
#include "tests/robust_fixture.h"
#include "tests/support/power_cut.h"
#include "tests/support/test_support.h"
#include "tests/support/update_recorder.h"

namespace vostrel::testing::robust {
namespace {

using power_cut::Disk;
using power_cut::Log;
using power_cut::Update;

enum class Mode { kImport, kExport };

const char* mode_name(Mode m) { return m == Mode::kImport ? "import" : "export"; }

std::string subject_name(int i) { return "MSG " + std::to_string(i); }

std::string trimmed(std::string s) {
  s = s.substr(0, s.find('\0'));
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}

// A body whose converted text is over 32,512 bytes: stored in two parts.
std::string long_body(int i) {
  std::string body;
  for (int l = 0; l < 520; ++l) {
    body += fill("line " + std::to_string(l) + " of the long message " + std::to_string(i), 70, '.') + "\r";
  }
  return body;
}

// The import: in/1.msg, which the marker says an earlier run took in, then
// n new message files (the one in the middle long), and an empty base whose
// index holds 1024 entries.
void make_import(const std::string& root, int n) {
  import_area(root, "power.cfg", fido_message("Author 0", "All", subject_name(0), "taken in before\r"));
  for (int i = 1; i <= n; ++i) {
    std::string body = "text of message " + std::to_string(i) + "\r";
    if (i == n / 2) body = long_body(i);
    for (int l = 0; l < i % 4; ++l) body += "more of " + std::to_string(i) + "\r";
    write_file(root + "/in/" + std::to_string(i + 1) + ".msg",
               fido_message("Author " + std::to_string(i), "All", subject_name(i), body));
  }
  write_base(root + "/base/M", build_base({}));
}

// The export: a base of n messages, every seventh without the echo flag, and
// an empty FidoNet directory.
void make_export(const std::string& root, int n) { numbered_export(root, "power.cfg", n); }

const std::vector<std::string> kImportArgs{"/G:power.cfg", "/I"};
const std::vector<std::string> kExportArgs{"/G:power.cfg", "/E"};

// ---------------------------------------------------------------------------
// The run recorded, and what it must leave

struct Recorded {
  Mode mode;
  int messages = 0;
  Disk before;
  Disk after;
  Log log;
  int exit_code = -1;
  // What a whole run stores or writes, from the run that was recorded: the
  // import's stored copies (header without its number, and body) with their
  // subjects, the export's files' bytes with theirs.
  std::map<std::string, std::string> copies;
  // The import's copies per subject (a long message has two).
  std::map<std::string, int> parts;
};

Recorded record(Mode mode, int n) {
  Recorded r;
  r.mode = mode;
  r.messages = n;
  TempDir dir;
  if (mode == Mode::kImport) {
    make_import(dir.path(), n);
  } else {
    make_export(dir.path(), n);
  }
  r.before = power_cut::read_disk(dir.path());
  power_cut::UpdateRecorder recorder(host::posix_files(), dir.path());
  {
    host::UseFiles use(recorder);
    r.exit_code = run_in_process(mode == Mode::kImport ? kImportArgs : kExportArgs, dir.path());
  }
  r.log = recorder.log();
  r.after = power_cut::read_disk(dir.path());
  if (mode == Mode::kImport) {
    const Walk w = walk_base(read_file(dir / "base/M"));
    for (size_t i = 0; i < w.heads.size(); ++i) {
      const std::string subject = trimmed(w.heads[i].substr(83, 25));
      r.copies[head_without_number(w.heads[i]) + w.bodies[i]] = subject;
      ++r.parts[subject];
    }
  } else {
    for (const auto& [k, bytes] : msg_files(dir / "out")) r.copies[bytes] = trimmed(bytes.substr(72, 72));
  }
  return r;
}

// ---------------------------------------------------------------------------
// The next night on a state, and what it left

struct Counts {
  int states = 0;
  int lost = 0;     // messages neither stored nor waiting (import), neither sent nor flagged (export)
  int doubled = 0;  // extra copies: stored or sent twice, or sent and stored back in its own base
  int damaged = 0;  // bases, indexes, message files and markers that are wrong
  std::map<std::string, int> damage;  // the damaged things by kind
  int waiting = 0;  // messages still waiting after the night
  int silent = 0;   // states with something lost, waiting or damaged and no run of the night saying so
  int ahead = 0;    // states whose base, as the cut left it, counts more messages than it holds whole
  int states_lost = 0, states_doubled = 0, states_damaged = 0;
  int worst_lost = 0;
  std::string worst;  // how the state with the most lost was made, and its night's exit codes

  void add(const Counts& s, const std::string& how, const std::string& codes) {
    ++states;
    lost += s.lost;
    doubled += s.doubled;
    damaged += s.damaged;
    for (const auto& [kind, n] : s.damage) damage[kind] += n;
    waiting += s.waiting;
    silent += s.silent;
    ahead += s.ahead;
    states_lost += s.lost > 0;
    states_doubled += s.doubled > 0;
    states_damaged += s.damaged > 0;
    if (s.lost > worst_lost) {
      worst_lost = s.lost;
      worst = how + "; night " + codes;
    }
  }
  // One damaged thing of a kind.
  void damaged_one(const char* kind) {
    ++damaged;
    ++damage[kind];
  }
  std::string text() const {
    std::string kinds;
    for (const auto& [kind, n] : damage) kinds += (kinds.empty() ? " (" : ", ") + kind + " " + std::to_string(n);
    if (!kinds.empty()) kinds += ")";
    char b[1024];
    std::snprintf(b, sizeof b,
                  "%d states: lost %d (in %d states), doubled %d (in %d), damaged %d%s (in %d), "
                  "waiting %d, silent %d; base numbers ahead as cut in %d; worst: %d lost (%s)",
                  states, lost, states_lost, doubled, states_doubled, damaged, kinds.c_str(), states_damaged,
                  waiting, silent, ahead, worst_lost, worst.c_str());
    return b;
  }
};

// A base is whole: walked to its end, its index naming each header, its high
// number counting its messages. What is not is counted in c.
void judge_base(const std::string& root, Counts& c) {
  const std::string base = read_file(root + "/base/M");
  const Walk w = walk_base(base);
  if (!w.whole) c.damaged_one("walk");
  if (!index_names_walked(base, w, read_file(root + "/base/M.NDX"))) c.damaged_one("index");
  if (mbf_at(base, 0) != static_cast<double>(w.heads.size())) c.damaged_one("numbers");
}

Counts judge_import(const Recorded& r, const std::string& root) {
  Counts c;
  const Walk w = walk_base(read_file(root + "/base/M"));
  judge_base(root, c);
  std::map<std::string, int> found;
  std::map<std::string, int> stored;  // whole copies per subject
  for (size_t i = 0; i < w.heads.size(); ++i) {
    const std::string copy = head_without_number(w.heads[i]) + w.bodies[i];
    const auto it = r.copies.find(copy);
    if (it != r.copies.end()) {
      ++found[copy];
    } else if (trimmed(w.heads[i].substr(83, 25)) == subject_name(0)) {
      ++c.doubled;  // the file the marker counted before, taken in again
    } else {
      c.damaged_one("copy");  // not what the run stores
    }
  }
  for (const auto& [copy, subject] : r.copies) {
    const int n = found[copy];
    if (n > 1) c.doubled += n - 1;
    if (n > 0) ++stored[subject];
  }
  const int marker = marker_value(root + "/in/LASTMSG.PCB");
  for (int i = 1; i <= r.messages; ++i) {
    const std::string subject = subject_name(i);
    if (stored[subject] == r.parts.at(subject)) continue;
    if (i + 1 > marker) {
      ++c.waiting;
    } else {
      ++c.lost;
    }
  }
  if (marker != r.messages + 1) c.damaged_one("marker");
  // The message files are only read: each is as it was.
  for (int i = 1; i <= r.messages + 1; ++i) {
    const std::string name = "in/" + std::to_string(i) + ".msg";
    if (!exists(root + "/" + name) || read_file(root + "/" + name) != r.before.files.at(name)) {
      c.damaged_one("message file");
    }
  }
  return c;
}

Counts judge_export(const Recorded& r, const std::string& root) {
  Counts c;
  std::map<std::string, int> sent;
  const auto files = msg_files(root + "/out");
  for (const auto& [k, bytes] : files) {
    const auto it = r.copies.find(bytes);
    if (it == r.copies.end()) {
      c.damaged_one("message file");  // empty or cut, left for the tosser
    } else {
      ++sent[it->second];
    }
  }
  if (marker_value(root + "/out/LASTMSG.PCB") != static_cast<int>(files.size())) c.damaged_one("marker");
  judge_base(root, c);
  const Walk w = walk_base(read_file(root + "/base/M"));
  std::map<std::string, int> in_base;
  std::set<std::string> flagged;
  for (const std::string& head : w.heads) {
    const std::string subject = trimmed(head.substr(83, 25));
    ++in_base[subject];
    if (head[121] == 'E') flagged.insert(subject);
  }
  for (const auto& [bytes, subject] : r.copies) {
    const int n = sent[subject];
    if (n > 1) c.doubled += n - 1;
    if (in_base[subject] > 1) c.doubled += in_base[subject] - 1;  // stored back in its own base
    if (n > 0 && flagged.count(subject) != 0) ++c.doubled;        // to be sent once more
    if (n == 0 && flagged.count(subject) != 0) ++c.waiting;
    if (n == 0 && flagged.count(subject) == 0) ++c.lost;
  }
  return c;
}

// The base's high number, on a disk as a cut left it, counts more messages
// than the file holds whole: the disk claims more than it holds.
bool numbers_ahead(const Disk& state) {
  const auto it = state.files.find("base/M");
  if (it == state.files.end()) return false;
  return mbf_at(it->second, 0) > static_cast<double>(walk_base(it->second).heads.size());
}

// The night's runs on a state; the state's counts, its exit codes in codes.
Counts next_night(const Recorded& r, const Disk& state, std::string& codes) {
  const bool ahead = numbers_ahead(state);
  TempDir dir;
  power_cut::write_disk(state, dir.path());
  bool said = false;
  codes.clear();
  for (const auto* args : {&kImportArgs, &kExportArgs}) {
    const BoundedRun run = run_bounded(*args, dir.path(), 60);
    codes += (codes.empty() ? "" : ",") +
             (run.signal != 0 ? "signal " + std::to_string(run.signal) : std::to_string(run.exit_code));
    if (run.signal != 0 || (run.exit_code != 0 && run.exit_code != 1 && run.exit_code != 3)) said = true;
  }
  Counts c = r.mode == Mode::kImport ? judge_import(r, dir.path()) : judge_export(r, dir.path());
  if (!said && c.lost + c.waiting + c.damaged > 0) c.silent = 1;
  c.ahead = ahead ? 1 : 0;
  return c;
}

Counts count_states(const Recorded& r, const Log& log, size_t states, uint32_t seed) {
  Counts total;
  for (const power_cut::State& s : power_cut::power_cut_states(r.before, log, states, seed)) {
    std::string codes;
    const Counts c = next_night(r, s.disk, codes);
    total.add(c, s.how, codes);
  }
  return total;
}

size_t states_asked() {
  const char* env = std::getenv("VOSTREL_POWER_CUT_STATES");
  const long n = env != nullptr ? std::atol(env) : 0;
  return n > 0 ? static_cast<size_t>(n) : 300;
}

// ---------------------------------------------------------------------------
// Logs made from a recorded one

// The file the log knows by path (its path before the run, or a new entry).
int file_named(const Log& log, const std::string& path) {
  for (size_t f = 0; f < log.files.size(); ++f) {
    if (log.files[f] == path) return static_cast<int>(f);
  }
  for (const Update& u : log.updates) {
    if ((u.kind == Update::kLink || u.kind == Update::kRename) && u.path == path) return u.file;
  }
  return -1;
}

// The log with a sync right after every update that the rule picks: a sync
// of the file after its write or length change, of the directories after an
// entry's change.
template <typename Pick>
Log with_syncs(const Log& log, Pick pick) {
  Log out{log.files, {}};
  for (const Update& u : log.updates) {
    out.updates.push_back(u);
    if (!pick(u)) continue;
    if (u.kind == Update::kWrite || u.kind == Update::kLength) {
      out.updates.push_back(Update{Update::kSync, u.file, 0, "", "", ""});
    } else if (u.kind != Update::kSync && u.kind != Update::kSyncDirectory) {
      out.updates.push_back(Update{Update::kSyncDirectory, -1, 0, "", power_cut::directory_of(u.path), ""});
      if (u.kind == Update::kRename && power_cut::directory_of(u.from) != power_cut::directory_of(u.path)) {
        out.updates.push_back(Update{Update::kSyncDirectory, -1, 0, "", power_cut::directory_of(u.from), ""});
      }
    }
  }
  return out;
}

// Whether an update is a sync of a file or of a directory.
bool is_sync(const Update& u) { return u.kind == Update::kSync || u.kind == Update::kSyncDirectory; }

// Every message once, whatever state a cut left: nothing lost, doubled,
// damaged or left waiting, no base counting more than it holds, no night
// ending 0 over a loss.
void expect_exactly_once(const Counts& c) {
  EXPECT_EQ(c.lost, 0);
  EXPECT_EQ(c.doubled, 0);
  EXPECT_EQ(c.damaged, 0);
  EXPECT_EQ(c.waiting, 0);
  EXPECT_EQ(c.silent, 0);
  EXPECT_EQ(c.ahead, 0);
}

// ---------------------------------------------------------------------------
// The runs

struct Case {
  const char* name;
  Mode mode;
  int messages;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class PowerCut : public ::testing::TestWithParam<Case> {};

// The run as built: its real counts printed and checked (nothing lost,
// doubled, damaged or left waiting, in any state); the instrument too: the
// log is complete, and the extremes that leave a run's disk as it was
// before or after the run lose, double and damage nothing.
TEST_P(PowerCut, CountsWhatTheNextNightFinds) {
  const Case& k = GetParam();
  const Recorded r = record(k.mode, k.messages);
  ASSERT_EQ(r.exit_code, 1);
  ASSERT_EQ(power_cut::apply_all(r.before, r.log), r.after) << "the log leaves what the run left";
  ASSERT_EQ(r.copies.size(), static_cast<size_t>(k.mode == Mode::kImport ? k.messages + 1 : k.messages - k.messages / 7));
  for (const Disk* extreme : {&r.after, &r.before}) {
    std::string codes;
    const Counts c = next_night(r, *extreme, codes);
    EXPECT_EQ(c.lost + c.doubled + c.damaged + c.waiting, 0)
        << (extreme == &r.after ? "after" : "before") << " the run; night " << codes;
  }
  const Counts total = count_states(r, r.log, states_asked(), 20270102u + static_cast<unsigned>(k.mode));
  const auto syncs = std::count_if(r.log.updates.begin(), r.log.updates.end(), is_sync);
  std::printf("power cut, %s of %d messages (%zu updates, %td of them syncs): %s\n",
              mode_name(k.mode), k.messages, r.log.updates.size(), syncs, total.text().c_str());
  RecordProperty("lost", total.lost);
  RecordProperty("doubled", total.doubled);
  RecordProperty("damaged", total.damaged);
  RecordProperty("silent", total.silent);
  EXPECT_GE(total.states, static_cast<int>(std::min<size_t>(states_asked(), 50)));
  // Whatever state the cut leaves, the next night finds every message once.
  expect_exactly_once(total);
}

INSTANTIATE_TEST_SUITE_P(Runs, PowerCut,
                         ::testing::Values(Case{"Import", Mode::kImport, 20},
                                           Case{"Export", Mode::kExport, 23}),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           return std::string(info.param.name);
                         });

// The import's log with its own syncs taken out.
Log without_syncs(const Log& log) {
  Log out{log.files, {}};
  for (const Update& u : log.updates) {
    if (!is_sync(u)) out.updates.push_back(u);
  }
  return out;
}

// The same import with its syncs taken out and others put into its log:
// every update synced as it is made leaves what a kill leaves, and the next
// night loses, doubles and damages nothing; the marker synced and nothing
// else loses messages, and the next night's exit codes say nothing.
TEST(PowerCutInstrument, FindsTheLossOfAMarkerSyncedBeforeItsBase) {
  const Recorded r = record(Mode::kImport, 5);
  ASSERT_EQ(r.exit_code, 1);
  const int marker = file_named(r.log, "in/LASTMSG.PCB");
  ASSERT_GE(marker, 0);
  const Log unsynced = without_syncs(r.log);
  const Log in_order = with_syncs(unsynced, [](const Update&) { return true; });
  const Log marker_first = with_syncs(unsynced, [marker](const Update& u) { return u.file == marker; });
  const Counts ordered = count_states(r, in_order, 60, 5);
  const Counts early = count_states(r, marker_first, 60, 5);
  std::printf("power cut, import of 5 messages, every update synced at once: %s\n", ordered.text().c_str());
  std::printf("power cut, import of 5 messages, the marker alone synced: %s\n", early.text().c_str());
  expect_exactly_once(ordered);
  EXPECT_GT(early.lost, 0);
  EXPECT_GT(early.silent, 0);
}

}  // namespace
}  // namespace vostrel::testing::robust
