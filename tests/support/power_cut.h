// Test only: the disk states a power cut may leave behind a run, built from
// the tree before the run and the log of every update the run made (with its
// bytes), in the order made.
//
// The persistence model, per cut after any prefix of the log:
// - a file's updates since its last sync are pending; the ones before it are
//   on the disk;
// - within a file, the pending appends and length changes reach the disk as
//   a prefix, in order (the last one kept may be cut short: a torn append);
// - every pending in-place overwrite independently holds the old bytes or
//   its own (so a later write of the same bytes counts as one more version);
// - nothing is ordered between files;
// - a directory entry that was created, named, removed or renamed is there
//   after the cut only once its directory was synced after it; before that it
//   may or may not be there, each one independently. A file's data can be on
//   the disk while no entry names it (it is then gone).
#pragma once

#include <cstdint>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace vostrel::testing::power_cut {

// Files by their path below the run's directory ("in/1.msg"), with bytes.
using Files = std::map<std::string, std::string>;

// What a directory holds on the disk: its directories ("" the top one is
// implied) and its files.
struct Disk {
  std::set<std::string> directories;  // "in", "base", "in/sub"
  Files files;
  bool operator==(const Disk& o) const { return directories == o.directories && files == o.files; }
};

// For test failures: each directory and file, the bytes in hex.
void PrintTo(const Disk& disk, std::ostream* os);

// The disk under root as it is now.
Disk read_disk(const std::string& root);
// Makes root (an empty directory) hold the disk.
void write_disk(const Disk& disk, const std::string& root);

// One update of a run. Files are named by their number in Log::files: the
// same file under any name, or with none.
struct Update {
  enum Kind {
    kWrite,          // bytes put at at (past the end: the gap is zeros)
    kLength,         // the file's length set to at
    kSync,           // the file's data made durable
    kLink,           // a new entry path for the file (created, or named)
    kUnlink,         // the entry path removed
    kRename,         // the file's entry from moved to path
    kSyncDirectory,  // the entries of the directory path made durable
  };
  Kind kind = kWrite;
  int file = -1;
  int64_t at = 0;
  std::string bytes;
  std::string path;
  std::string from;
};

// The directory of an entry's path: "in/1.msg" -> "in", "LOG" -> "".
std::string directory_of(const std::string& path);

struct Log {
  // Per file: the path it had before the run, "" for one the run made.
  std::vector<std::string> files;
  std::vector<Update> updates;
};

// The disk the log leaves when every update reached it: what the run left.
Disk apply_all(const Disk& before, const Log& log);

// One power cut: after the first cut updates, with these of the pending
// updates (counted over the whole log) kept. A pending update not named is
// lost; kept_bytes names the torn append, kept up to that many bytes.
struct Cut {
  size_t cut = 0;
  std::set<size_t> kept;                   // pending overwrites and entries
  std::map<int, size_t> appends_kept;      // per file: its pending appends and length changes
  std::map<int, size_t> torn_bytes;        // per file: bytes of the next append kept (0: none)
};

// The updates of the first cut that are pending (not yet durable) there.
std::vector<size_t> pending(const Log& log, size_t cut);

// The disk that cut leaves.
Disk state_after(const Disk& before, const Log& log, const Cut& cut);

// A state and how it was chosen ("cut 37/120, all kept", ...).
struct State {
  std::string how;
  Disk disk;
};

// Up to count different states, the same for the same seed: first the
// extremes after the whole log (everything kept; nothing pending kept; each
// file alone lagging, each alone ahead; each directory's entries alone
// lagging), then cuts chosen at random (half of them after the whole log).
std::vector<State> power_cut_states(const Disk& before, const Log& log, size_t count,
                                    uint32_t seed);

}  // namespace vostrel::testing::power_cut
