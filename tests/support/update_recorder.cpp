/*
 * Forwards each call to the target and, when it succeeds below the root, appends what it changed
 * to the log. Calls on a handle find their file number first in handles_, then by inode in
 * by_inode_; the number is an index into log_.files. Calls on a name go through path_of, which
 * gives the path below the root. Whatever the call itself would change, such as a position, a name
 * or a link count, is read before forwarding. Closing and removing drop map entries, because the
 * system hands out handles and inodes again.
 */
#include "tests/support/update_recorder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "host/dos_lookup.h"
#include "host/dos_names.h"

namespace vostrel::testing::power_cut {

namespace fs = std::filesystem;

namespace {

// Linux ends the /proc/self/fd link of a file without a name with these 10 characters; sizeof also
// counts the closing NUL, hence the "- 1" where it is used.
constexpr const char kDeleted[] = " (deleted)";

std::string link_of(int handle) {
  std::error_code ec;
  // On failure the error_code form returns an empty path instead of throwing, and below_root then
  // rejects it as outside.
  return fs::read_symlink("/proc/self/fd/" + std::to_string(handle), ec).string();
}

bool inode_of(int handle, struct stat& st) { return ::fstat(handle, &st) == 0; }

}  // namespace

UpdateRecorder::UpdateRecorder(host::Files& target, const std::string& root)
    : ForwardingFiles(target), root_(fs::canonical(root).string()) {
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root_, ec); it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    if (ec || !it->is_regular_file(ec)) continue;
    struct stat st {};
    if (::lstat(it->path().c_str(), &st) != 0) continue;
    // The size before the push is the index the file is about to get, so number and position in
    // log_.files agree.
    by_inode_[st.st_ino] = static_cast<int>(log_.files.size());
    log_.files.push_back(fs::relative(it->path(), root_, ec).string());
  }
}

bool UpdateRecorder::below_root(const std::string& path, std::string& out) const {
  if (path == root_) {
    out.clear();
    return true;
  }
  // The added slash keeps siblings out: with root /tmp/a, /tmp/ab/x fails and /tmp/a/out/T gives
  // out/T.
  if (path.compare(0, root_.size() + 1, root_ + "/") != 0) return false;
  out = path.substr(root_.size() + 1);
  return true;
}

bool UpdateRecorder::path_of(const std::string& name, std::string& out) const {
  std::string path = host::resolve(host::os_path(name)).path;
  if (path.empty()) path = ".";
  std::error_code ec;
  // The weak form accepts an entry that does not exist, where canonical would report an error.
  return below_root(fs::weakly_canonical(fs::absolute(path, ec), ec).string(), out);
}

bool UpdateRecorder::name_of_handle(int handle, std::string& out) const {
  const std::string link = link_of(handle);
  const size_t n = sizeof kDeleted - 1;
  if (link.size() >= n && link.compare(link.size() - n, n, kDeleted) == 0) return false;
  return below_root(link, out);
}

int UpdateRecorder::file_of_handle(int handle) {
  const auto known = handles_.find(handle);
  if (known != handles_.end()) return known->second;
  struct stat st {};
  // This -1 is not remembered, so the next call tries again; the one for a file outside root is
  // kept until the handle is closed.
  if (!inode_of(handle, st)) return -1;
  const auto it = by_inode_.find(st.st_ino);
  if (it != by_inode_.end()) return handles_[handle] = it->second;
  // A file first seen now: made by the run, below root or without a name in
  // a directory there.
  std::string link = link_of(handle), path;
  const size_t n = sizeof kDeleted - 1;
  // Cutting the ending leaves a path in the directory the file was made in, enough to tell whether
  // it belongs to the run.
  if (link.size() >= n && link.compare(link.size() - n, n, kDeleted) == 0) link.resize(link.size() - n);
  if (!below_root(link, path)) return handles_[handle] = -1;
  const int file = static_cast<int>(log_.files.size());
  // The name stays empty as the file was not there at the start; its path comes with a link
  // update.
  log_.files.push_back("");
  by_inode_[st.st_ino] = file;
  return handles_[handle] = file;
}

void UpdateRecorder::opened(const host::Io& io) {
  if (io.dos_error == 0) file_of_handle(static_cast<int>(io.value));
}

void UpdateRecorder::created(const host::Io& io) {
  if (io.dos_error != 0) return;
  const int handle = static_cast<int>(io.value);
  // Taken before the lookup, which may add a file. With 3 files known, number 2 is an old file and
  // gets length 0; a new one gets number 3 and a link.
  const size_t files_before = log_.files.size();
  const int file = file_of_handle(handle);
  if (file < 0) return;
  if (static_cast<size_t>(file) < files_before) {
    // An existing file, emptied.
    add(Update{Update::kLength, file, 0, "", "", ""});
    return;
  }
  std::string path;
  // A file still without a name gets no link here; name_part notes it later.
  if (name_of_handle(handle, path)) add(Update{Update::kLink, file, 0, "", path, ""});
}

host::Io UpdateRecorder::open(const std::string& name, int access) {
  const host::Io io = ForwardingFiles::open(name, access);
  opened(io);
  return io;
}

host::Io UpdateRecorder::open_listed(const std::string& name, const host::Listing& listing,
                                     size_t i, int access) {
  const host::Io io = ForwardingFiles::open_listed(name, listing, i, access);
  opened(io);
  return io;
}

host::Io UpdateRecorder::create(const std::string& name) {
  const host::Io io = ForwardingFiles::create(name);
  created(io);
  return io;
}

host::Io UpdateRecorder::create_new(const std::string& name) {
  const host::Io io = ForwardingFiles::create_new(name);
  created(io);
  return io;
}

host::Io UpdateRecorder::create_part(const std::string& directory, const std::string& part_name) {
  const host::Io io = ForwardingFiles::create_part(directory, part_name);
  created(io);
  return io;
}

host::Io UpdateRecorder::name_part(int handle, const std::string& to, bool listed) {
  std::string from;
  // Read before the call, since afterwards the link of a renamed file shows the new name.
  const bool named = name_of_handle(handle, from);
  const host::Io io = ForwardingFiles::name_part(handle, to, listed);
  // The new name as found on disk: the handle of a file made without a name
  // still reads as one without, after it was named.
  std::string path;
  const int file = file_of_handle(handle);
  if (io.dos_error != 0 || file < 0 || !path_of(to, path)) return io;
  if (named) {
    add(Update{Update::kRename, file, 0, "", path, from});
  } else {
    add(Update{Update::kLink, file, 0, "", path, ""});
  }
  return io;
}

host::Io UpdateRecorder::close(int handle) {
  struct stat st {};
  // The link count can only be asked while the handle is open.
  const bool gone = inode_of(handle, st) && st.st_nlink == 0;
  const host::Io io = ForwardingFiles::close(handle);
  // The system reuses handle numbers, so an entry left here would give the next file opened the
  // old file's number.
  handles_.erase(handle);
  // A file without a name ends with its last handle: its inode may be
  // given to another.
  if (gone) by_inode_.erase(st.st_ino);
  return io;
}

host::Io UpdateRecorder::write(int handle, const uint8_t* data, size_t n) {
  const int file = file_of_handle(handle);
  // Seeking by 0 from the current position reports it without moving it; after the write it would
  // already lie past the bytes.
  const int64_t at = static_cast<uint32_t>(target().seek(handle, 0, 1).value);
  const host::Io io = ForwardingFiles::write(handle, data, n);
  if (io.dos_error != 0 || file < 0) return io;
  // A write of no bytes sets the file's end at the position: after a seek to 6, the log gets
  // length 6.
  if (n == 0) {
    add(Update{Update::kLength, file, at, "", "", ""});
  } else if (io.value > 0) {
    add(Update{Update::kWrite, file, at,
               std::string(reinterpret_cast<const char*>(data), static_cast<size_t>(io.value)), "", ""});
  }
  return io;
}

host::Io UpdateRecorder::truncate(int handle, int64_t length) {
  const int file = file_of_handle(handle);
  const host::Io io = ForwardingFiles::truncate(handle, length);
  if (io.dos_error == 0 && file >= 0) add(Update{Update::kLength, file, length, "", "", ""});
  return io;
}

host::Io UpdateRecorder::remove(const std::string& name) {
  std::string path;
  const bool below = path_of(name, path);
  struct stat st {};
  // Name and link count are both looked up while the entry still exists.
  const bool found = ::lstat(host::resolve(host::os_path(name)).path.c_str(), &st) == 0;
  const host::Io io = ForwardingFiles::remove(name);
  if (io.dos_error != 0 || !below) return io;
  add(Update{Update::kUnlink, -1, 0, "", path, ""});
  // The count is from before the removal, so 1 means the last name went and the inode may return
  // as a new file. With more names left, the file keeps its number.
  if (found && st.st_nlink <= 1) by_inode_.erase(st.st_ino);
  return io;
}

host::Io UpdateRecorder::sync(int handle) {
  const int file = file_of_handle(handle);
  const host::Io io = ForwardingFiles::sync(handle);
  if (io.dos_error == 0 && file >= 0) add(Update{Update::kSync, file, 0, "", "", ""});
  return io;
}

host::Io UpdateRecorder::sync_directory(const std::string& directory) {
  const host::Io io = ForwardingFiles::sync_directory(directory);
  std::string dir = host::without_trailing_slash(host::os_path(directory)), path;
  // An empty name means the current directory; if that is root, the path noted is empty too.
  if (io.dos_error == 0 && path_of(dir.empty() ? "." : dir, path)) {
    add(Update{Update::kSyncDirectory, -1, 0, "", path, ""});
  }
  return io;
}

host::Io UpdateRecorder::sync_file_system(int handle) {
  const host::Io io = ForwardingFiles::sync_file_system(handle);
  if (io.dos_error != 0) return io;
  // Runs over the whole list, files removed since included, as entries never leave log_.files.
  for (size_t file = 0; file < log_.files.size(); ++file) {
    add(Update{Update::kSync, static_cast<int>(file), 0, "", "", ""});
  }
  return io;
}

}  // namespace vostrel::testing::power_cut
