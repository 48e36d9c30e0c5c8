// The file calls of a run of the built program, as strace saw them, in the
// words the fault sweep's recorder notes the host calls in: "open NAME",
// "create NAME", "close NAME", "read NAME BYTES", "write NAME BYTES",
// "truncate NAME" and "lock NAME", NAME the file's path below the run's
// directory. Calls of files outside it (the program's libraries, /dev/null,
// the terminal) and of directories are left out, and so are the calls a host
// call may make or not (looking names up, positioning).
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace vostrel::testing::trace {

inline bool strace_installed() { return access("/usr/bin/strace", X_OK) == 0; }

// The path of an fd strace decorated ("7</run/a/2.msg>") at or after from,
// relative to root ("" when it lies elsewhere); at gets where it ends.
inline std::string fd_path(const std::string& line, size_t from, const std::string& root,
                           size_t* at = nullptr) {
  const size_t open = line.find('<', from);
  const size_t close = open == std::string::npos ? open : line.find('>', open);
  if (close == std::string::npos) return "";
  if (at != nullptr) *at = close;
  const std::string path = line.substr(open + 1, close - open - 1);
  const std::string prefix = root + "/";
  return path.compare(0, prefix.size(), prefix) == 0 ? path.substr(prefix.size()) : "";
}

// An argument counted from the last one (back 0): in "..., 1235, 0) = 1234"
// with back 1, "1235".
inline std::string argument_from_end(const std::string& line, int back) {
  size_t end = line.rfind(") = ");
  for (int i = 0; i < back && end != std::string::npos; ++i) end = line.rfind(", ", end - 1);
  const size_t start = end == std::string::npos ? end : line.rfind(", ", end - 1);
  return start == std::string::npos ? "" : line.substr(start + 2, end - start - 2);
}

// The log strace -y -o wrote of a run in root, as calls.
inline std::vector<std::string> calls_in_log(const std::string& log, const std::string& root) {
  std::vector<std::string> calls;
  std::set<std::string> directories;
  std::ifstream in(log);
  std::string line;
  while (std::getline(in, line)) {
    const size_t paren = line.find('(');
    if (paren == std::string::npos) continue;
    const size_t name_at = line.rfind(' ', paren);
    const std::string call = line.substr(name_at == std::string::npos ? 0 : name_at + 1,
                                         paren - (name_at == std::string::npos ? 0 : name_at + 1));
    if (call == "openat") {
      const size_t q = line.find('"', paren);
      const std::string given = line.substr(q + 1, line.find('"', q + 1) - q - 1);
      const size_t result = line.rfind(") = ");
      const bool failed = line.compare(result + 4, 2, "-1") == 0;
      const std::string path = failed ? given : fd_path(line, result, root);
      if (path.empty() || given[0] == '/') continue;
      if (line.find("O_DIRECTORY") != std::string::npos) {
        directories.insert(path);
        continue;
      }
      calls.push_back((line.find("O_CREAT") != std::string::npos ? "create " : "open ") + path);
      continue;
    }
    const std::string path = fd_path(line, paren, root);
    if (path.empty() || directories.count(path) != 0) continue;
    if (call == "close") {
      calls.push_back("close " + path);
    } else if (call == "pread64" || call == "read") {
      calls.push_back("read " + path + " " + argument_from_end(line, call == "pread64" ? 1 : 0));
    } else if (call == "pwrite64" || call == "write") {
      calls.push_back("write " + path + " " + argument_from_end(line, call == "pwrite64" ? 1 : 0));
    } else if (call == "ftruncate") {
      calls.push_back("truncate " + path);
    } else if (call == "fcntl" && line.find("F_OFD_SETLK") != std::string::npos) {
      calls.push_back("lock " + path);
    }
  }
  return calls;
}

// The calls of the built program run with args in root, under strace.
inline std::vector<std::string> traced_calls(const std::string& program,
                                             const std::vector<std::string>& args,
                                             const std::string& root) {
  const std::string log = root + ".strace";
  std::string command = "cd '" + root + "' && strace -f -y -qq -o '" + log +
                        "' -e trace=openat,close,read,pread64,write,pwrite64,ftruncate,fcntl '" +
                        program + "'";
  for (const std::string& a : args) command += " '" + a + "'";
  command += " </dev/null >/dev/null 2>&1";
  std::vector<std::string> calls;
  if (std::system(command.c_str()) == -1) return calls;
  calls = calls_in_log(log, root);
  std::remove(log.c_str());
  return calls;
}

}  // namespace vostrel::testing::trace
