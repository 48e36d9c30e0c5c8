/*
 * Works out which files a disk could hold if the power failed at some point of a logged run of
 * file updates. A cut keeps the first updates of the log. What a later sync inside the cut covers
 * is durable, and the rest is pending and may be kept or lost. The analysis of a cut sorts the
 * pending updates into overwrites, directory entries and a chain of appends and length changes for
 * each file. The build then replays the log on the disk as it was before, following a choice among
 * those. Both must see the same log, starting disk and cut, because the choice refers to updates
 * by their index and to chain pieces by their place.
 */
#include "tests/support/power_cut.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <random>

#include "tests/support/test_support.h"

namespace vostrel::testing::power_cut {

namespace fs = std::filesystem;

// GoogleTest finds this by its name and prints a Disk through it when an assertion fails. At most
// 64 bytes of a file are shown, after its full size.
void PrintTo(const Disk& disk, std::ostream* os) {
  for (const std::string& d : disk.directories) *os << "\n  " << d << "/";
  for (const auto& [path, bytes] : disk.files) {
    *os << "\n  " << path << " (" << bytes.size() << "): " << hex(bytes.substr(0, 64))
        << (bytes.size() > 64 ? " ..." : "");
  }
}

// Paths are stored relative to root, so disks read from different temporary directories compare
// equal. What is neither a directory nor a regular file is left out, and a root that can't be
// opened gives an empty Disk.
Disk read_disk(const std::string& root) {
  Disk d;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root, ec); it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    if (ec) break;
    const std::string path = fs::relative(it->path(), root, ec).string();
    if (it->is_directory(ec)) {
      d.directories.insert(path);
    } else if (it->is_regular_file(ec)) {
      d.files[path] = read_file(it->path().string());
    }
  }
  return d;
}

// Directories come first because the files are written into them. Nothing is removed, so files
// already under root that the Disk doesn't name stay there.
void write_disk(const Disk& disk, const std::string& root) {
  std::error_code ec;
  for (const std::string& dir : disk.directories) fs::create_directories(root + "/" + dir, ec);
  for (const auto& [path, bytes] : disk.files) write_file(root + "/" + path, bytes);
}

// "a/b/c" gives "a/b", and a name at the top gives "". A directory sync of the root must therefore
// carry the path "" in the log to make such entries durable.
std::string directory_of(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? "" : path.substr(0, slash);
}

namespace {

bool is_entry(Update::Kind k) {
  return k == Update::kLink || k == Update::kUnlink || k == Update::kRename;
}
// Syncs are neither entry nor data updates, so they never count as pending themselves.
bool is_data(Update::Kind k) { return k == Update::kWrite || k == Update::kLength; }

// The directories whose sync an entry update waits for.
std::vector<std::string> directories_of(const Update& u) {
  std::vector<std::string> dirs{directory_of(u.path)};
  if (u.kind == Update::kRename && directory_of(u.from) != dirs[0]) dirs.push_back(directory_of(u.from));
  return dirs;
}

// A write's two parts against the file's length when it was made: the bytes
// over what the file held (in place), and the bytes past its end (an append,
// a gap before at included as zeros).
struct Parts {
  // With length 100, 30 bytes at 90 end at 120: 10 bytes go in place and 20 are appended. With 5
  // bytes at 110 nothing is in place and the append is 15 bytes, 10 of them zeros.
  int64_t length = 0;  // the file's length before the write
  int64_t end = 0;     // at + the count of bytes
  bool in_place(const Update& u) const { return u.at < length && end > u.at; }
  bool appends() const { return end > length; }
};

// Each update of the first cut: whether it is durable there, and the parts
// of each write.
struct Analysis {
  std::vector<bool> durable;
  std::vector<Parts> parts;
  // Per file: the pending appends and length changes in order, each with the
  // bytes it adds (0 for a length change).
  std::map<int, std::vector<size_t>> chain;
  // A write that straddles the old end is listed here and also has a piece in the chain, so its
  // two parts can be kept or lost separately.
  std::vector<size_t> overwrites;  // pending writes with an in-place part
  std::vector<size_t> entries;     // pending entry updates
};

// Indexed by the log's file number. A file with no starting path, or one the disk before doesn't
// hold, starts at length 0.
std::vector<int64_t> lengths_before(const Disk& before, const Log& log) {
  std::vector<int64_t> lengths(log.files.size(), 0);
  for (size_t f = 0; f < log.files.size(); ++f) {
    const auto it = before.files.find(log.files[f]);
    if (!log.files[f].empty() && it != before.files.end()) lengths[f] = static_cast<int64_t>(it->second.size());
  }
  return lengths;
}

// Makes two passes: backwards to find what is durable, then forwards to split the writes by the
// length each file had at that moment.
Analysis analyse(const Disk& before, const Log& log, size_t cut) {
  Analysis a;
  cut = std::min(cut, log.updates.size());
  a.durable.assign(cut, false);
  a.parts.assign(cut, Parts{});
  // Durable: a sync of the file (or of every directory of the entry) follows.
  std::set<int> synced_files;
  std::set<std::string> synced_dirs;
  // Going backwards, the sets hold just the syncs that come after update i. Syncs beyond the cut
  // are not seen, since they never happened. Within one file the durable data updates therefore
  // come before the pending ones.
  for (size_t i = cut; i-- > 0;) {
    const Update& u = log.updates[i];
    if (u.kind == Update::kSync) synced_files.insert(u.file);
    if (u.kind == Update::kSyncDirectory) synced_dirs.insert(u.path);
    if (is_data(u.kind)) a.durable[i] = synced_files.count(u.file) != 0;
    if (is_entry(u.kind)) {
      bool all = true;
      // A rename between two directories is durable only if both were synced afterwards.
      for (const std::string& d : directories_of(u)) all = all && synced_dirs.count(d) != 0;
      a.durable[i] = all;
    }
  }
  // These lengths follow the run as the program saw it, with every update applied, whatever a cut
  // later loses.
  std::vector<int64_t> live = lengths_before(before, log);
  for (size_t i = 0; i < cut; ++i) {
    const Update& u = log.updates[i];
    if (u.kind == Update::kWrite) {
      const int64_t length = live[static_cast<size_t>(u.file)];
      Parts& p = a.parts[i];
      p.length = length;
      p.end = u.at + static_cast<int64_t>(u.bytes.size());
      if (p.appends()) live[static_cast<size_t>(u.file)] = p.end;
      // Durable writes still had to move the length above, but they get no place in the chain, so
      // chain positions count pending pieces only.
      if (a.durable[i]) continue;
      if (p.in_place(u)) a.overwrites.push_back(i);
      if (p.appends()) a.chain[u.file].push_back(static_cast<size_t>(p.end - length));
    } else if (u.kind == Update::kLength) {
      live[static_cast<size_t>(u.file)] = u.at;
      if (!a.durable[i]) a.chain[u.file].push_back(0);
    } else if (is_entry(u.kind) && !a.durable[i]) {
      a.entries.push_back(i);
    }
  }
  return a;
}

// Grows the content with zeros where it is too short, then replaces n bytes, so the length changes
// only when the write reaches past the end.
void put(std::string& content, int64_t at, const std::string& bytes, size_t from, size_t n) {
  const size_t start = static_cast<size_t>(at);
  if (content.size() < start + n) content.resize(start + n, '\0');
  content.replace(start, n, bytes, from, n);
}

// The first n bytes of a write's append part, from the file's old end on:
// zeros up to at, then the write's bytes.
void append_part(std::string& content, const Update& u, const Parts& p, size_t n) {
  const std::string gap(static_cast<size_t>(std::max<int64_t>(0, u.at - p.length)), '\0');
  // Skips the bytes that belong to the in-place part: with length 100 and a write at 90, the first
  // 10 are dropped.
  const std::string all = gap + u.bytes.substr(static_cast<size_t>(std::max<int64_t>(0, p.length - u.at)));
  put(content, p.length, all, 0, std::min(n, all.size()));
}

// Replays the cut's updates in log order. Contents and names are kept apart, so a name can survive
// while its data is lost, which gives an empty or short file, and data can survive without a name.
Disk build(const Disk& before, const Log& log, const Analysis& a, const Cut& c) {
  const size_t cut = a.durable.size();
  // Every file's content: the log's files, then the untouched ones.
  std::vector<std::string> content(log.files.size());
  // Maps a path to an index in content. Two links to one file share the index and so show the same
  // bytes.
  std::map<std::string, int> entries;
  std::set<std::string> in_log;
  for (size_t f = 0; f < log.files.size(); ++f) {
    if (log.files[f].empty()) continue;
    const auto it = before.files.find(log.files[f]);
    if (it == before.files.end()) continue;
    content[f] = it->second;
    entries[log.files[f]] = static_cast<int>(f);
    in_log.insert(log.files[f]);
  }
  for (const auto& [path, bytes] : before.files) {
    if (in_log.count(path) != 0) continue;
    // Untouched files get indexes after the log's own, so the file numbers in the updates still
    // fit.
    entries[path] = static_cast<int>(content.size());
    content.push_back(bytes);
  }
  std::map<int, size_t> chain_seen;
  std::set<int> chain_stopped;
  // A pending append or length change: whether (and how much of) it is kept.
  auto chain_step = [&](int f, size_t bytes) -> size_t {
    // Counts the pending pieces of this file in the same order as the analysis did; durable
    // updates must not call this, or the positions would shift.
    const size_t k = chain_seen[f]++;
    if (chain_stopped.count(f) != 0) return 0;
    const auto kept = c.appends_kept.find(f);
    const size_t whole = kept == c.appends_kept.end() ? 0 : kept->second;
    // A length change adds 0 bytes, so 1 is returned just to say that it is kept.
    if (k < whole) return bytes == 0 ? 1 : bytes;
    // The first piece not kept whole ends the chain: later pending appends and length changes of
    // this file are lost too, so its growth is always cut off at one point. At most part of this
    // piece remains.
    chain_stopped.insert(f);
    const auto torn = c.torn_bytes.find(f);
    return torn == c.torn_bytes.end() || bytes == 0 ? 0 : std::min(torn->second, bytes);
  };
  for (size_t i = 0; i < cut; ++i) {
    const Update& u = log.updates[i];
    const bool keep = a.durable[i] || c.kept.count(i) != 0;
    if (u.kind == Update::kWrite) {
      std::string& file = content[static_cast<size_t>(u.file)];
      const Parts& p = a.parts[i];
      if (p.in_place(u) && keep) {
        // Over what the file holds in this state: a lost append holds nothing.
        const int64_t end = std::min({p.end, p.length, static_cast<int64_t>(file.size())});
        // If an append from 60 to 100 was lost, a kept overwrite of 50 to 80 writes only the 10
        // bytes up to 60.
        if (end > u.at) put(file, u.at, u.bytes, 0, static_cast<size_t>(end - u.at));
      }
      if (p.appends()) {
        const size_t n = static_cast<size_t>(p.end - p.length);
        const size_t kept = a.durable[i] ? n : chain_step(u.file, n);
        if (kept > 0) append_part(file, u, p, kept);
      }
    } else if (u.kind == Update::kLength) {
      if (a.durable[i] || chain_step(u.file, 0) > 0) content[static_cast<size_t>(u.file)].resize(static_cast<size_t>(u.at), '\0');
    } else if (is_entry(u.kind) && keep) {
      // A kept rename drops the old name and takes over the new one in the same step, replacing a
      // file that had it. A lost rename leaves both as they were.
      if (u.kind == Update::kRename) entries.erase(u.from);
      if (u.kind == Update::kUnlink) {
        entries.erase(u.path);
      } else {
        entries[u.path] = u.file;
      }
    }
  }
  Disk d;
  d.directories = before.directories;
  // Files without a name at the end are not part of the disk, even if their data was synced.
  for (const auto& [path, f] : entries) d.files[path] = content[static_cast<size_t>(f)];
  return d;
}

}  // namespace

// The empty Disk is enough here, because durability depends on the order of the syncs and not on
// file lengths. The indexes come out in log order.
std::vector<size_t> pending(const Log& log, size_t cut) {
  const Analysis a = analyse(Disk{}, log, cut);
  std::vector<size_t> out;
  for (size_t i = 0; i < a.durable.size(); ++i) {
    const Update::Kind k = log.updates[i].kind;
    if ((is_data(k) || is_entry(k)) && !a.durable[i]) out.push_back(i);
  }
  return out;
}

// Gives the disk as the running program saw it at the end of the log, with no power cut: each
// pending piece is kept whole.
Disk apply_all(const Disk& before, const Log& log) {
  const Analysis a = analyse(before, log, log.updates.size());
  Cut c;
  c.cut = log.updates.size();
  c.kept.insert(a.overwrites.begin(), a.overwrites.end());
  c.kept.insert(a.entries.begin(), a.entries.end());
  for (const auto& [f, pieces] : a.chain) c.appends_kept[f] = pieces.size();
  return build(before, log, a, c);
}

Disk state_after(const Disk& before, const Log& log, const Cut& cut) {
  return build(before, log, analyse(before, log, cut.cut), cut);
}

namespace {

// The name of a file for a state's description.
std::string file_name(const Log& log, int f) {
  // The first name a link or rename gives the file goes before its starting path.
  for (const Update& u : log.updates) {
    if (u.file == f && (u.kind == Update::kLink || u.kind == Update::kRename)) return u.path;
  }
  return log.files[static_cast<size_t>(f)].empty() ? "file " + std::to_string(f)
                                                   : log.files[static_cast<size_t>(f)];
}

// Everything pending kept, or nothing, for the files and entries chosen.
Cut extreme(const Analysis& a, const Log& log, size_t cut,
            const std::function<bool(int)>& file_kept,
            const std::function<bool(const std::string&)>& dir_kept) {
  Cut c;
  c.cut = cut;
  for (size_t i : a.overwrites) {
    if (file_kept(log.updates[i].file)) c.kept.insert(i);
  }
  for (size_t i : a.entries) {
    // A rename across directories is kept only when both of them are chosen.
    bool all = true;
    for (const std::string& d : directories_of(log.updates[i])) all = all && dir_kept(d);
    if (all) c.kept.insert(i);
  }
  for (const auto& [f, pieces] : a.chain) {
    if (file_kept(f)) c.appends_kept[f] = pieces.size();
  }
  return c;
}

}  // namespace

// The states with a plain pattern come first and random ones fill up to count. Fewer may come back
// when the log doesn't allow that many different disks. The same seed gives the same states with
// the same standard library.
std::vector<State> power_cut_states(const Disk& before, const Log& log, size_t count,
                                    uint32_t seed) {
  std::vector<State> states;
  std::set<size_t> seen;
  auto add = [&](const std::string& how, const Cut& c, const Analysis& a) {
    if (states.size() >= count) return;
    State s{how, build(before, log, a, c)};
    // The key tells disks apart by their files alone, as the directories are the same in every
    // state. The sizes mark where each file's bytes end.
    std::string key;
    for (const auto& [path, bytes] : s.disk.files) key += path + '\0' + std::to_string(bytes.size()) + '\0' + bytes;
    if (!seen.insert(std::hash<std::string>()(key)).second) return;
    states.push_back(std::move(s));
  };
  const size_t n = log.updates.size();
  const std::string whole = "cut " + std::to_string(n) + "/" + std::to_string(n) + ": ";
  const Analysis end = analyse(before, log, n);
  auto all = [](int) { return true; };
  auto none = [](int) { return false; };
  auto all_dirs = [](const std::string&) { return true; };
  auto no_dirs = [](const std::string&) { return false; };
  add(whole + "everything kept", extreme(end, log, n, all, all_dirs), end);
  add(whole + "nothing pending kept", extreme(end, log, n, none, no_dirs), end);
  std::set<int> files;
  for (const auto& [f, pieces] : end.chain) files.insert(f);
  for (size_t i : end.overwrites) files.insert(log.updates[i].file);
  for (int f : files) {
    add(whole + file_name(log, f) + " alone lagging",
        extreme(end, log, n, [f](int g) { return g != f; }, all_dirs), end);
    // No pending entry is kept here, so a file whose name is still pending doesn't show up; such a
    // state often equals an earlier one and is dropped.
    add(whole + file_name(log, f) + " alone ahead",
        extreme(end, log, n, [f](int g) { return g == f; }, no_dirs), end);
  }
  std::set<std::string> dirs;
  for (size_t i : end.entries) {
    for (const std::string& d : directories_of(log.updates[i])) dirs.insert(d);
  }
  for (const std::string& d : dirs) {
    add(whole + "entries of \"" + d + "\" alone lagging",
        extreme(end, log, n, all, [d](const std::string& e) { return e != d; }), end);
  }
  std::mt19937 random(seed);
  // Duplicates don't add a state, so the attempts are bounded: a count of 50 allows 1000 of them.
  for (size_t attempt = 0; states.size() < count && attempt < count * 20; ++attempt) {
    // Half the cuts after the whole log: a run that ended shortly before
    // the power went leaves all of it pending that no sync made durable.
    const size_t cut = random() % 2 == 0 ? n : random() % (n + 1);
    const Analysis a = analyse(before, log, cut);
    static const double kKeep[] = {0.2, 0.5, 0.8};
    const double p = kKeep[random() % 3];
    std::bernoulli_distribution kept(p);
    Cut c;
    c.cut = cut;
    for (size_t i : a.overwrites) {
      if (kept(random)) c.kept.insert(i);
    }
    for (size_t i : a.entries) {
      if (kept(random)) c.kept.insert(i);
    }
    for (const auto& [f, pieces] : a.chain) {
      // A third of the chains are kept whole, a third are lost and the rest stop at a random
      // piece.
      const unsigned mode = random() % 3;
      const size_t k = mode == 0 ? pieces.size() : mode == 1 ? 0 : random() % (pieces.size() + 1);
      c.appends_kept[f] = k;
      // Only the first piece that isn't kept can be torn. Length changes have size 0 and are
      // excluded; a piece of 20 bytes leaves 1 to 19.
      if (k < pieces.size() && pieces[k] > 1 && random() % 2 == 0) {
        c.torn_bytes[f] = 1 + random() % (pieces[k] - 1);
      }
    }
    char how[64];
    // The percentage is the chance for overwrites and entries; appends follow the modes above
    // instead.
    std::snprintf(how, sizeof how, "cut %zu/%zu: at random, %.0f%% kept", cut, n, p * 100);
    add(how, c, a);
  }
  return states;
}

}  // namespace vostrel::testing::power_cut
