#include "host/places.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "host/dos_error.h"
#include "host/dos_lookup.h"
#include "host/dos_names.h"

namespace vostrel::host {

namespace {

std::string upper_ascii(std::string s) {
  for (char& c : s) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return s;
}

// The canonical path of an existing entry; "" when there is none.
std::string canonical(const std::string& path) {
  char buffer[PATH_MAX];
  return ::realpath(path.c_str(), buffer) != nullptr ? std::string(buffer) : std::string();
}

}  // namespace

std::string entry_key(const std::string& dos_name) {
  const Resolved r = resolve(os_path(dos_name));
  // An entry that exists is its device and inode: links of every kind lead
  // to the same key.
  if (r.exists) {
    return "@" + std::to_string(r.st.st_dev) + ":" + std::to_string(r.st.st_ino);
  }
  std::string head = without_trailing_slash(r.path);
  std::string rest;
  for (;;) {
    const std::string found = canonical(head.empty() ? "." : head);
    if (!found.empty()) return found == "/" && !rest.empty() ? rest : found + rest;
    const SplitPath split = split_last(head);
    if (split.last.empty() || head == "." || head == "/") return head + rest;
    if (split.last != ".") rest = "/" + upper_ascii(split.last) + rest;
    head = split.directory.empty() ? "." : without_trailing_slash(split.directory);
  }
}

uint16_t create_refusal(const std::string& dos_name) {
  if (dos_name.empty()) return kDosFileNotFound;
  const Resolved r = resolve(os_path(dos_name));
  // A create never writes through a symbolic link, to a file or to nothing.
  struct stat own {};
  if (::lstat(r.path.c_str(), &own) == 0 && S_ISLNK(own.st_mode)) return kDosAccessDenied;
  if (r.exists) {
    // The read-only attribute holds as the host's create keeps it, also for
    // root.
    if (S_ISDIR(r.st.st_mode) || (r.st.st_mode & S_IWUSR) == 0) return kDosAccessDenied;
    if (S_ISREG(r.st.st_mode) && ::access(r.path.c_str(), W_OK) != 0) return dos_error_of(errno);
    return 0;
  }
  const std::string directory = split_last(r.path).directory;
  const std::string dir = directory.empty() ? "." : directory;
  struct stat st {};
  if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return kDosPathNotFound;
  if (::access(dir.c_str(), W_OK | X_OK) != 0) return dos_error_of(errno);
  return 0;
}

}  // namespace vostrel::host
