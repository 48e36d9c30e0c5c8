// Fault sweep: an import and an export of a small fixture run in this process
// once for every k up to the number of host calls of one kind that the clean
// run makes, with the k-th such call failing (ENOSPC, EIO, EACCES) or the
// k-th write coming up short. After each run the files must be in a state the
// next run can go on from without losing a message, and a rerun without the
// fault must then complete.
#include <gtest/gtest.h>

#include <cerrno>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "host/dos_error.h"
#include "host/files.h"
#include "host/screen.h"
#include "host/testing/faulty_files.h"
#include "tests/call_trace.h"
#include "tests/robust_fixture.h"
#include "tests/support/test_support.h"

namespace vostrel::testing::robust {
namespace {

using host::Call;
using Tree = std::map<std::string, std::string>;

// ---------------------------------------------------------------------------
// Fixtures

// A body whose converted text is over 32,512 bytes: it is stored in two parts.
std::string long_body() {
  std::string body;
  for (int i = 0; i < 600; ++i) {
    char line[80];
    std::snprintf(line, sizeof line, "line %03d of a long message, filled out to seventy characters.....", i);
    body += fill(line, 70, '.') + "\r";
  }
  return body;
}

// Two areas: Alpha has a marker of 1 and four message files (2 to 4 are new,
// 3 is long) and a base holding two messages; Beta has no marker, two files
// and an empty base with a .IDX. Both .NDX indexes hold 1024 entries.
void make_import_fixture(const std::string& root) {
  make_dir(root + "/a");
  make_dir(root + "/b");
  make_dir(root + "/bases");
  write_file(root + "/robust.cfg",
             "1:2/3\r\nvostrel.log\r\nAlpha\r\na/\r\nbases/A\r\nBeta\r\nb/\r\nbases/B\r\n");
  write_file(root + "/a/LASTMSG.PCB", std::string("\x01\x00", 2));
  write_file(root + "/a/1.msg", fido_message("Old Author", "All", "One", "Already imported\r"));
  write_file(root + "/a/2.msg",
             fido_message("Ann Author", "Bob Reader", "Two",
                          "\x01MSGID: 1:2/4 1\rHello from two\r--- Ed\r * Origin: Far (1:2/4)\r"
                          "SEEN-BY: 2/4\r"));
  write_file(root + "/a/3.msg", fido_message("Cid Long", "All", "Three", long_body()));
  write_file(root + "/a/4.msg", fido_message("Dee", "Eve", "Four", "Short four\r"));
  write_file(root + "/b/1.msg", fido_message("Fay", "All", "B one", "Beta one\r"));
  write_file(root + "/b/2.msg", fido_message("Gus", "All", "B two", "Beta two\r\nwith LF\r"));
  Base a = build_base({Stored{' ', ' ', "OLD ONE", "old text\xE3"},
                       Stored{' ', ' ', "OLD TWO", fill("old two ", 200, 'x') + "\xE3"}});
  write_file(root + "/bases/A", a.messages);
  write_file(root + "/bases/A.NDX", a.index);
  // Beta is a board of version 15: its .IDX beside the .NDX.
  Base b = build_base({});
  write_file(root + "/bases/B", b.messages);
  write_file(root + "/bases/B.NDX", b.index);
  write_file(root + "/bases/B.IDX", expected_idx(b.messages));
}

// Two areas: Xray's base holds four messages, three flagged "E" (one with an
// empty body), its directory three old files and an ORIGIN file; Yank's base
// holds two flagged messages, its directory is empty.
void make_export_fixture(const std::string& root) {
  make_dir(root + "/x");
  make_dir(root + "/y");
  make_dir(root + "/bases");
  write_file(root + "/robust.cfg",
             "1:2/3\r\nvostrel.log\r\nXray\r\nx/\r\nbases/X\r\nYank\r\ny/\r\nbases/Y\r\n");
  for (int i = 1; i <= 3; ++i) {
    write_file(root + "/x/" + std::to_string(i) + ".msg",
               fido_message("Old", "All", "Old " + std::to_string(i), "old\r"));
  }
  write_file(root + "/x/LASTMSG.PCB", std::string("\x03\x00", 2));  // the three imported
  write_file(root + "/x/ORIGIN", "  Robust Board  \r\n");
  std::string long_text;
  for (int i = 0; i < 6; ++i) long_text += fill("long line " + std::to_string(i), 50, '-') + "\xE3";
  Base x = build_base({Stored{'E', ' ', "HELLO", "Hello\xE3World\xE3"},
                       Stored{'E', ' ', "EMPTY", "", 1},
                       Stored{' ', ' ', "PLAIN", "not flagged\xE3"},
                       Stored{'E', ' ', "LONG", long_text}});
  write_file(root + "/bases/X", x.messages);
  write_file(root + "/bases/X.NDX", x.index);
  Base y = build_base({Stored{'E', ' ', "Y ONE", "y one\xE3"}, Stored{'E', ' ', "Y TWO", "y two\xE3"}});
  write_file(root + "/bases/Y", y.messages);
  write_file(root + "/bases/Y.NDX", y.index);
}

enum class Run { kImport, kExport };

const char* run_name(Run run) { return run == Run::kImport ? "Import" : "Export"; }

void make_fixture(Run run, const std::string& root) {
  if (run == Run::kImport) {
    make_import_fixture(root);
  } else {
    make_export_fixture(root);
  }
}

std::vector<std::string> run_args(Run run) {
  return {"/G:robust.cfg", run == Run::kImport ? "/I" : "/E"};
}

// ---------------------------------------------------------------------------
// What the clean run leaves

struct Outcome {
  int exit_code = -1;
  Tree files;
  std::string row6, row11, row13, row15;
};

std::string screen_row(int row) {
  std::string r = host::screen().row_text(row);
  return r.substr(0, r.find_last_not_of(' ') + 1);
}

Outcome run_once(Run run, const std::string& root, host::Files* faulty) {
  Outcome o;
  if (faulty != nullptr) {
    host::UseFiles use(*faulty);
    o.exit_code = run_in_process(run_args(run), root);
  } else {
    o.exit_code = run_in_process(run_args(run), root);
  }
  o.row11 = screen_row(11);
  o.row13 = screen_row(13);
  o.row15 = screen_row(15);
  o.row6 = screen_row(6);
  o.files = tree(root);
  return o;
}

// Passes every call on and notes, per kind, what each call was about: the
// file's name (relative to the run's directory), and for a read or write the
// count of bytes.
// The calls in order, too, in the words of tests/call_trace.h: each kind a
// system call of its own makes (lookups, positionings and searches left
// out).
class Recorder : public host::ForwardingFiles {
 public:
  explicit Recorder(host::Files& real) : ForwardingFiles(real) {}
  std::array<std::vector<std::string>, host::kCallKinds> calls;
  std::vector<std::string> sequence;

 protected:
  uint16_t fault(const host::CallSeen& call) override {
    const bool sized = call.kind == Call::kRead || call.kind == Call::kWrite;
    calls[static_cast<size_t>(call.kind)].push_back(
        sized ? call.name + " " + std::to_string(call.bytes) + " bytes" : call.name);
    static const char* const kWords[] = {"open", "create", "close", "read", "write", "", "truncate",
                                         "", "", "", "lock", "", "", ""};
    static_assert(sizeof kWords / sizeof kWords[0] == host::kCallKinds, "a word for every kind");
    const std::string word = kWords[static_cast<size_t>(call.kind)];
    if (!word.empty()) {
      sequence.push_back(word + " " + call.name + (sized ? " " + std::to_string(call.bytes) : ""));
    }
    return 0;
  }
};

struct Clean {
  Tree before;
  Outcome after;
  // The import only: the run with Alpha's marker not seen (a failed
  // existence test), which takes 1.msg in as well.
  Tree after_without_marker;
  std::array<std::vector<std::string>, host::kCallKinds> calls;  // what each call of the clean run was
  std::vector<std::string> sequence;  // the recorder's calls in order
};

const Clean& clean(Run run) {
  static std::map<Run, Clean> cache;
  auto it = cache.find(run);
  if (it != cache.end()) return it->second;
  Clean c;
  TempDir dir;
  make_fixture(run, dir.path());
  c.before = tree(dir.path());
  Recorder recorder(host::posix_files());
  c.after = run_once(run, dir.path(), &recorder);
  c.calls = recorder.calls;
  c.sequence = recorder.sequence;
  if (run == Run::kImport) {
    TempDir other;
    make_fixture(run, other.path());
    std::filesystem::remove(other / "a/LASTMSG.PCB");
    c.after_without_marker = run_once(run, other.path(), nullptr).files;
  }
  return cache.emplace(run, c).first->second;
}

std::string file(const Tree& t, const std::string& name) {
  auto it = t.find(name);
  return it == t.end() ? std::string() : it->second;
}

bool has(const Tree& t, const std::string& name) { return t.count(name) != 0; }

// ---------------------------------------------------------------------------
// The checks of an import's end state

struct ImportArea {
  std::string dir;   // FidoNet directory
  std::string base;  // message file
  int marker_before;
  int marker_after;
};

const ImportArea kImportAreas[] = {{"a", "bases/A", 1, 4}, {"b", "bases/B", -1, 2}};

int marker_in(const Tree& t, const std::string& dir) {
  const std::string name = dir + "/LASTMSG.PCB";
  if (!has(t, name)) return -1;
  const std::string& b = file(t, name);
  if (b.size() < 2) return b.empty() ? 0 : -2;
  return static_cast<uint8_t>(b[0]) + 256 * static_cast<uint8_t>(b[1]);
}

std::string subject_of(const std::string& head) { return head.substr(83, 25); }

// The messages appended to a base after its old ones: each its header
// without the message number, and its body.
std::vector<std::string> appended(const Walk& w, size_t old_count) {
  std::vector<std::string> out;
  for (size_t i = old_count; i < w.heads.size(); ++i) {
    out.push_back(head_without_number(w.heads[i]) + w.bodies[i]);
  }
  return out;
}

// The messages of a clean import in groups, one group per message file (the
// parts of a long one share their header fields).
std::vector<std::vector<std::string>> groups_of(const Walk& w, size_t old_count) {
  std::vector<std::vector<std::string>> g;
  for (size_t i = old_count; i < w.heads.size(); ++i) {
    if (i == old_count || subject_of(w.heads[i]) != subject_of(w.heads[i - 1])) g.emplace_back();
    g.back().push_back(head_without_number(w.heads[i]) + w.bodies[i]);
  }
  return g;
}

// The number of whole groups parts holds from its start, in order; -1 when
// it holds anything else (a group in part, a damaged message).
int whole_groups_in_order(const std::vector<std::string>& parts,
                          const std::vector<std::vector<std::string>>& groups) {
  size_t i = 0;
  int n = 0;
  while (i < parts.size()) {
    if (static_cast<size_t>(n) >= groups.size()) return -1;
    const auto& g = groups[n];
    if (i + g.size() > parts.size() ||
        !std::equal(g.begin(), g.end(), parts.begin() + static_cast<long>(i))) {
      return -1;
    }
    i += g.size();
    ++n;
  }
  return n;
}

// How often each group stands in parts, taken as whole groups one after the
// other in any order; empty when anything else stands there.
std::vector<int> group_counts(const std::vector<std::string>& parts,
                              const std::vector<std::vector<std::string>>& groups) {
  std::vector<int> counts(groups.size(), 0);
  size_t i = 0;
  while (i < parts.size()) {
    size_t j = 0;
    for (; j < groups.size(); ++j) {
      const auto& g = groups[j];
      if (i + g.size() <= parts.size() &&
          std::equal(g.begin(), g.end(), parts.begin() + static_cast<long>(i))) {
        break;
      }
    }
    if (j == groups.size()) return {};
    ++counts[j];
    i += groups[j].size();
  }
  return counts;
}

// The index entries by number: the entry of each walked message (its number
// less the base's low number) is 0 or its header block (exactly that for the
// messages there before the run); every other entry is 0.
void check_index(const std::string& index, const std::string& base, const Walk& w,
                 size_t old_count, bool exact, const std::string& what) {
  ASSERT_EQ(index.size() % 4, 0u) << what;
  const std::vector<size_t> places = entry_places(base, w);
  std::map<size_t, size_t> named;  // entry -> walked message
  for (size_t k = 0; k < places.size(); ++k) named[places[k]] = k;
  for (size_t e = 0; e * 4 < index.size(); ++e) {
    const double v = mbf_at(index, e * 4);
    const auto it = named.find(e);
    if (it == named.end()) {
      ASSERT_EQ(v, 0) << what << ": index entry " << e << " names no message";
    } else if (it->second < old_count || exact || v != 0) {
      ASSERT_EQ(v, static_cast<double>(w.headers[it->second])) << what << ": index entry " << e;
    }
  }
}

// A base with its three header numbers raised by the messages appended, walkable
// from block 2 to its end, the messages of before unchanged. The numbers are
// written once, after the area's last message: when that write is the one
// that failed they still read as before, and the rerun's tail check raises
// them.
Walk check_base(const std::string& now, const std::string& before, const std::string& what) {
  Walk w = walk_base(now);
  Walk old = walk_base(before);
  EXPECT_TRUE(w.whole) << what << ": the walk from block 2 breaks";
  EXPECT_GE(now.size(), before.size()) << what;
  if (now.size() < 128 || !w.whole) return w;
  EXPECT_EQ(now.substr(12, 116), before.substr(12, 116)) << what << ": block 1 past its numbers";
  EXPECT_EQ(now.substr(128, before.size() - 128), before.substr(128)) << what
      << ": a message stored before was changed";
  const double added = static_cast<double>(w.heads.size() - old.heads.size());
  const double raised = now.substr(0, 12) == before.substr(0, 12) ? 0 : added;
  EXPECT_EQ(mbf_at(now, 0), mbf_at(before, 0) + raised) << what << ": high";
  EXPECT_EQ(mbf_at(now, 4), mbf_at(before, 4)) << what << ": low";
  EXPECT_EQ(mbf_at(now, 8), mbf_at(before, 8) + raised) << what << ": active";
  for (size_t i = 0; i < w.heads.size(); ++i) {
    EXPECT_EQ(mbf_at(w.heads[i], 1), static_cast<double>(i + 1)) << what << ": message number";
  }
  return w;
}

// After the faulted run: every base holds its old messages and then whole
// message files of the clean run in order; a marker is either old or, only
// when the area is complete, new; the message files are untouched.
void check_import_after_fault(const Tree& now, const Clean& c, const std::string& what,
                              bool index_reported_missing) {
  for (const auto& [name, bytes] : c.before) {
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".msg") == 0) {
      EXPECT_EQ(file(now, name), bytes) << what << ": " << name << " changed";
    }
  }
  for (const ImportArea& area : kImportAreas) {
    const std::string before = file(c.before, area.base);
    const std::string& full = file(c.after.files, area.base);
    const Walk old = walk_base(before);
    const auto clean_groups = groups_of(walk_base(full), old.heads.size());
    const auto all_groups =
        groups_of(walk_base(file(c.after_without_marker, area.base)), old.heads.size());
    const std::string where = what + " " + area.base;
    Walk w = check_base(file(now, area.base), before, where);
    if (!w.whole) return;
    const std::vector<std::string> parts = appended(w, old.heads.size());
    int stored = whole_groups_in_order(parts, clean_groups);
    bool complete = static_cast<size_t>(stored) == clean_groups.size();
    if (stored < 0) {
      stored = whole_groups_in_order(parts, all_groups);
      complete = static_cast<size_t>(stored) == all_groups.size();
    }
    ASSERT_GE(stored, 0) << where << ": a message file stored damaged or in part";
    // The marker names the last file stored (one made by the run starts at
    // 0), or, when the fault came after the area's messages, none of them
    // (the rerun recognises them as its own); an area the run never reached
    // keeps its marker, or has none.
    const int marker = marker_in(now, area.dir);
    const int named = std::max(area.marker_before, 0) + stored;
    const bool untouched = marker == area.marker_before && stored == 0;
    const bool not_raised = marker == std::max(area.marker_before, 0);
    EXPECT_TRUE(marker == named || untouched || not_raised)
        << where << ": marker " << marker << " with " << stored << " of " << clean_groups.size()
        << " message files stored";
    (void)complete;
    if (index_reported_missing && file(now, area.base + ".NDX") == file(c.before, area.base + ".NDX")) {
      continue;
    }
    // A run that ended on the index write leaves it as far as it got.
    check_index(file(now, area.base + ".NDX"), file(now, area.base), w, old.heads.size(), false,
                where);
  }
}

// After the rerun: every message file of the clean run stored at least once,
// in whole, the index exact, the markers new. Adds the duplicates.
void check_import_after_rerun(const Tree& now, const Clean& c, const std::string& what,
                              bool index_reported_missing, int& duplicates) {
  for (const ImportArea& area : kImportAreas) {
    const std::string before = file(c.before, area.base);
    const Walk old = walk_base(before);
    const auto clean_groups = groups_of(walk_base(file(c.after.files, area.base)), old.heads.size());
    const auto all_groups =
        groups_of(walk_base(file(c.after_without_marker, area.base)), old.heads.size());
    const std::string where = what + " (rerun) " + area.base;
    Walk w = check_base(file(now, area.base), before, where);
    if (!w.whole) return;
    const std::vector<int> counts = group_counts(appended(w, old.heads.size()), all_groups);
    ASSERT_FALSE(counts.empty()) << where << ": a message stored damaged or in part";
    // all_groups begins with the files handled before the run (Alpha's
    // 1.msg), then holds the clean run's groups.
    const size_t skipped = all_groups.size() - clean_groups.size();
    for (size_t j = 0; j < counts.size(); ++j) {
      if (j < skipped) {
        duplicates += counts[j];
        continue;
      }
      EXPECT_GE(counts[j], 1) << where << ": message file " << j << " lost";
      if (counts[j] > 1) duplicates += counts[j] - 1;
    }
    EXPECT_EQ(marker_in(now, area.dir), area.marker_after) << where;
    if (index_reported_missing && file(now, area.base + ".NDX") == file(c.before, area.base + ".NDX")) {
      continue;
    }
    check_index(file(now, area.base + ".NDX"), file(now, area.base), w, old.heads.size(), true,
                where);
    if (has(now, area.base + ".IDX")) {
      EXPECT_TRUE(file(now, area.base + ".IDX") == expected_idx(file(now, area.base)))
          << where << ": the .IDX disagrees with its base";
    }
  }
}

// ---------------------------------------------------------------------------
// The checks of an export's end state

struct ExportArea {
  std::string dir;
  std::string base;
  std::string title;
};

const ExportArea kExportAreas[] = {{"x", "bases/X", "Xray"}, {"y", "bases/Y", "Yank"}};

// Positions of the echo flags that were "E" before the run.
std::vector<size_t> flagged(const std::string& base) {
  std::vector<size_t> out;
  const Walk w = walk_base(base);
  for (size_t h : w.headers) {
    const size_t at = (h - 1) * 128 + 121;
    if (base[at] == 'E') out.push_back(at);
  }
  return out;
}

// The new message files of an area, by number.
std::vector<std::string> new_files(const Tree& now, const Tree& before, const std::string& dir) {
  std::map<int, std::string> files;
  for (const auto& [name, bytes] : now) {
    if (name.compare(0, dir.size() + 1, dir + "/") != 0 || has(before, name)) continue;
    const std::string leaf = name.substr(dir.size() + 1);
    if (leaf.size() < 5 || leaf.compare(leaf.size() - 4, 4, ".msg") != 0) continue;
    files[std::atoi(leaf.c_str())] = bytes;
  }
  std::vector<std::string> out;
  for (const auto& [n, bytes] : files) out.push_back(bytes);
  return out;
}

// A message file with its origin line taken out: a failed read of the ORIGIN
// file gives another origin text, which loses nothing.
std::string without_origin(const std::string& msg) {
  const size_t at = msg.find(" * Origin: ");
  if (at == std::string::npos) return msg;
  const size_t end = msg.find('\r', at);
  return msg.substr(0, at) + (end == std::string::npos ? "" : msg.substr(end));
}

// The number of *.msg files directly in dir.
size_t msg_files_in(const Tree& t, const std::string& dir) {
  size_t n = 0;
  for (const auto& [name, bytes] : t) {
    if (name.compare(0, dir.size() + 1, dir + "/") != 0) continue;
    const std::string leaf = name.substr(dir.size() + 1);
    if (leaf.find('/') == std::string::npos && leaf.size() > 4 &&
        leaf.compare(leaf.size() - 4, 4, ".msg") == 0) {
      ++n;
    }
  }
  return n;
}

// Files other than message files, the marker, ORIGIN and the log that a run
// must never leave.
void check_no_stray_files(const Tree& now, const Tree& before, const std::string& what) {
  for (const auto& [name, bytes] : now) {
    if (has(before, name) || name == "vostrel.log") continue;
    const std::string leaf = name.substr(name.find('/') + 1);
    const bool msg = leaf.size() > 4 && leaf.compare(leaf.size() - 4, 4, ".msg") == 0 &&
                     leaf.find_first_not_of("0123456789") == leaf.size() - 4;
    EXPECT_TRUE(msg || leaf == "LASTMSG.PCB") << what << ": stray file " << name;
  }
}

// After the faulted run: the base and index unchanged but for echo flags;
// each area's new files are, in order, whole files of the clean run, and
// exactly the messages they hold have lost their flag; the marker, when
// written, counts the directory.
void check_export_after_fault(const Tree& now, const Clean& c, const std::string& what,
                              const Outcome& o) {
  // The file a file-error screen names may be left as its failed write left
  // it: nothing is rolled back after an abort, and the operator is told.
  auto named_by_abort = [&o](const std::string& path) {
    return o.exit_code == 2 && o.row11 == "  " + path;
  };
  check_no_stray_files(now, c.before, what);
  for (const auto& [name, bytes] : c.before) {
    if (name.find(".msg") != std::string::npos || name.find("ORIGIN") != std::string::npos) {
      EXPECT_EQ(file(now, name), bytes) << what << ": " << name << " changed";
    }
  }
  for (const ExportArea& area : kExportAreas) {
    const std::string where = what + " " + area.base;
    const std::string before = file(c.before, area.base);
    const std::string base = file(now, area.base);
    EXPECT_EQ(file(now, area.base + ".NDX"), file(c.before, area.base + ".NDX")) << where;
    ASSERT_EQ(base.size(), before.size()) << where;
    const std::vector<size_t> flags = flagged(before);
    std::string masked = base;
    for (size_t at : flags) masked[at] = 'E';
    EXPECT_EQ(masked, before) << where << ": bytes besides the echo flags changed";
    const std::vector<std::string> made = new_files(now, c.before, area.dir);
    const std::vector<std::string> clean_made = new_files(c.after.files, c.before, area.dir);
    ASSERT_EQ(flags.size(), clean_made.size()) << where;
    // Each new file is the whole file of a flagged message, in walk order
    // (a message passed over after a failed read is left for the next run).
    std::vector<bool> exported(flags.size(), false);
    size_t next = 0;
    for (size_t i = 0; i < made.size(); ++i) {
      while (next < clean_made.size() && without_origin(clean_made[next]) != without_origin(made[i])) {
        ++next;
      }
      ASSERT_LT(next, clean_made.size()) << where << ": new file " << i << " partial or wrong";
      exported[next++] = true;
    }
    // The flag goes once the file is whole; when blanking it fails the run
    // ends, and the message whose file was just written keeps its "E" (the
    // next run sends it once more: a duplicate after an abort, no loss).
    int kept_after_abort = 0;
    for (size_t i = 0; i < flags.size(); ++i) {
      if (exported[i] && base[flags[i]] == 'E' && named_by_abort(area.base) && kept_after_abort++ == 0) {
        continue;
      }
      EXPECT_EQ(base[flags[i]], exported[i] ? ' ' : 'E')
          << where << ": flagged message " << i << (exported[i] ? " exported" : " not exported");
    }
    const int marker = marker_in(now, area.dir);
    const std::string marker_path = area.dir + "/LASTMSG.PCB";
    if (named_by_abort(marker_path)) {
      // The old bytes (the fixture's markers hold 2) or a whole record.
      const size_t size = file(now, marker_path).size();
      EXPECT_TRUE(size <= 2u || size == 32u) << where << ": marker of " << size << " bytes";
    } else if (marker != marker_in(c.before, area.dir)) {
      EXPECT_EQ(marker, static_cast<int>(msg_files_in(now, area.dir)))
          << where << ": marker does not count the directory";
    }
  }
  if (has(now, "vostrel.log") && !named_by_abort("vostrel.log")) {
    const std::string log = file(now, "vostrel.log");
    EXPECT_TRUE(log == "Xray\r\n" || log == "Yank\r\n") << what << ": log " << log;
  }
}

struct ExportRerun {
  int duplicates = 0;
  int stale_markers = 0;
};

// After the rerun: every flagged message exported at least once, in whole,
// every flag cleared; the bases as after the clean run.
ExportRerun check_export_after_rerun(const Tree& now, const Clean& c, const std::string& what) {
  ExportRerun r;
  check_no_stray_files(now, c.before, what + " (rerun)");
  for (const ExportArea& area : kExportAreas) {
    const std::string where = what + " (rerun) " + area.base;
    EXPECT_EQ(file(now, area.base), file(c.after.files, area.base)) << where;
    const std::vector<std::string> made = new_files(now, c.before, area.dir);
    const std::vector<std::string> clean_made = new_files(c.after.files, c.before, area.dir);
    std::multiset<std::string> got;
    for (const std::string& m : made) got.insert(without_origin(m));
    std::set<std::string> known;
    for (const std::string& m : clean_made) {
      EXPECT_GE(got.count(without_origin(m)), 1u) << where << ": a flagged message was never exported";
      known.insert(without_origin(m));
    }
    for (const std::string& m : made) {
      EXPECT_EQ(known.count(without_origin(m)), 1u) << where << ": unknown file";
    }
    r.duplicates += static_cast<int>(made.size() - std::min(made.size(), clean_made.size()));
    const int marker = marker_in(now, area.dir);
    const int count = static_cast<int>(msg_files_in(now, area.dir));
    if (marker != count) ++r.stale_markers;
  }
  return r;
}

// ---------------------------------------------------------------------------
// The sweep

struct Plan {
  Run run;
  Call kind;
  int error;           // errno of the failing call; 0 for a short write
  size_t short_bytes;  // bytes a short write writes
  // Whether the run must end through the file-error check. Writes, creates
  // and opens are checked; reads, positionings, closes and directory
  // look-ups are not (a failed existence test reads as "not there"), so for
  // them only the end state is checked: nothing stored before damaged,
  // nothing lost after the rerun. Locks and namings are swept with these.
  bool must_abort;
};

const char* kind_name(Call kind) {
  static const char* const names[] = {"Open", "Create", "Close", "Read", "Write",
                                      "Seek", "Truncate", "Remove", "List", "Stat",
                                      "Lock", "Rename", "Sync", "SyncDirectory"};
  static_assert(sizeof names / sizeof names[0] == host::kCallKinds, "a name for every kind");
  return names[static_cast<int>(kind)];
}

const char* error_name(int error) {
  switch (error) {
    case ENOSPC: return "ENOSPC";
    case EIO: return "EIO";
    case EACCES: return "EACCES";
    default: return "Error";
  }
}

std::string plan_name(const Plan& p) {
  std::string s = std::string(run_name(p.run)) + kind_name(p.kind);
  if (p.error == 0) return s + "Short" + std::to_string(p.short_bytes);
  return s + error_name(p.error);
}

std::vector<Plan> plans(std::vector<Call> kinds, bool must_abort, bool short_writes = false) {
  std::vector<Plan> out;
  for (Run run : {Run::kImport, Run::kExport}) {
    for (Call kind : kinds) {
      for (int error : {ENOSPC, EIO, EACCES}) {
        out.push_back({run, kind, error, 0, must_abort});
      }
      if (short_writes) {
        for (size_t bytes : {size_t{1}, size_t{100}}) {
          out.push_back({run, kind, 0, bytes, must_abort});
        }
      }
    }
  }
  return out;
}

// Figures of the whole sweep, printed at the end of the program.
struct Figures {
  int injected = 0;
  int aborted = 0;
  int harmless = 0;
  int unnoticed = 0;  // not checked by the run, end state sound
  int duplicates = 0;
  int stale_markers = 0;
};

Figures& totals() {
  static Figures f;
  return f;
}

class SweepSummary : public ::testing::Environment {
 public:
  void TearDown() override {
    const Figures& f = totals();
    if (f.injected == 0) return;
    std::printf("fault sweep total: %d faults injected, each end state verified; %d ended with "
                "the file-error screen, %d left the clean run's files, %d went unnoticed by the "
                "run with a sound end state; reruns: %d duplicate messages, %d markers left "
                "stale by design\n",
                f.injected, f.aborted, f.harmless, f.unnoticed, f.duplicates, f.stale_markers);
  }
};

::testing::Environment* const kSummary = ::testing::AddGlobalTestEnvironment(new SweepSummary);

void PrintTo(const Plan& p, std::ostream* os) { *os << plan_name(p); }

class FaultSweep : public ::testing::TestWithParam<Plan> {};

TEST_P(FaultSweep, EveryFaultEndsInAStateTheRerunCompletesFrom) {
  const Plan& p = GetParam();
  const Clean& c = clean(p.run);
  ASSERT_EQ(c.after.exit_code, 1) << "the clean run";
  const auto& calls = c.calls[static_cast<int>(p.kind)];
  const int count = static_cast<int>(calls.size());
  const uint16_t code = p.error == 0 ? host::kDosWriteFault : host::dos_error_of(p.error);
  Figures f;
  const ::testing::TestResult* result =
      ::testing::UnitTest::GetInstance()->current_test_info()->result();
  std::string failing_calls;
  int failing = 0;
  int whole = 0;  // short writes of no more bytes than asked for: no fault
  for (int k = 1; k <= count; ++k) {
    if (p.error == 0) {
      const std::string& call = calls[k - 1];
      const size_t space = call.rfind(' ', call.size() - 7);
      if (std::strtoull(call.c_str() + space + 1, nullptr, 10) <= p.short_bytes) {
        ++whole;
        continue;
      }
    }
    const std::string what = plan_name(p) + " k=" + std::to_string(k) + " (" + calls[k - 1] + ")";
    const int failures_before = result->total_part_count();
    TempDir dir;
    make_fixture(p.run, dir.path());
    host::FaultyFiles faulty(host::posix_files());
    if (p.error == 0) {
      faulty.short_write(k, p.short_bytes);
    } else {
      faulty.fail_call(k, p.error, p.kind);
    }
    const Outcome o = run_once(p.run, dir.path(), &faulty);
    ASSERT_TRUE(faulty.fired()) << what;
    ++f.injected;
    const bool missing_index = o.exit_code == 3 && o.row11.find(" is missing. Run PCBPACK!") != std::string::npos;
    if (o.exit_code == 2 && p.must_abort) {
      ++f.aborted;
      EXPECT_EQ(o.row13, "  File Error " + std::to_string(code) + " has occured. Aborting...")
          << what;
      EXPECT_EQ(o.row15, "  Exit Errorlevel 2") << what;
    } else if (o.exit_code == 2) {
      // A later check found what the unnoticed fault led to, or the
      // configuration was not seen at all.
      ++f.aborted;
      const bool file_error = o.row13.compare(0, 13, "  File Error ") == 0 &&
                              o.row15 == "  Exit Errorlevel 2";
      const bool no_config = o.row6 == "  robust.cfg is missing! Aborting...";
      EXPECT_TRUE(file_error || no_config) << what << ": exit code 2 with rows 13 and 15 \""
                                           << o.row13 << "\", \"" << o.row15 << "\"";
    } else if (o.exit_code == c.after.exit_code && o.files == c.after.files) {
      ++f.harmless;
    } else if (!p.must_abort) {
      ++f.unnoticed;
    } else {
      ADD_FAILURE() << what << ": exit code " << o.exit_code
                    << " without the file-error screen, and the files differ from the clean run's";
    }
    if (p.run == Run::kImport) {
      check_import_after_fault(o.files, c, what, missing_index);
    } else {
      check_export_after_fault(o.files, c, what, o);
    }
    const Outcome again = run_once(p.run, dir.path(), nullptr);
    EXPECT_TRUE(again.exit_code == 0 || again.exit_code == 1) << what << ": rerun " << again.exit_code;
    if (p.run == Run::kImport) {
      check_import_after_rerun(again.files, c, what, missing_index, f.duplicates);
    } else {
      const ExportRerun r = check_export_after_rerun(again.files, c, what);
      f.duplicates += r.duplicates;
      f.stale_markers += r.stale_markers;
    }
    if (result->total_part_count() > failures_before) {
      failing_calls += " " + std::to_string(k);
      if (++failing >= 8) break;  // enough to show the fault
    }
  }
  if (!failing_calls.empty()) std::printf("%s: failing k:%s\n", plan_name(p).c_str(), failing_calls.c_str());
  // Progress is recorded as it is made: no rerun after a file error stores
  // or sends a message a second time.
  EXPECT_EQ(f.duplicates, 0);
  RecordProperty("faults_injected", f.injected);
  RecordProperty("file_error_screens", f.aborted);
  RecordProperty("rerun_duplicates", f.duplicates);
  std::printf("fault sweep %s: %d of %d calls failed in turn (%d short writes would be whole); "
              "%d file-error screens, %d harmless, %d unnoticed, %d duplicates after rerun\n",
              plan_name(p).c_str(), f.injected, count, whole, f.aborted, f.harmless, f.unnoticed,
              f.duplicates);
  Figures& t = totals();
  t.injected += f.injected;
  t.aborted += f.aborted;
  t.harmless += f.harmless;
  t.unnoticed += f.unnoticed;
  t.duplicates += f.duplicates;
  t.stale_markers += f.stale_markers;
}

std::string param_name(const ::testing::TestParamInfo<Plan>& info) { return plan_name(info.param); }

INSTANTIATE_TEST_SUITE_P(Writes, FaultSweep, ::testing::ValuesIn(plans({Call::kWrite}, true, true)),
                         param_name);
INSTANTIATE_TEST_SUITE_P(Creates, FaultSweep, ::testing::ValuesIn(plans({Call::kCreate}, true)), param_name);
INSTANTIATE_TEST_SUITE_P(Opens, FaultSweep, ::testing::ValuesIn(plans({Call::kOpen}, true)), param_name);
INSTANTIATE_TEST_SUITE_P(Reads, FaultSweep, ::testing::ValuesIn(plans({Call::kRead}, false)), param_name);
INSTANTIATE_TEST_SUITE_P(Seeks, FaultSweep, ::testing::ValuesIn(plans({Call::kSeek}, false)), param_name);
INSTANTIATE_TEST_SUITE_P(Syncs, FaultSweep,
                         ::testing::ValuesIn(plans({Call::kSync, Call::kSyncDirectory}, true)),
                         param_name);
INSTANTIATE_TEST_SUITE_P(Others, FaultSweep,
                         ::testing::ValuesIn(plans({Call::kClose, Call::kTruncate, Call::kRemove,
                                                    Call::kList, Call::kStat, Call::kLock,
                                                    Call::kRename},
                                                   false)),
                         param_name);

// A failed write whose roll-back fails as well (the cut of the message file or
// the header written back): the run still ends with the first write's error.
struct RollBackCase {
  const char* name;
  Call kind;  // of the roll-back call that fails
};

void PrintTo(const RollBackCase& c, std::ostream* os) { *os << c.name; }

class RollBackFails : public ::testing::TestWithParam<RollBackCase> {};

TEST_P(RollBackFails, RunEndsWithTheErrorOfTheFirstWrite) {
  const Clean& c = clean(Run::kImport);
  const auto& writes = c.calls[static_cast<int>(Call::kWrite)];
  // The write of the long message, all its parts in one (more bytes than one
  // stored message holds): its roll-back cuts it off and writes the header
  // of before the message back.
  auto long_message = [](const std::string& w) {
    return w.rfind("bases/A ", 0) == 0 && std::stol(w.substr(8)) > 255 * 128;
  };
  int k = 0;
  while (k < static_cast<int>(writes.size()) && !long_message(writes[k])) ++k;
  ASSERT_LT(k, static_cast<int>(writes.size())) << ::testing::PrintToString(writes);
  TempDir dir;
  make_import_fixture(dir.path());
  host::FaultyFiles inner(host::posix_files());
  // The inner layer sees every call but the one the outer layer refuses, so
  // its next call of the kind after k - 1 writes is the roll-back's.
  inner.fail_call(GetParam().kind == Call::kWrite ? k + 1 : 1, EACCES, GetParam().kind);
  host::FaultyFiles outer(static_cast<host::Files&>(inner));  // not a copy of inner
  outer.fail_call(k + 1, ENOSPC, Call::kWrite);
  const Outcome o = run_once(Run::kImport, dir.path(), &outer);
  EXPECT_TRUE(outer.fired());
  EXPECT_TRUE(inner.fired());
  EXPECT_EQ(o.exit_code, 2);
  EXPECT_EQ(o.row13, "  File Error 29 has occured. Aborting...");
  EXPECT_EQ(o.row15, "  Exit Errorlevel 2");
  EXPECT_EQ(marker_in(o.files, "a"), 2);  // "Two" stored, "Three" rolled back
}

INSTANTIATE_TEST_SUITE_P(Import, RollBackFails,
                         ::testing::Values(RollBackCase{"Truncate", Call::kTruncate},
                                           RollBackCase{"HeaderWrite", Call::kWrite}),
                         [](const ::testing::TestParamInfo<RollBackCase>& info) {
                           return std::string(info.param.name);
                         });

// The sweep fails the calls the program makes: the clean import's calls, as
// the recorder saw them in this process, are the file calls of the built
// program run over the same fixture, as strace sees them.
TEST(FaultSweepFixture, RecordedCallsAreThoseOfTheProgram) {
  if (!trace::strace_installed()) GTEST_SKIP() << "strace is not installed (apt-get install strace)";
  const Clean& c = clean(Run::kImport);
  TempDir dir;
  make_import_fixture(dir.path());
  const std::vector<std::string> traced =
      trace::traced_calls(VOSTREL_BINARY, run_args(Run::kImport), dir.path());
  EXPECT_EQ(traced.size(), c.sequence.size());
  for (size_t i = 0; i < std::max(traced.size(), c.sequence.size()); ++i) {
    const std::string program = i < traced.size() ? traced[i] : "(none)";
    const std::string recorded = i < c.sequence.size() ? c.sequence[i] : "(none)";
    ASSERT_EQ(program, recorded) << "call " << i << " of " << c.sequence.size();
  }
  EXPECT_EQ(tree(dir.path()), c.after.files);
}

// The clean runs themselves: what the sweep compares with.
TEST(FaultSweepFixture, CleanRunsMoveEveryMessage) {
  const Clean& im = clean(Run::kImport);
  EXPECT_EQ(im.after.exit_code, 1);
  const Walk a = walk_base(file(im.after.files, "bases/A"));
  EXPECT_TRUE(a.whole);
  EXPECT_EQ(a.heads.size(), 2u + 1 + 2 + 1);  // two old, "Two", "Three" in two parts, "Four"
  EXPECT_EQ(walk_base(file(im.after.files, "bases/B")).heads.size(), 2u);
  EXPECT_EQ(marker_in(im.after.files, "a"), 4);
  EXPECT_EQ(marker_in(im.after.files, "b"), 2);
  const Clean& ex = clean(Run::kExport);
  EXPECT_EQ(ex.after.exit_code, 1);
  EXPECT_EQ(new_files(ex.after.files, ex.before, "x").size(), 3u);
  EXPECT_EQ(new_files(ex.after.files, ex.before, "y").size(), 2u);
  EXPECT_EQ(file(ex.after.files, "vostrel.log"), "Yank\r\n");
}

}  // namespace
}  // namespace vostrel::testing::robust
