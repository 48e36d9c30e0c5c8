// The POSIX calls behind a few of the host's file services: the lock of a
// whole file, the naming of a new file without replacing another, and the
// syncs that make what was written durable.
#pragma once

#include <string>

namespace vostrel::host {

// Waits for the exclusive open-file-description lock of bytes 16 to 21
// (kBoardLockAt, kBoardLockLength) of the file open on fd, at most the settings' lock wait (5 minutes unless a test shortened
// it): an interval timer breaks the blocking wait off when the time is up. True when
// the lock is held; otherwise errno tells why (EINTR when the time ran out or
// a stop was asked for).
bool wait_for_lock(int fd);
// The same for the shared lock of those bytes (fd open for reading), waiting
// at most milliseconds.
bool wait_for_shared_lock(int fd, int milliseconds);

// Gives the file from the name to, never over an existing file: one call,
// or, where the file system cannot do that, a second name and the first
// removed. 0 or the errno of the failure.
int rename_no_replace(const std::string& from, const std::string& to);

// The name to for the open file fd: a file without a name gets it as a link
// (which never replaces a file); one made under the name part is renamed. 0
// or the errno of the failure.
int give_name(int fd, const std::string& part, const std::string& to);

// The data of fd written out to the disk (fdatasync, again when a signal
// broke it off). 0, or the errno of the failure; a file the system cannot
// sync because it holds nothing durable (a FIFO, a terminal) gives 0.
int sync_data(int fd);

// The entries of the directory at path written out to the disk (the
// directory opened and synced). 0, or the errno of the failure; a file
// system that cannot sync a directory gives 0.
int sync_directory_at(const std::string& path);

// Everything written to the file system that holds fd written out to the
// disk (syncfs). 0, or the errno of the failure; ENOSYS where the system has
// no such call.
int sync_file_system_of(int fd);

}  // namespace vostrel::host
