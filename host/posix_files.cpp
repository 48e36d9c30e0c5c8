// The DOS file services on POSIX: DOS names resolved to the entries on disk,
// DOS attributes checked here (so they hold when running as root), errno
// turned into DOS numbers, one system call per read or write. Each handle's
// position is kept here and reads and writes name it (pread, pwrite), so a
// positioning costs no system call unless it is taken from the end of the
// file; a file that cannot be positioned (a pipe, a terminal) is read and
// written in order. A file opened for writing is never reached through a
// symbolic link in its last component, and is never open for writing under
// two names at once (see one_name).
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>
#include <vector>

#include "host/dos_error.h"
#include "host/dos_lookup.h"
#include "host/dos_names.h"
#include "host/files.h"
#include "host/posix_calls.h"
#include "host/settings.h"

namespace vostrel::host {

namespace {

// Handles 0 to 4 belong to the standard devices on DOS.
constexpr int kFirstHandle = 5;

Io failure(uint16_t dos_error) { return Io{-1, dos_error}; }

bool is_read_only(const struct stat& st) { return (st.st_mode & S_IWUSR) == 0; }

// A lock's wait as a host call's outcome: 32 when the time ran out or a stop
// was asked for (errno EINTR).
Io lock_outcome(bool held) {
  if (held) return Io{0, 0};
  if (errno == EINTR) return failure(kDosSharingViolation);
  return failure(dos_error_of(errno));
}

// The open flags of a DOS access: 0 read, 1 write, 2 read and write; -1 for
// any other.
int access_flags(int access) {
  static const int kFlags[] = {O_RDONLY, O_WRONLY, O_RDWR};
  return access >= 0 && access <= 2 ? kFlags[access] : -1;
}

// The DOS number of a failed call on path: a missing name is 3 when its
// directory is missing too.
uint16_t error_on(int error, const std::string& path) {
  if (error != ENOENT) return dos_error_of(error);
  std::string dir = split_last(path).directory;
  if (dir.empty()) return kDosFileNotFound;
  struct stat st {};
  if (::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return kDosFileNotFound;
  return kDosPathNotFound;
}

Entry entry_of(const std::string& name, const struct stat& st) {
  Entry e;
  e.name = name;
  e.read_only = is_read_only(st);
  e.hidden = !name.empty() && name[0] == '.';
  e.directory = S_ISDIR(st.st_mode);
  return e;
}

// One matching directory entry into the listing. A failed lookup (a link to
// nothing, an entry removed meanwhile) leaves the entry out.
void add_entry(int dir_fd, const dirent& e, const std::string& name, bool modes, Listing& out) {
  const uint8_t hidden = name[0] == '.' ? Listing::kHidden : 0;
  if (!modes && e.d_type != DT_UNKNOWN && e.d_type != DT_LNK) {
    const bool special = e.d_type != DT_DIR && e.d_type != DT_REG;
    out.add(name,
            static_cast<uint8_t>(hidden | (e.d_type == DT_DIR ? Listing::kDirectory : 0) |
                                 (special ? Listing::kSpecial : 0)),
            0);
    return;
  }
  // Looked up from the open directory: no walk along the path per entry.
  struct stat st {};
  if (::fstatat(dir_fd, e.d_name, &st, 0) != 0) return;
  const bool special = !S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode);
  const uint8_t flags = static_cast<uint8_t>(hidden | (is_read_only(st) ? Listing::kReadOnly : 0) |
                                             (S_ISDIR(st.st_mode) ? Listing::kDirectory : 0) |
                                             (special ? Listing::kSpecial : 0));
  out.add(name, flags, static_cast<uint64_t>(st.st_size));
}

// A signed 32-bit number from its 32 bits.
int64_t as_signed32(uint32_t u) {
  return u >= 0x80000000u ? static_cast<int64_t>(u) - 0x100000000LL : static_cast<int64_t>(u);
}

class PosixFiles : public Files {
 public:
  Io open(const std::string& name, int access) override {
    const int flags = access_flags(access);
    if (flags < 0) return failure(kDosInvalidAccess);
    Resolved r = resolve(os_path(name));
    if (r.exists) {
      // Only regular files: a FIFO, device or directory is refused before
      // any open could wait on it or read it without end.
      if (!S_ISREG(r.st.st_mode)) return failure(kDosAccessDenied);
      if (access != 0 && is_read_only(r.st)) return failure(kDosAccessDenied);
    }
    if (access == 0) return open_handle(r.path, flags);
    return open_for_writing(r.path, flags);
  }

  Io create(const std::string& name) override {
    Resolved r = resolve(os_path(name));
    if (r.exists && (S_ISDIR(r.st.st_mode) || is_read_only(r.st))) {
      return failure(kDosAccessDenied);
    }
    // A FIFO is taken (a sysop's logger reads the log from one) when its
    // reader is there, for writing only: opened for reading too it would be
    // its own reader, and what is written would be lost when it is closed.
    // Without a reader the open fails at once (5) rather than wait.
    if (r.exists && S_ISFIFO(r.st.st_mode)) return open_for_writing(r.path, O_WRONLY);
    return emptied(open_for_writing(r.path, O_RDWR | O_CREAT));
  }

  Io create_new(const std::string& name) override {
    Resolved r = resolve(os_path(name));
    if (r.exists) return failure(kDosFileExists);
    Io io = open_for_writing(r.path, O_RDWR | O_CREAT | O_EXCL);
    if (io.dos_error != 0 && last_error_ == EEXIST) return failure(kDosFileExists);
    return io;
  }

  Io create_part(const std::string& directory, const std::string& part_name) override {
    std::string dir = os_path(directory);
    if (!dir.empty() && dir.back() != '/') dir += "/";
    // The directory as given is the usual case, and then needs no lookup.
    Io io = open_part(dir, part_name);
    if (io.dos_error != 0 && last_error_ == ENOENT && !dir.empty()) {
      Resolved found = resolve(without_trailing_slash(dir));
      io = open_part(directory_prefix(found.path), part_name);
    }
    return io;
  }

  Io name_part(int handle, const std::string& to, bool listed) override {
    if (!is_open(handle)) return failure(kDosInvalidHandle);
    Handle& h = handles_[static_cast<size_t>(handle)];
    SplitPath split = split_last(os_path(to));
    std::string target = split.directory + split.last;
    if (!listed) {
      Resolved r = resolve(os_path(to));
      if (r.exists) return failure(kDosFileExists);
      target = r.path;
    }
    int error = give_name(handle, h.part, target);
    if (error == ENOENT && listed && !split.directory.empty()) {
      Resolved dir = resolve(without_trailing_slash(split.directory));
      target = directory_prefix(dir.path) + split.last;
      error = give_name(handle, h.part, target);
    }
    if (error == 0) {
      h.part.clear();
      return Io{0, 0};
    }
    if (error == EEXIST) return failure(kDosFileExists);
    return failure(error_on(error, target));
  }

  Io close(int handle) override {
    if (!is_open(handle)) return failure(kDosInvalidHandle);
    handles_[static_cast<size_t>(handle)] = Handle();
    if (::close(handle) != 0 && errno != EINTR) return failure(dos_error_of(errno));
    return Io{0, 0};
  }

  Io read(int handle, uint8_t* data, size_t n) override {
    if (!is_open(handle)) return failure(kDosInvalidHandle);
    return transfer(
        handles_[static_cast<size_t>(handle)], [&] { return ::read(handle, data, n); },
        [&](off_t at) { return ::pread(handle, data, n, at); });
  }

  Io write(int handle, const uint8_t* data, size_t n) override {
    if (!is_open(handle)) return failure(kDosInvalidHandle);
    Handle& h = handles_[static_cast<size_t>(handle)];
    if (n == 0) {
      // A write of nothing makes the position the end of the file.
      if (::ftruncate(handle, static_cast<off_t>(h.position)) != 0) {
        return failure(dos_error_of(errno));
      }
      return Io{0, 0};
    }
    return transfer(
        h, [&] { return ::write(handle, data, n); },
        [&](off_t at) { return ::pwrite(handle, data, n, at); });
  }

  Io seek(int handle, int64_t offset, int origin) override {
    if (!is_open(handle)) return failure(kDosInvalidHandle);
    if (origin < 0 || origin > 2) return failure(kDosInvalidFunction);
    Handle& h = handles_[static_cast<size_t>(handle)];
    if (h.stream) {
      // No position of its own: the system says what a move does.
      if (::lseek(handle, 0, SEEK_CUR) < 0) return failure(dos_error_of(errno));
    }
    uint64_t base = 0;
    if (origin == 1) base = h.position;
    if (origin == 2) {
      struct stat st {};
      if (::fstat(handle, &st) != 0) return failure(dos_error_of(errno));
      base = static_cast<uint64_t>(st.st_size);
    }
    // No move: the position is the target already (the end, when it can be
    // named in 32 bits).
    if (origin != 0 && offset == 0 && (origin == 1 || base <= 0xFFFFFFFFu)) {
      if (origin == 2) h.position = base;
      return Io{as_signed32(static_cast<uint32_t>(base)), 0};
    }
    uint32_t target = static_cast<uint32_t>(base + static_cast<uint64_t>(offset));
    h.position = target;
    return Io{as_signed32(target), 0};
  }

  Io truncate(int handle, int64_t length) override {
    if (!is_open(handle)) return failure(kDosInvalidHandle);
    if (::ftruncate(handle, static_cast<off_t>(length)) != 0) return failure(dos_error_of(errno));
    return Io{0, 0};
  }

  Io length(int handle) override {
    if (!is_open(handle)) return failure(kDosInvalidHandle);
    struct stat st {};
    if (::fstat(handle, &st) != 0) return failure(dos_error_of(errno));
    return Io{static_cast<int64_t>(st.st_size), 0};
  }

  Io remove(const std::string& name) override {
    Resolved r = resolve(os_path(name));
    if (r.exists && (S_ISDIR(r.st.st_mode) || is_read_only(r.st))) {
      return failure(kDosAccessDenied);
    }
    if (::unlink(r.path.c_str()) != 0) return failure(error_on(errno, r.path));
    return Io{0, 0};
  }

  Io list(const std::string& mask, std::vector<Entry>& out) override {
    out.clear();
    Listing l;
    Io r = list_into(mask, l, true);
    if (r.dos_error != 0) return r;
    out.reserve(l.size());
    for (size_t i = 0; i < l.size(); ++i) {
      Entry e;
      e.name = l.name(i);
      e.read_only = l.read_only(i);
      e.hidden = l.hidden(i);
      e.directory = l.directory(i);
      out.push_back(std::move(e));
    }
    return r;
  }

  Io list_into(const std::string& mask, Listing& out, bool modes) override {
    out.clear();
    SplitPath split = split_last(os_path(mask));
    std::string prefix;
    uint16_t refused = 0;
    DIR* d = open_directory(split.directory, prefix, refused);
    if (d == nullptr) return failure(refused);
    // readdir gives null both at the end and on an error; only an error
    // sets errno. A listing cut short by an error is no listing: a count
    // from it would be too low.
    errno = 0;
    std::string name;
    while (const dirent* e = ::readdir(d)) {
      name = e->d_name;
      if (matches_83(name, split.last)) add_entry(::dirfd(d), *e, name, modes, out);
      errno = 0;
    }
    const int error = errno;
    ::closedir(d);
    if (error != 0) {
      out.clear();
      return failure(dos_error_of(error));
    }
    out.sized = modes;
    out.directory_found = prefix;
    out.found = true;
    return Io{static_cast<int64_t>(out.size()), 0};
  }

  Io probe_list(const std::string& mask) override {
    SplitPath split = split_last(os_path(mask));
    std::string prefix;
    uint16_t refused = 0;
    DIR* d = open_directory(split.directory, prefix, refused);
    if (d == nullptr) return failure(refused);
    errno = 0;
    ::readdir(d);
    const int error = errno;
    ::closedir(d);
    if (error != 0) return failure(dos_error_of(error));
    return Io{0, 0};
  }

  Io open_listed(const std::string& name, const Listing& listing, size_t i, int access) override {
    // Only a file that is read is opened at its listed name: a write goes
    // through the checks of open.
    const int flags = access_flags(access);
    if (!listing.found || !listing.sized || !listing.plain(i) || listing.special(i) ||
        flags != O_RDONLY) {
      return open(name, access);
    }
    const std::string path = listing.directory_found + listing.name(i);
    Io io = open_handle(path, flags | noatime_);
    if (io.dos_error != 0 && last_error_ == EPERM && noatime_ != 0) {
      // Not the owner of the file: the access time is the kernel's to keep.
      noatime_ = 0;
      io = open_handle(path, flags);
    }
    // Renamed, removed or changed since the search: the full lookup says why.
    if (io.dos_error != 0) return open(name, access);
    return io;
  }

  Io sync(int handle) override {
    if (!is_open(handle)) return failure(kDosInvalidHandle);
    if (handles_[static_cast<size_t>(handle)].stream) return Io{0, 0};
    const int error = sync_data(handle);
    return error == 0 ? Io{0, 0} : failure(dos_error_of(error));
  }

  Io sync_directory(const std::string& directory) override {
    std::string path = ".";
    const std::string given = without_trailing_slash(os_path(directory));
    if (!given.empty()) {
      Resolved dir = resolve(given);
      if (!dir.exists || !S_ISDIR(dir.st.st_mode)) return failure(kDosPathNotFound);
      path = dir.path;
    }
    const int error = sync_directory_at(path);
    if (error == 0) return Io{0, 0};
    return failure(error == ENOENT || error == ENOTDIR ? kDosPathNotFound : dos_error_of(error));
  }

  Io sync_file_system(int handle) override {
    if (!is_open(handle)) return failure(kDosInvalidHandle);
    const int error = sync_file_system_of(handle);
    if (error == 0) return Io{0, 0};
    return failure(error == ENOSYS ? kDosInvalidFunction : dos_error_of(error));
  }

  Io stat(const std::string& name, Entry& out) override {
    Resolved r = resolve(os_path(name));
    if (!r.exists) {
      struct stat st {};
      int error = ::stat(r.path.c_str(), &st) == 0 ? ENOENT : errno;
      return failure(error_on(error, r.path));
    }
    out = entry_of(split_last(without_trailing_slash(r.path)).last, r.st);
    return Io{0, 0};
  }

  Io lock(int handle) override {
    if (!is_open(handle)) return failure(kDosInvalidHandle);
    return lock_outcome(wait_for_lock(handle));
  }

  Io lock_shared(int handle, int milliseconds) override {
    if (!is_open(handle)) return failure(kDosInvalidHandle);
    return lock_outcome(wait_for_shared_lock(handle, milliseconds));
  }

  // The handles open now, in order.
  std::vector<int> open_handles() const {
    std::vector<int> open;
    for (size_t fd = 0; fd < handles_.size(); ++fd) {
      if (handles_[fd].open) open.push_back(static_cast<int>(fd));
    }
    return open;
  }

 private:
  bool is_open(int handle) const {
    return handle >= 0 && static_cast<size_t>(handle) < handles_.size() &&
           handles_[static_cast<size_t>(handle)].open;
  }

  // A file without a name in dir ("" the current directory, else ending in
  // "/"), or, where there are none, dir + part_name (emptied).
  Io open_part(const std::string& dir, const std::string& part_name) {
    if (!settings().named_parts_only) {
      Io io = open_handle(dir.empty() ? "." : dir, O_TMPFILE | O_RDWR);
      if (io.dos_error == 0 || (last_error_ != EOPNOTSUPP && last_error_ != EISDIR &&
                                last_error_ != EINVAL)) {
        return io;
      }
    }
    Io io = emptied(open_for_writing(dir + part_name, O_RDWR | O_CREAT));
    if (io.dos_error == 0) handles_[static_cast<size_t>(io.value)].part = dir + part_name;
    return io;
  }

  // Opens path for writing (flags hold the access), never through a
  // symbolic link in its last component: a link there, dangling or not,
  // gives 5 and nothing is opened, whatever it points at. Directories on
  // the way may be links. A file open for writing under another name
  // (one_name) is closed again and gives 5 too.
  Io open_for_writing(const std::string& path, int flags) {
    Io io = open_handle(path, flags | O_NOFOLLOW);
    if (io.dos_error != 0) return io;
    const int fd = static_cast<int>(io.value);
    if (one_name(fd, path)) return io;
    close(fd);
    last_error_ = EACCES;
    return failure(kDosAccessDenied);
  }

  // A file that open_for_writing gave, emptied as a create empties it: only
  // once it is known to be no link and not open for writing under another
  // name.
  Io emptied(Io io) {
    if (io.dos_error != 0) return io;
    const int fd = static_cast<int>(io.value);
    if (::ftruncate(fd, 0) == 0) return io;
    const int error = errno;
    close(fd);
    last_error_ = error;
    return failure(dos_error_of(error));
  }

  // A file open for writing and where it is named: its device and inode,
  // the directory's device and inode (the same however the path reaches
  // it, through links or not) and the name in it.
  struct Place {
    bool known = false;
    dev_t device = 0;
    ino_t inode = 0;
    dev_t directory_device = 0;
    ino_t directory_inode = 0;
    std::string name;
    bool same_file(const Place& other) const {
      return known && other.known && device == other.device && inode == other.inode;
    }
    bool same_entry(const Place& other) const {
      return directory_device == other.directory_device &&
             directory_inode == other.directory_inode && name == other.name;
    }
  };

  static Place place_of(int fd, const std::string& path) {
    Place place;
    struct stat file {};
    struct stat dir {};
    const SplitPath split = split_last(path);
    if (::fstat(fd, &file) != 0 ||
        ::stat(split.directory.empty() ? "." : split.directory.c_str(), &dir) != 0) {
      return place;
    }
    place = Place{true, file.st_dev, file.st_ino, dir.st_dev, dir.st_ino, split.last};
    return place;
  }

  // Whether the file open on fd, opened for writing under path, is open for
  // writing under no other name: false when another handle has it so under
  // a second name (a hard link). The runs hold the base open for writing
  // while they write its indexes, the marker and the log, so an index, a
  // marker or a log that is the base itself is refused before a byte of
  // it is written. The handle keeps the place while it is open.
  bool one_name(int fd, const std::string& path) {
    Place place = place_of(fd, path);
    for (size_t other = 0; other < handles_.size(); ++other) {
      const Handle& h = handles_[other];
      if (static_cast<int>(other) != fd && h.open && h.written.same_file(place) &&
          !h.written.same_entry(place)) {
        return false;
      }
    }
    handles_[static_cast<size_t>(fd)].written = std::move(place);
    return true;
  }

  // Opens path (new files get 0666 less the umask) and keeps the handle at
  // kFirstHandle or above.
  // Never waits: a FIFO that took the place of the file since it was looked
  // up opens (or fails) at once, and is then refused.
  Io open_handle(const std::string& path, int flags) {
    if (!low_handles_taken_) take_low_handles();
    int fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NONBLOCK, 0666);
    last_error_ = fd < 0 ? errno : 0;
    // ENXIO: a FIFO without a reader; ELOOP: a link where O_NOFOLLOW refuses one.
    if (fd < 0) {
      const bool refused =
          last_error_ == ENXIO || (last_error_ == ELOOP && (flags & O_NOFOLLOW) != 0);
      return failure(refused ? kDosAccessDenied : error_on(last_error_, path));
    }
    if (fd < kFirstHandle) {
      int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, kFirstHandle);
      int error = errno;
      ::close(fd);
      if (moved < 0) {
        last_error_ = error;
        return failure(dos_error_of(error));
      }
      fd = moved;
    }
    if (static_cast<size_t>(fd) >= handles_.size()) handles_.resize(static_cast<size_t>(fd) + 1);
    handles_[static_cast<size_t>(fd)] = Handle{true, 0, false, {}, {}};
    return Io{fd, 0};
  }

  // The free descriptors below kFirstHandle are filled once, for the life of
  // the process, so that a file's open lands at kFirstHandle or above in one
  // call rather than being moved there every time.
  void take_low_handles() {
    low_handles_taken_ = true;
    for (;;) {
      int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
      if (fd < 0) return;
      if (fd >= kFirstHandle) {
        ::close(fd);
        return;
      }
    }
  }

  struct Handle {
    bool open = false;
    uint64_t position = 0;  // where the next read or write starts
    bool stream = false;    // cannot be positioned: read and written in order
    std::string part;       // a create_part file made with a name: that name
    Place written;          // a file opened for writing: what it is and its name
  };

  // Opens the directory part of a mask (a DOS name, resolved; "" for the
  // current directory) for reading: the stream, prefix the directory as
  // found with its "/" ("" for the current one). nullptr with the DOS error
  // in refused (3 for a directory that is missing or no directory).
  static DIR* open_directory(const std::string& directory, std::string& prefix,
                             uint16_t& refused) {
    prefix.clear();
    if (!directory.empty()) {
      Resolved dir = resolve(without_trailing_slash(directory));
      if (!dir.exists || !S_ISDIR(dir.st.st_mode)) {
        refused = kDosPathNotFound;
        return nullptr;
      }
      prefix = directory_prefix(dir.path);
    }
    DIR* d = ::opendir(prefix.empty() ? "." : prefix.c_str());
    if (d == nullptr) refused = errno == ENOENT ? kDosPathNotFound : dos_error_of(errno);
    return d;
  }

  // One read or write: at the handle's position (pread, pwrite) until the
  // file turns out to have none (a pipe, a terminal), from then on in order.
  // The position moves on by the count.
  template <typename InOrder, typename AtPosition>
  static Io transfer(Handle& h, InOrder in_order, AtPosition at_position) {
    ssize_t done;
    do {
      done = h.stream ? in_order() : at_position(static_cast<off_t>(h.position));
    } while (done < 0 && errno == EINTR);
    if (done < 0 && errno == ESPIPE && !h.stream) {
      h.stream = true;
      return transfer(h, in_order, at_position);
    }
    if (done < 0) return failure(dos_error_of(errno));
    h.position += static_cast<uint64_t>(done);
    return Io{done, 0};
  }

  std::vector<Handle> handles_;
  bool low_handles_taken_ = false;
  int last_error_ = 0;  // errno of the last open_handle
  int noatime_ = O_NOATIME;  // dropped once the system refuses it
};

PosixFiles& the_posix_files() {
  static PosixFiles instance;
  return instance;
}

// Constant-initialized: in place before any code of the process runs.
Settings the_settings;

}  // namespace

Files& posix_files() { return the_posix_files(); }

Files& files() { return settings().files != nullptr ? *settings().files : posix_files(); }

Settings& settings() { return the_settings; }

void close_all_files() {
  // Each through the implementation in use, which may be a test double that
  // sees every call; one it did not close is closed here all the same.
  for (int handle : the_posix_files().open_handles()) {
    if (files().close(handle).dos_error != 0) the_posix_files().close(handle);
  }
}

}  // namespace vostrel::host
