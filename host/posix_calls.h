// The POSIX calls behind a few of the host's file services: the lock of a
// whole file and the naming of a new file without replacing another.
#pragma once

#include <string>

namespace vostrel::host {

// Waits for the exclusive open-file-description lock of the whole file open
// on fd, at most lock_wait() (5 minutes unless a test shortened it): an
// interval timer breaks the blocking wait off when the time is up. True when
// the lock is held; otherwise errno tells why (EINTR when the time ran out or
// a stop was asked for).
bool wait_for_lock(int fd);

// Gives the file from the name to, never over an existing file: one call,
// or, where the file system cannot do that, a second name and the first
// removed. 0 or the errno of the failure.
int rename_no_replace(const std::string& from, const std::string& to);

// The name to for the open file fd: a file without a name gets it as a link
// (which never replaces a file); one made under the name part is renamed. 0
// or the errno of the failure.
int give_name(int fd, const std::string& part, const std::string& to);

}  // namespace vostrel::host
