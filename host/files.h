// The file interface everything above the host layer uses. It stands in for
// the DOS file services on a POSIX host: names are DOS-style (backslashes
// become "/", each path component is looked up without regard to letter
// case), failures carry DOS error numbers, and nothing is buffered.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "host/listing.h"

namespace vostrel::host {

// One host call's outcome: a handle, byte count or position, and the DOS
// error number (0 when the call worked).
struct Io {
  int64_t value = 0;
  uint16_t dos_error = 0;
};

// What a directory search or an existence test sees of one entry. Hidden is a
// name starting with "."; read-only is a mode without the owner's write bit.
struct Entry {
  std::string name;  // name only, as stored on disk
  bool read_only = false;
  bool hidden = false;
  bool directory = false;
  bool plain() const { return !read_only && !hidden && !directory; }
};

// The longest a lock is waited for: 5 minutes.
constexpr int kLockWaitMilliseconds = 5 * 60 * 1000;
// The bytes a lock covers: 16 to 21 of a message file, the board's own lock
// (its base header's lock field), which leaves the header's numbers and the
// messages readable by the board's other nodes.
constexpr long kBoardLockAt = 16;
constexpr long kBoardLockLength = 6;

// Kinds of host call, for counting and for fault injection.
enum class Call {
  kOpen, kCreate, kClose, kRead, kWrite, kSeek, kTruncate, kRemove, kList, kStat, kLock, kRename,
  kSync, kSyncDirectory
};
constexpr size_t kCallKinds = 14;

class Files {
 public:
  virtual ~Files() = default;
  // Opens an existing file; access 0 read, 1 write, 2 read and write. Never
  // creates. A directory, or write access to a read-only file, gives 5.
  // Every open for writing (here, create, create_new and a create_part made
  // under its part name) gives 5, opening nothing, when the name's last
  // component is a symbolic link, and when the file is open for writing
  // under another name (a hard link) on another handle. Reading follows
  // links.
  virtual Io open(const std::string& name, int access) = 0;
  // Creates the file or empties the existing one (its case-insensitive match),
  // open for reading and writing. An existing read-only file gives 5; an
  // existing FIFO is opened for writing only, and gives 5 without a reader.
  // A refused file (a link, another name of a file written) is not emptied.
  virtual Io create(const std::string& name) = 0;
  // Creates the file only when no entry of that name (in any letter case,
  // a link to nothing included) exists; 80 (file exists) otherwise.
  virtual Io create_new(const std::string& name) = 0;
  virtual Io close(int handle) = 0;
  // Reads or writes up to n bytes in one system call; value is the count.
  virtual Io read(int handle, uint8_t* data, size_t n) = 0;
  virtual Io write(int handle, const uint8_t* data, size_t n) = 0;
  // Moves the position: origin 0 start, 1 current, 2 end. The target is taken
  // modulo 2^32; value is the target as a signed 32-bit number.
  virtual Io seek(int handle, int64_t offset, int origin) = 0;
  // Cuts or extends the file to length bytes; the position is not moved.
  virtual Io truncate(int handle, int64_t length) = 0;
  // The length in bytes of the file open on handle, however large (not taken
  // modulo 2^32); the position is not moved. A call of the kind kSeek.
  virtual Io length(int handle) = 0;
  virtual Io remove(const std::string& name) = 0;
  // The entries of the mask's directory whose names match its last component
  // as DOS 8.3 names ("*" and "?"), in directory order. A missing directory
  // gives 3; no match is an empty list and no error.
  virtual Io list(const std::string& mask, std::vector<Entry>& out) = 0;
  // The entry a name resolves to; 2 or 3 when there is none.
  virtual Io stat(const std::string& name, Entry& out) = 0;
  // Creates a file that has no name yet in the directory, open for reading
  // and writing: a run that ends before name_part leaves nothing behind.
  // Where the file system cannot do that, the file is made as part_name in
  // the directory (an old one emptied), which then stays behind.
  virtual Io create_part(const std::string& directory, const std::string& part_name) = 0;
  // Gives the file of a create_part handle the name to, only when no file of
  // that name exists: 80 (file exists) otherwise. With listed, the
  // caller has listed the directory and knows that no other letter case of
  // to exists there: the last component is taken exactly as given.
  virtual Io name_part(int handle, const std::string& to, bool listed) = 0;
  // Takes the exclusive lock of bytes 16 to 21 of the file open on handle
  // (which must be open for writing; an open-file-description lock, which
  // conflicts with other programs' record locks), waiting while another run
  // or program holds a lock on any of them, at most kLockWaitMilliseconds.
  // Nothing else of the file is locked. 32 (sharing violation)
  // when the wait ran out or a signal for the end of the run came while
  // waiting. The lock belongs to the open file: it goes when the handle is
  // closed, not when another handle of the same file is.
  virtual Io lock(int handle) = 0;
  // Takes the shared lock of the same bytes of the file open on handle for
  // reading (an open-file-description read lock: it keeps off the exclusive
  // lock of a run or of the board, not another reader's), waiting at most
  // milliseconds while another run or program holds a lock that excludes it.
  // 32 when the wait ran out or a signal for the end of the run came while
  // waiting. It goes with the handle, as lock's does.
  virtual Io lock_shared(int handle, int milliseconds) = 0;

  // The search of list, kept as a Listing. With modes, each entry's mode and
  // size are looked up (sized); without, only the directory entry's own type
  // is taken, and only an entry of unknown type or a link is looked up: the
  // directories are told, read-only bits and sizes are not.
  virtual Io list_into(const std::string& mask, Listing& out, bool modes) = 0;
  // What list(mask) would fail with (0 when it would not), found without
  // reading the directory past its first entries.
  virtual Io probe_list(const std::string& mask) = 0;
  // Opens entry i of a listing that this Files made of name's directory: when
  // the search saw a plain file, at the name it found, without looking the
  // name up again and without touching the file's access time where the
  // system allows it; otherwise, or when that open fails, as open(name).
  virtual Io open_listed(const std::string& name, const Listing& listing, size_t i, int access) = 0;

  // Makes what was written to the file open on handle durable: once it
  // returns, a power cut leaves the file's bytes and its length as they are
  // now. The data sync (fdatasync) is enough for that: a changed length is
  // among what it writes out, as everything the data needs to be read back;
  // only the times and the mode, which no reader of these files relies on,
  // would need the full sync. A handle with nothing durable behind it (a
  // FIFO, a terminal) has nothing to sync: 0.
  virtual Io sync(int handle) = 0;
  // Makes the entries of a directory durable: a file created, named, renamed
  // or removed there is so after a power cut, which the sync of the file
  // itself does not promise. The directory is a DOS name looked up as the
  // directory of a list mask ("" the current one, a trailing separator
  // allowed); 3 when it is missing or no directory.
  virtual Io sync_directory(const std::string& directory) = 0;
  // Makes what was written to every file of the file system that holds the
  // file open on handle durable, in one call (syncfs): for many new files
  // at once, one wait where a sync of each would wait for each. 1 (invalid
  // function) where the host has no such call: the caller then syncs each
  // file.
  virtual Io sync_file_system(int handle) = 0;
};

// The POSIX implementation.
Files& posix_files();

// The implementation in use: the POSIX one unless a test installed another
// (host/testing/seams.h).
Files& files();

// Closes every handle still open (the end of a run), in order, each by a
// close of the implementation in use.
void close_all_files();

}  // namespace vostrel::host
