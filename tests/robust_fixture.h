// Test only: the small import and export fixtures of the robustness tests,
// built byte by byte, the runs of the built program in child processes, and
// the checks of what a run left behind (a message base walked block by
// block, its index, the FidoNet files of an area).
#pragma once

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/support/stored_files.h"
#include "tests/support/test_support.h"
#include "util/binary_records.h"

namespace vostrel::testing::robust {

// A FidoNet message file: the four text fields NUL-filled, zero words, eight
// blanks, zero words, then the body and its NUL.
inline std::string fido_message(const std::string& from, const std::string& to,
                                const std::string& subject, const std::string& body,
                                const std::string& date = "05 Jan 91  12:34:00") {
  return testing::fido_message(from, to, subject, date, body);
}

inline std::string fill(const std::string& s, size_t width, char c) { return padded(s, width, c); }

// One stored message: header block and body blocks; text lines end in 227.
struct Stored {
  char echo = ' ';
  char status = ' ';
  std::string subject = "STORED";
  std::string text;
  int blocks = -1;  // -1: as many as the text needs
};

inline PcbMessage as_pcb(const Stored& m) {
  PcbMessage p;
  p.echo = m.echo;
  p.status = m.status;
  p.subject = m.subject;
  p.text = m.text;
  p.block_count = m.blocks;
  return p;
}

inline std::string stored_message(const Stored& m, double number) {
  return pcb_message(as_pcb(m), number);
}

// A message file from block 2 on and its index (one entry per message, then
// zero entries up to index_entries).
using Base = PcbBase;

inline Base build_base(const std::vector<Stored>& messages, size_t index_entries = 1024) {
  Base b;
  const double n = static_cast<double>(messages.size());
  b.messages = base_header(n, messages.empty() ? 0 : 1, n);
  std::vector<PcbMessage> stored;
  for (const Stored& m : messages) stored.push_back(as_pcb(m));
  add_messages(b, stored, 1);
  while (b.index.size() < index_entries * 4) b.index += mbf(0);
  return b;
}

// The configuration of one area: address, log, the area "Area" with the
// FidoNet directory dir/ and the message base base/M.
inline std::string area_config(const std::string& dir) {
  return "1:2/3\r\nvostrel.log\r\nArea\r\n" + dir + "/\r\nbase/M\r\n";
}

// An import area under root: the configuration file config, the directories
// in/ and base/, and in/1.msg (first), which the marker says an earlier run
// took in. The base is the caller's.
inline void import_area(const std::string& root, const std::string& config,
                        const std::string& first) {
  make_dir(root + "/in");
  make_dir(root + "/base");
  write_file(root + "/" + config, area_config("in"));
  write_file(root + "/in/1.msg", first);
  write_file(root + "/in/LASTMSG.PCB", std::string("\x01\x00", 2));
}

// An export area under root: the configuration file config, an empty FidoNet
// directory out/, and the base base/M with its index.
inline void export_area(const std::string& root, const std::string& config, const Base& b) {
  make_dir(root + "/out");
  make_dir(root + "/base");
  write_file(root + "/" + config, area_config("out"));
  write_base(root + "/base/M", b);
}

// An export area under root (export_area) whose base holds n messages with
// the subjects "MSG 1" to "MSG n" and 1 to 5 text lines each, every seventh
// without the echo flag.
inline void numbered_export(const std::string& root, const std::string& config, int n) {
  std::vector<Stored> messages;
  for (int i = 1; i <= n; ++i) {
    Stored m;
    m.echo = i % 7 == 0 ? ' ' : 'E';
    m.subject = "MSG " + std::to_string(i);
    for (int l = 0; l < 1 + i % 5; ++l) m.text += "text " + std::to_string(l) + " of " + std::to_string(i) + "\xE3";
    messages.push_back(m);
  }
  export_area(root, config, build_base(messages));
}

// The messages of a message file walked from block 2 by their block counts.
struct Walk {
  std::vector<size_t> headers;  // header block numbers, counted from 1
  std::vector<std::string> heads;
  std::vector<std::string> bodies;
  bool whole = false;  // the walk met no block count 0 and ended at the end of the file
};

inline Walk walk_base(const std::string& file) {
  Walk w;
  size_t at = 128;
  for (;;) {
    if (at == file.size()) {
      w.whole = file.size() >= 128;
      return w;
    }
    if (at + 128 > file.size()) return w;
    const size_t n = static_cast<uint8_t>(file[at + 9]);
    if (n == 0 || at + n * 128 > file.size()) return w;
    w.headers.push_back(at / 128 + 1);
    w.heads.push_back(file.substr(at, 128));
    w.bodies.push_back(file.substr(at + 128, (n - 1) * 128));
    at += n * 128;
  }
}

// Where the index entry of each walked message lies, counted in entries:
// its number less the base's low number (bytes 4 to 7 of the file).
inline std::vector<size_t> entry_places(const std::string& file, const Walk& w) {
  const double low = mbf_at(file, 4);
  std::vector<size_t> places;
  for (const std::string& head : w.heads) places.push_back(static_cast<size_t>(mbf_at(head, 1) - low));
  return places;
}

// Whether the index names the header block of every walked message at its
// number's entry.
inline bool index_names_walked(const std::string& file, const Walk& w, const std::string& index) {
  const std::vector<size_t> places = entry_places(file, w);
  for (size_t k = 0; k < w.headers.size(); ++k) {
    if (mbf_at(index, places[k] * 4) != static_cast<double>(w.headers[k])) return false;
  }
  return true;
}

// The julian day of a header date MM-DD-YY (years 00 to 78 in 2000 to 2078,
// 79 to 99 in the 1900s): the days since 12-31-1899; 0 when it is no date.
inline int julian_of(const std::string& date) {
  auto two = [&](size_t at) {
    return at + 2 <= date.size() && isdigit(static_cast<unsigned char>(date[at])) &&
                   isdigit(static_cast<unsigned char>(date[at + 1]))
               ? (date[at] - '0') * 10 + (date[at + 1] - '0')
               : -1;
  };
  const int m = two(0), d = two(3), yy = two(6);
  if (m < 1 || m > 12 || d < 1 || d > 31 || yy < 0) return 0;
  const int y = (yy <= 78 ? 2000 : 1900) + yy;
  // Days from 1970-01-01 of a civil date (the proleptic Gregorian calendar).
  auto days = [](int year, int month, int day) {
    year -= month <= 2;
    const int era = (year >= 0 ? year : year - 399) / 400;
    const int yoe = year - era * 400;
    const int doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    return era * 146097 + yoe * 365 + yoe / 4 - yoe / 100 + doy - 719468;
  };
  return days(y, m, d) - days(1899, 12, 31);
}

// The .IDX a base's file calls for: a record for every number from its low
// to its high number, each message the walk meets (its number not repeated)
// in its number's, the others those of numbers without a message.
inline std::string expected_idx(const std::string& file) {
  const Walk w = walk_base(file);
  const double high = mbf_at(file, 0), low = mbf_at(file, 4);
  std::map<double, std::string> records;
  double previous = -1;
  for (size_t k = 0; k < w.heads.size(); ++k) {
    const std::string& h = w.heads[k];
    const double n = mbf_at(h, 1);
    if (n != previous && n >= low && n <= high) {
      const auto offset = static_cast<int32_t>((w.headers[k] - 1) * 128);
      records[n] = idx_record(static_cast<uint8_t>(h[120]) == 226 ? -offset : offset,
                              static_cast<int32_t>(n), h.substr(23, 25), h.substr(58, 25), h[0],
                              static_cast<uint16_t>(julian_of(h.substr(10, 8))));
    }
    previous = n;
  }
  std::string idx;
  for (double n = low; n <= high; ++n) {
    idx += records.count(n) != 0 ? records[n] : idx_empty(static_cast<int32_t>(n));
  }
  return idx;
}

// A message header without its message number (bytes 1 to 4).
inline std::string head_without_number(const std::string& head) {
  return head.substr(0, 1) + head.substr(5);
}

// The FidoNet *.msg files of a directory by number, with their bytes.
inline std::map<int, std::string> msg_files(const std::string& dir) {
  std::map<int, std::string> out;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(dir, ec)) {
    std::string name = e.path().filename().string();
    std::string lower = name;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) {
      return static_cast<char>(std::tolower(c));
    });
    if (lower.size() < 5 || lower.compare(lower.size() - 4, 4, ".msg") != 0) continue;
    const std::string stem = lower.substr(0, lower.size() - 4);
    if (stem.empty() || stem.find_first_not_of("0123456789") != std::string::npos) continue;
    out[std::stoi(stem)] = read_file(e.path().string());
  }
  return out;
}

// Every file under root (relative path -> bytes).
inline std::map<std::string, std::string> tree(const std::string& root) {
  std::map<std::string, std::string> out;
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    if (ec) break;
    if (it->is_regular_file(ec)) {
      out[std::filesystem::relative(it->path(), root, ec).string()] = read_file(it->path().string());
    }
  }
  return out;
}

// The 2-byte count of a LASTMSG.PCB, or -1 when there is none.
inline int marker_value(const std::string& path) {
  if (!exists(path)) return -1;
  const std::string b = read_file(path);
  if (b.size() < 2) return b.empty() ? 0 : -2;
  return static_cast<uint8_t>(b[0]) + 256 * static_cast<uint8_t>(b[1]);
}

// In the child of a fork: the built program with the arguments, in the
// directory cwd. Never returns (126: no such directory, 127: no program).
[[noreturn]] inline void exec_program(const std::vector<std::string>& args,
                                      const std::string& cwd) {
  if (chdir(cwd.c_str()) != 0) _exit(126);
  std::vector<std::string> words{VOSTREL_BINARY};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  execv(VOSTREL_BINARY, argv.data());
  _exit(127);
}

// The built program started in the background, standard input and output
// on /dev/null; its process id.
inline pid_t start_program(const std::vector<std::string>& args, const std::string& cwd) {
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid != 0) return pid;
  const int null_fd = open("/dev/null", O_RDWR);
  if (null_fd >= 0) {
    dup2(null_fd, 0);
    dup2(null_fd, 1);
  }
  exec_program(args, cwd);
}

// The wait status of a child once it has ended.
inline int wait_status(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

// One run of the built program with a bound on its time: killed (SIGKILL)
// once it has run for limit_seconds, which a sound run never comes near.
struct BoundedRun {
  int exit_code = -1;  // -1 when it did not exit
  int signal = 0;      // the signal that ended it, 0 when it exited
  bool killed = false; // ended by the time bound
  std::string out;     // standard output: the screen dump
  std::string err;     // standard error: sanitizer reports
  long max_rss_kb = 0; // the run's peak resident memory
};

// address_space, when not 0, limits the run's address space in bytes (as
// prlimit --as does). A uid other than 0 runs the program as that user and
// group, without supplementary groups (exit code 125 when they cannot be
// taken).
inline BoundedRun run_bounded(const std::vector<std::string>& args, const std::string& cwd,
                              int limit_seconds = 120, rlim_t address_space = 0, uid_t uid = 0,
                              gid_t gid = 0) {
  BoundedRun r;
  int out_pipe[2], err_pipe[2];
  if (pipe(out_pipe) != 0 || pipe(err_pipe) != 0) return r;
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid < 0) return r;
  if (pid == 0) {
    const int null_fd = open("/dev/null", O_RDONLY);
    if (null_fd >= 0) dup2(null_fd, 0);
    dup2(out_pipe[1], 1);
    dup2(err_pipe[1], 2);
    close(out_pipe[0]);
    close(out_pipe[1]);
    close(err_pipe[0]);
    close(err_pipe[1]);
    if (address_space != 0) {
      const rlimit limit{address_space, address_space};
      setrlimit(RLIMIT_AS, &limit);
    }
    if (uid != 0 && (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(uid) != 0)) _exit(125);
    exec_program(args, cwd);
  }
  close(out_pipe[1]);
  close(err_pipe[1]);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(limit_seconds);
  pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
  std::string* sinks[2] = {&r.out, &r.err};
  int open_fds = 2;
  while (open_fds > 0) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      kill(pid, SIGKILL);
      r.killed = true;
      break;
    }
    const int n = poll(fds, 2, static_cast<int>(std::min<long long>(left.count(), 1000)));
    if (n < 0 && errno != EINTR) break;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      char buffer[65536];
      const ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
      if (got > 0) {
        sinks[i]->append(buffer, static_cast<size_t>(got));
      } else if (got == 0 || errno != EINTR) {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open_fds;
      }
    }
  }
  for (const pollfd& f : fds) {
    if (f.fd >= 0) close(f.fd);
  }
  int status = 0;
  rusage usage{};
  while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
  }
  r.max_rss_kb = usage.ru_maxrss;
  if (WIFEXITED(status)) r.exit_code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) r.signal = WTERMSIG(status);
  return r;
}

}  // namespace vostrel::testing::robust
