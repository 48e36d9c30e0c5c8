/*
 * Gives tests their scratch directories, file and hex helpers, and two ways to run the program.
 * The forking route wires the child's output to a pipe or pseudo-terminal, drains both streams
 * until they end, and only then collects the exit status. The in-process route resets shared run
 * and screen state, enters the working directory and calls the entry function, so its effects stay
 * visible to the caller. Most failures are recorded as test failures while the helper still
 * returns, so a caller can receive a partial or default result; a temporary directory that cannot
 * be made throws instead.
 */
#include "tests/support/test_support.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "host/process.h"
#include "host/testing/seams.h"
#include "host/screen.h"
#include "run/run_state.h"
#include "run/vostrel.h"

namespace vostrel::testing {

namespace fs = std::filesystem;

namespace {

// Gives every entry under path its owner's read, write and search bits, so
// the tree can be removed.
void make_writable(const fs::path& path) {
  std::error_code ec;
  // The bits are added before the listing below, because a directory its owner cannot read or
  // search could not be walked. Errors are dropped, so one stubborn entry does not stop the
  // others.
  fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, ec);
  // symlink_status looks at the link itself, so the walk does not descend through a link into a
  // directory outside the tree.
  if (!fs::is_directory(fs::symlink_status(path, ec))) return;
  for (const auto& entry : fs::directory_iterator(path, ec)) make_writable(entry.path());
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

TempDir::TempDir() {
  const char* base = std::getenv("TMPDIR");
  // An empty TMPDIR counts as unset. mkdtemp overwrites the six X characters in place, hence the
  // writable, NUL-terminated copy in buffer.
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/vostrel-test-XXXXXX";
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (mkdtemp(buffer.data()) == nullptr) {
    throw std::runtime_error("mkdtemp failed: " + std::string(std::strerror(errno)));
  }
  path_ = buffer.data();
}

TempDir::~TempDir() {
  // Errors go into ec because a destructor must not throw; a tree that resists removal is left
  // behind silently.
  std::error_code ec;
  make_writable(path_);
  fs::remove_all(path_, ec);
}

std::string TempDir::operator/(const std::string& name) const { return path_ + "/" + name; }

void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Closed before the check, so a failure while flushing the last buffered bytes is reported too.
  out.close();
  EXPECT_TRUE(out) << "cannot write " << path;
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in) << "cannot read " << path;
  std::ostringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

bool exists(const std::string& path) {
  struct stat st;
  // lstat does not follow links, so a dangling symbolic link counts as existing.
  return lstat(path.c_str(), &st) == 0;
}

void make_dir(const std::string& path) {
  std::error_code ec;
  fs::create_directories(path, ec);
  EXPECT_FALSE(ec) << "cannot create directory " << path << ": " << ec.message();
}

void set_read_only(const std::string& path, bool read_only) {
  std::error_code ec;
  if (read_only) {
    // Takes the write bit from all three classes, while the other branch gives back only the
    // owner's: mode 664 becomes 444 and then 644.
    fs::permissions(path, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove, ec);
  } else {
    fs::permissions(path, fs::perms::owner_write, fs::perm_options::add, ec);
  }
  EXPECT_FALSE(ec) << "cannot change mode of " << path << ": " << ec.message();
}

std::string from_hex(const std::string& text) {
  std::string out;
  // The first digit of a pair waiting for its second, or -1 between pairs. Blanks leave it alone,
  // so "4 1" also gives one byte: 4 * 16 + 1 = 65, an "A".
  int high = -1;
  for (char c : text) {
    int digit = hex_digit(c);
    if (digit < 0) {
      EXPECT_TRUE(c == ' ' || c == '\n' || c == '\t') << "bad hex character '" << c << "'";
      continue;
    }
    if (high < 0) {
      high = digit;
    } else {
      out.push_back(static_cast<char>(high * 16 + digit));
      high = -1;
    }
  }
  EXPECT_LT(high, 0) << "odd number of hex digits";
  return out;
}

std::string hex(const std::string& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (i > 0) out.push_back(' ');
    // Unsigned, since a negative char would index outside digits. Byte 227 gives 227 >> 4 = 14 and
    // 227 & 15 = 3, so "e3".
    auto b = static_cast<unsigned char>(bytes[i]);
    out.push_back(digits[b >> 4]);
    out.push_back(digits[b & 15]);
  }
  return out;
}

namespace {

// The two ends of the program's standard output: [0] read here, [1] given to
// the program. A pipe, or a pseudo-terminal's master and slave.
bool open_output(const RunOptions& options, int fds[2]) {
  if (!options.terminal) {
    if (pipe(fds) == 0) return true;
    ADD_FAILURE() << "pipe failed: " << std::strerror(errno);
    return false;
  }
  return open_terminal(fds, options.rows, options.columns);
}

}  // namespace

bool open_terminal(int fds[2], int rows, int columns) {
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  // The slave can be opened only after grantpt and unlockpt have succeeded. O_NOCTTY keeps either
  // end from becoming this process's controlling terminal.
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
    ADD_FAILURE() << "no pseudo-terminal: " << std::strerror(errno);
    if (master >= 0) close(master);
    return false;
  }
  int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
  if (slave < 0) {
    ADD_FAILURE() << "cannot open the pseudo-terminal: " << std::strerror(errno);
    close(master);
    return false;
  }
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  // Set before any program runs on the slave, so its first size query already sees these values.
  ioctl(slave, TIOCSWINSZ, &size);
  fds[0] = master;
  fds[1] = slave;
  return true;
}

namespace {


// Reads both descriptors to their ends, whichever has something first, so a
// program that fills one while the other is read never stalls.
void read_both(int out_fd, int err_fd, std::string& out, std::string& err) {
  struct pollfd fds[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
  std::string* into[2] = {&out, &err};
  int open_fds = 2;
  char buffer[4096];
  while (open_fds > 0) {
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      ADD_FAILURE() << "poll failed: " << std::strerror(errno);
      return;
    }
    for (int i = 0; i < 2; ++i) {
      // poll skips negative descriptors and reports no events for them, which is how a finished
      // stream drops out while the other is still read.
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        into[i]->append(buffer, static_cast<size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        // End of the pipe, or EIO once the terminal's other side is gone.
        fds[i].fd = -1;
        --open_fds;
      }
    }
  }
}

}  // namespace

RunResult run_vostrel(const std::vector<std::string>& args, const std::string& cwd,
                      const RunOptions& options) {
  RunResult result;
  int out_fds[2];
  if (!open_output(options, out_fds)) return result;
  int err_fds[2];
  if (pipe(err_fds) != 0) {
    ADD_FAILURE() << "pipe failed: " << std::strerror(errno);
    close(out_fds[0]);
    close(out_fds[1]);
    return result;
  }
  // Empties the stdio buffers first, so the child does not inherit a copy of unwritten output.
  std::fflush(nullptr);
  pid_t pid = fork();
  if (pid < 0) {
    ADD_FAILURE() << "fork failed: " << std::strerror(errno);
    for (int fd : {out_fds[0], out_fds[1], err_fds[0], err_fds[1]}) close(fd);
    return result;
  }
  if (pid == 0) {
    int null_fd = open("/dev/null", O_RDONLY);
    if (null_fd >= 0) {
      dup2(null_fd, 0);
      close(null_fd);
    }
    dup2(out_fds[1], 1);
    dup2(options.errors_in_out ? out_fds[1] : err_fds[1], 2);
    for (int fd : {out_fds[0], out_fds[1], err_fds[0], err_fds[1]}) close(fd);
    // Groups go first, since setuid gives up the right to change them. Coming before chdir, this
    // makes entering cwd subject to the new user's rights.
    if (options.user != 0 &&
        (setgroups(0, nullptr) != 0 || setgid(options.user) != 0 || setuid(options.user) != 0)) {
      _exit(125);
    }
    if (chdir(cwd.c_str()) != 0) _exit(126);
    if (!options.term.empty()) setenv("TERM", options.term.c_str(), 1);
    std::vector<char*> argv;
    std::string program = VOSTREL_BINARY;
    argv.push_back(program.data());
    std::vector<std::string> words(args);
    for (auto& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    // Reached only when execv fails. _exit skips the exit handlers and test framework state copied
    // from the parent.
    _exit(127);
  }
  // The parent must drop its write ends, or read_both would never see the streams end.
  close(out_fds[1]);
  close(err_fds[1]);
  // Reading comes before waitpid: a child blocked on a full pipe would never exit.
  read_both(out_fds[0], err_fds[0], result.out, result.err);
  close(out_fds[0]);
  close(err_fds[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) {
      ADD_FAILURE() << "waitpid failed: " << std::strerror(errno);
      return result;
    }
  }
  if (WIFEXITED(status)) {
    result.exit_code = WEXITSTATUS(status);
  } else {
    // A death by signal leaves exit_code at -1.
    ADD_FAILURE() << "vostrel ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : -1);
  }
  return result;
}

RunResult run_vostrel(const std::vector<std::string>& args, const std::string& cwd) {
  return run_vostrel(args, cwd, RunOptions{});
}

std::vector<std::string> dump_lines(const std::string& dump) {
  std::vector<std::string> lines;
  if (dump.empty()) return lines;
  std::string body = dump;
  // Only one line feed is dropped, so blank rows survive: "a\n\n" gives "a" and "", and a lone
  // "\n" gives one empty row.
  if (body.back() == '\n') body.pop_back();
  size_t start = 0;
  for (;;) {
    size_t end = body.find('\n', start);
    if (end == std::string::npos) {
      lines.push_back(body.substr(start));
      break;
    }
    lines.push_back(body.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

namespace {

// Changes into a directory for its life and back again at the end.
class ChangeDirectory {
 public:
  explicit ChangeDirectory(const std::string& path) {
    char* old = getcwd(nullptr, 0);
    previous_ = old ? old : "";
    std::free(old);
    ok_ = chdir(path.c_str()) == 0;
    EXPECT_TRUE(ok_) << "cannot change to " << path;
  }
  ~ChangeDirectory() {
    // Goes back only if the constructor's change succeeded.
    if (ok_ && !previous_.empty() && chdir(previous_.c_str()) != 0) {
      ADD_FAILURE() << "cannot change back to " << previous_;
    }
  }
  ChangeDirectory(const ChangeDirectory&) = delete;
  ChangeDirectory& operator=(const ChangeDirectory&) = delete;
  bool ok() const { return ok_; }

 private:
  std::string previous_;
  bool ok_ = false;
};

}  // namespace

std::string lock_found(const std::string& path, long start, long length) {
  const int fd = ::open(path.c_str(), O_RDWR);
  if (fd < 0) return "?";
  struct flock range {};
  range.l_type = F_WRLCK;
  range.l_whence = SEEK_SET;
  range.l_start = start;
  range.l_len = length;
  std::string found = "?";
  // Open file description locks belong to the open file, not the process, so this fresh descriptor
  // also sees locks held elsewhere in the same process. The call overwrites range with a
  // conflicting lock, or sets l_type to F_UNLCK.
  if (::fcntl(fd, F_OFD_GETLK, &range) == 0) {
    found = range.l_type == F_UNLCK ? "" : std::to_string(range.l_start) + "+" + std::to_string(range.l_len);
  }
  ::close(fd);
  return found;
}

int run_in_process(const std::vector<std::string>& args, const std::string& cwd) {
  reset_run_state();
  host::screen() = host::Screen();
  // Lives until the function returns, so the old directory is restored after run_to_end has
  // produced the exit code.
  ChangeDirectory in_cwd(cwd);
  if (!in_cwd.ok()) return -1;
  // The program name takes the first place, as in argv, with the caller's arguments after it.
  std::vector<std::string> words{"vostrel"};
  words.insert(words.end(), args.begin(), args.end());
  host::set_arguments(words);
  return run_to_end(VOSTREL);
}

}  // namespace vostrel::testing
