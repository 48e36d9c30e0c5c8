// DOS names on a POSIX host: path separators, letter case and 8.3 masks.
// Pure text work; the directory reading is the caller's.
#pragma once

#include <string>

namespace vostrel::host {

// The path as the operating system takes it: every backslash turned into "/",
// nothing else changed.
std::string os_path(const std::string& dos_path);

// True when the two names are equal with ASCII letters compared without
// regard to case.
bool same_name(const std::string& a, const std::string& b);

// True when name, read as a DOS 8.3 name, matches the mask. The name splits
// at its only dot into a stem of 1 to 8 bytes and an extension of 0 to 3; a
// name with more dots or longer parts matches nothing. The mask splits at its
// first dot into stem and extension patterns (no dot: the extension must be
// empty). "*" matches any run, also an empty one, "?" exactly one byte, each
// within its part; letters compare without regard to case.
bool matches_83(const std::string& name, const std::string& mask);

// A path split at its last "/": the directory part keeps its trailing "/"
// ("" for a bare name), the last component follows.
struct SplitPath {
  std::string directory;
  std::string last;
};
SplitPath split_last(const std::string& path);

}  // namespace vostrel::host
