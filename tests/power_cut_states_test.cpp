// The disk states of a power cut, built from tiny logs: each case names the
// states the model must produce and every state it may produce.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "tests/support/power_cut.h"

namespace vostrel::testing::power_cut {
namespace {

// The helpers down to sync_dir fill Update by position: kind, index into the log's files, offset,
// bytes, path, former path. A change in the order of those fields has to be carried into each of
// them.
Update write(int file, int64_t at, const std::string& bytes) {
  return Update{Update::kWrite, file, at, bytes, "", ""};
}
// The slot that holds an offset in write holds the new length here: length(0, 0) cuts "abc" to
// nothing.
Update length(int file, int64_t n) { return Update{Update::kLength, file, n, "", "", ""}; }
Update sync(int file) { return Update{Update::kSync, file, 0, "", "", ""}; }
Update link(int file, const std::string& path) { return Update{Update::kLink, file, 0, "", path, ""}; }
// The entry is named by its path alone, so the file index is -1.
Update unlink(const std::string& path) { return Update{Update::kUnlink, -1, 0, "", path, ""}; }
// The new name goes into the slot link uses for its path and the old one into the last slot, the
// reverse of the argument order.
Update rename(int file, const std::string& from, const std::string& to) {
  return Update{Update::kRename, file, 0, "", to, from};
}
// The directory is given without a trailing slash: "d" for the entry "d/N".
Update sync_dir(const std::string& dir) { return Update{Update::kSyncDirectory, -1, 0, "", dir, ""}; }

// A disk as text: "path=bytes" for each file, in order, joined by " ".
std::string text(const Disk& d) {
  std::string out;
  for (const auto& [path, bytes] : d.files) {
    // A disk without files gives "", while an empty file A gives "A=". The cases rely on this to
    // tell a missing entry from an empty one.
    if (!out.empty()) out += " ";
    out += path + "=" + bytes;
  }
  return out;
}

// The two sets bound the model from both sides. Where they are equal, the states built must be
// exactly that set; where allowed is larger, the extra states, such as the torn "A=oldn", may turn
// up but need not.
struct Case {
  const char* name;
  Files before;
  // The position in this list is the file number the updates carry. A file of before that is not
  // listed, like Z in the last case, has no updates and must keep its bytes in each state.
  std::vector<std::string> files;  // the log's files: their paths before, "" for new
  std::vector<Update> updates;
  std::set<std::string> must;      // states that must be among the states built
  std::set<std::string> allowed;   // every state built must be one of these
};

TEST(PowerCutStates, BuildsWhatTheModelAllowsAndNothingElse) {
  // Built with an explicit length, since a plain "\0" literal would convert to an empty string.
  // Writing "z" at offset 3 of the one-byte "a" leaves offsets 1 and 2 as such zeros.
  const std::string nul(1, '\0');
  // An offset at the current end makes a write an append, which may be torn; one inside the file
  // is in place. The cut can fall anywhere in the log, so even synced data may be absent: "A="
  // stays allowed beside sync(0).
  const Case kCases[] = {
      {"appends persist as a prefix, the last one maybe torn",
       {{"A", "old"}}, {"A"}, {write(0, 3, "new")},
       {"A=old", "A=oldnew"},
       {"A=old", "A=oldn", "A=oldne", "A=oldnew"}},
      {"two appends: never the second without the first",
       {{"A", ""}}, {"A"}, {write(0, 0, "x"), write(0, 1, "y")},
       {"A=", "A=x", "A=xy"},
       {"A=", "A=x", "A=xy"}},
      {"a synced append stays; only what follows the sync is pending",
       {{"A", ""}}, {"A"}, {write(0, 0, "ab"), sync(0), write(0, 2, "cd")},
       {"A=", "A=ab", "A=abcd"},
       {"A=", "A=a", "A=ab", "A=abc", "A=abcd"}},
      {"in-place writes independent of each other",
       {{"A", "aaaa"}}, {"A"}, {write(0, 0, "b"), write(0, 2, "c")},
       {"A=aaaa", "A=baaa", "A=aaca", "A=baca"},
       {"A=aaaa", "A=baaa", "A=aaca", "A=baca"}},
      {"a count rewritten holds its old bytes or one version, never half of one",
       {{"M", "01"}}, {"M"}, {write(0, 0, "02"), write(0, 0, "03"), write(0, 0, "03")},
       {"M=01", "M=02", "M=03"},
       {"M=01", "M=02", "M=03"}},
      {"nothing is ordered between files",
       {{"A", ""}, {"B", ""}}, {"A", "B"}, {write(0, 0, "a"), write(1, 0, "b")},
       {"A= B=", "A=a B=", "A= B=b", "A=a B=b"},
       {"A= B=", "A=a B=", "A= B=b", "A=a B=b"}},
      {"a cut and what follows it: the length changes keep their order",
       {{"A", "abc"}}, {"A"}, {length(0, 0), write(0, 0, "z")},
       {"A=abc", "A=", "A=z"},
       {"A=abc", "A=", "A=z"}},
      {"an append past the end: the gap is zeros",
       {{"A", "a"}}, {"A"}, {write(0, 3, "z")},
       {"A=a", "A=a" + nul + nul + "z"},
       {"A=a", "A=a" + nul, "A=a" + nul + nul, "A=a" + nul + nul + "z"}},
      {"an in-place write over a lost append holds nothing",
       {{"A", ""}}, {"A"}, {write(0, 0, "xy"), write(0, 0, "Q")},
       {"A=", "A=xy", "A=Qy"},
       {"A=", "A=x", "A=Q", "A=xy", "A=Qy"}},
      {"a new entry without its directory's sync may be missing, its synced data not torn",
       {}, {""}, {link(0, "d/N"), write(0, 0, "msg"), sync(0)},
       {"", "d/N=msg"},
       {"", "d/N=", "d/N=m", "d/N=ms", "d/N=msg"}},
      {"a new entry with its directory synced after it is there",
       {}, {""}, {write(0, 0, "msg"), sync(0), link(0, "d/N"), sync_dir("d")},
       {"", "d/N=msg"},
       {"", "d/N=msg"}},
      {"another directory's sync does not make the entry durable",
       {}, {""}, {write(0, 0, "m"), sync(0), link(0, "d/N"), sync_dir("e")},
       {"", "d/N=m"},
       {"", "d/N=m"}},
      {"a removed entry may stay until its directory is synced",
       {{"d/T", "tmp"}}, {"d/T"}, {unlink("d/T")},
       {"", "d/T=tmp"},
       {"", "d/T=tmp"}},
      {"a rename holds the old name or the new one, never both or none",
       {{"d/P", "part"}}, {"d/P"}, {rename(0, "d/P", "d/7.msg")},
       {"d/P=part", "d/7.msg=part"},
       {"d/P=part", "d/7.msg=part"}},
      {"an untouched file stays as it was",
       {{"A", "a"}, {"Z", "zz"}}, {"A"}, {write(0, 1, "b")},
       {"A=a Z=zz", "A=ab Z=zz"},
       {"A=a Z=zz", "A=ab Z=zz"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Disk before;
    before.files = c.before;
    Log log{c.files, c.updates};
    std::set<std::string> built;
    for (const State& s : power_cut_states(before, log, 200, 7)) {
      // States that read the same collapse into one entry, so duplicates do no harm.
      built.insert(text(s.disk));
      // Checked state by state, because only here is s.how at hand to tell how a wrong disk came
      // about.
      EXPECT_EQ(c.allowed.count(text(s.disk)), 1u) << "not allowed: " << text(s.disk) << " (" << s.how << ")";
    }
    // This has to wait until the loop has collected all the states.
    for (const std::string& m : c.must) EXPECT_EQ(built.count(m), 1u) << "missing: " << m;
  }
}

// The first states are the extremes after the whole log; everything kept is
// what the run left, nothing pending kept is the disk before for a run
// without a sync; the states are the same for the same seed.
TEST(PowerCutStates, StartsWithTheExtremesAndRepeatsForASeed) {
  Disk before;
  before.files = {{"base", "B"}, {"mark", "1"}};
  // Both files change twice, interleaved: base grows from "B" to "BC" to "BCD", mark is
  // overwritten from "1" to "2" to "3".
  const Log log{{"base", "mark"}, {write(0, 1, "C"), write(1, 0, "2"), write(0, 2, "D"), write(1, 0, "3")}};
  const std::vector<State> states = power_cut_states(before, log, 100, 1);
  // Fatal, because states 0 to 3 are indexed below.
  ASSERT_GE(states.size(), 4u);
  EXPECT_EQ(text(states[0].disk), "base=BCD mark=3");
  EXPECT_EQ(text(apply_all(before, log)), "base=BCD mark=3");
  EXPECT_EQ(text(states[1].disk), "base=B mark=1");
  std::set<std::string> extremes;
  // One file keeps all its writes and the other loses all; the set leaves open which of the two
  // states comes first.
  for (size_t i = 2; i < 4; ++i) extremes.insert(text(states[i].disk));
  EXPECT_EQ(extremes, (std::set<std::string>{"base=B mark=3", "base=BCD mark=1"}));
  const std::vector<State> again = power_cut_states(before, log, 100, 1);
  // Fatal as well, so that again[i] stays within bounds.
  ASSERT_EQ(again.size(), states.size());
  for (size_t i = 0; i < states.size(); ++i) EXPECT_EQ(again[i].disk, states[i].disk);
  EXPECT_EQ(pending(log, 4), (std::vector<size_t>{0, 1, 2, 3}));
  // The sync at index 1 settles the write at index 0 of the same file, so only the write to mark
  // at index 2 is still pending.
  const Log synced{{"base", "mark"}, {write(0, 1, "C"), sync(0), write(1, 0, "2")}};
  EXPECT_EQ(pending(synced, 3), (std::vector<size_t>{2}));
}

}  // namespace
}  // namespace vostrel::testing::power_cut
