// The entry on disk that a DOS name means: each component looked up without
// regard to letter case where the name as given names nothing.
#pragma once

#include <sys/stat.h>

#include <string>

namespace vostrel::host {

// A DOS name turned into the path on disk, as far as its entries exist.
struct Resolved {
  std::string path;
  bool exists = false;  // the path names an entry that stat can reach
  struct stat st {};
};

// The path as given when it names an entry; otherwise looked up component by
// component, the rest staying as given from the first component without an
// entry. A path ending in "/" names its directory.
Resolved resolve(const std::string& path);

// "a/b/" -> "a/b", "/" stays.
std::string without_trailing_slash(std::string path);

// A directory's path as the start of its entries' paths: "a/b" -> "a/b/",
// "/" stays.
std::string directory_prefix(const std::string& directory);

}  // namespace vostrel::host
