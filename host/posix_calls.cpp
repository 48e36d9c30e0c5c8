#include "host/posix_calls.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>

#include "host/files.h"
#include "host/settings.h"
#include "host/signals.h"

namespace vostrel::host {

namespace {

void on_alarm(int) {}

bool wait_for_lock_of(int fd, short type, int milliseconds) {
  // The board's own convention: bytes 16 to 21 of the message file only, so
  // that its other nodes read the base header and the messages meanwhile.
  struct flock whole {};
  whole.l_type = type;
  whole.l_whence = SEEK_SET;
  whole.l_start = kBoardLockAt;
  whole.l_len = kBoardLockLength;
  if (::fcntl(fd, F_OFD_SETLK, &whole) == 0) return true;
  if (errno != EAGAIN && errno != EACCES) return false;
  struct sigaction alarm_action {}, previous {};
  alarm_action.sa_handler = on_alarm;
  sigemptyset(&alarm_action.sa_mask);
  ::sigaction(SIGALRM, &alarm_action, &previous);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  bool held = false;
  int error = EINTR;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::microseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0 || stop_requested()) break;
    itimerval timer{};
    timer.it_value.tv_sec = static_cast<time_t>(left.count() / 1000000);
    timer.it_value.tv_usec = static_cast<suseconds_t>(left.count() % 1000000);
    ::setitimer(ITIMER_REAL, &timer, nullptr);
    held = ::fcntl(fd, F_OFD_SETLKW, &whole) == 0;
    error = errno;
    itimerval off{};
    ::setitimer(ITIMER_REAL, &off, nullptr);
    if (held || error != EINTR) break;
  }
  ::sigaction(SIGALRM, &previous, nullptr);
  errno = held ? 0 : error;
  return held;
}

}  // namespace

bool wait_for_lock(int fd) { return wait_for_lock_of(fd, F_WRLCK, settings().lock_wait_milliseconds); }

bool wait_for_shared_lock(int fd, int milliseconds) { return wait_for_lock_of(fd, F_RDLCK, milliseconds); }

int rename_no_replace(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  if (::link(from.c_str(), to.c_str()) != 0) return errno;
  ::unlink(from.c_str());
  return 0;
}

int give_name(int fd, const std::string& part, const std::string& to) {
  if (!part.empty()) return rename_no_replace(part, to);
  // The link from the handle itself, where the kernel lets this process make
  // it (newer kernels do for a file it opened; older ones only with the
  // capability to read any directory, and refuse it with ENOENT otherwise),
  // saves the lookup of the handle under /proc.
  static bool from_handle = true;
  const bool tried = from_handle;
  if (tried) {
    if (::linkat(fd, "", AT_FDCWD, to.c_str(), AT_EMPTY_PATH) == 0) return 0;
    if (errno != ENOENT && errno != EPERM && errno != EINVAL) return errno;
  }
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, to.c_str(), AT_SYMLINK_FOLLOW) != 0) return errno;
  // Refused from the handle, made from its /proc name: the kernel's rule.
  if (tried) from_handle = false;
  return 0;
}

int sync_data(int fd) {
  int done;
  do {
    done = ::fdatasync(fd);
  } while (done != 0 && errno == EINTR);
  if (done == 0 || errno == EINVAL) return 0;
  return errno;
}

int sync_directory_at(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  int done;
  do {
    done = ::fsync(fd);
  } while (done != 0 && errno == EINTR);
  const int error = done == 0 || errno == EINVAL ? 0 : errno;
  ::close(fd);
  return error;
}

int sync_file_system_of(int fd) {
#ifdef __linux__
  int done;
  do {
    done = ::syncfs(fd);
  } while (done != 0 && errno == EINTR);
  return done == 0 ? 0 : errno;
#else
  (void)fd;
  return ENOSYS;
#endif
}

}  // namespace vostrel::host
