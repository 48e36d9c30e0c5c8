/*
 * Decides how DOS names compare, match masks and split, on strings alone. matches_83 cuts name and
 * mask into stem and extension and gives each pair to matches_part. split_last knows only "/" as a
 * separator, so a path with backslashes needs os_path first.
 */
#include "host/dos_names.h"

#include <cstddef>

namespace vostrel::host {

namespace {

char fold(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Glob match of a whole part: "*" any run, "?" one byte, letters folded.
bool matches_part(const std::string& text, const std::string& pattern) {
  size_t t = 0;
  size_t p = 0;
  size_t star = std::string::npos;
  size_t resume = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      // Notes the latest star and lets it match nothing at first; a later mismatch lengthens its
      // run by one byte and retries. For "17" against "*7", "1" fails on "7", the run becomes "1"
      // and "7" then matches.
      star = p++;
      resume = t;
    } else if (p < pattern.size() && (pattern[p] == '?' || fold(pattern[p]) == fold(text[t]))) {
      ++p;
      ++t;
    } else if (star != std::string::npos) {
      p = star + 1;
      t = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  // Pattern left over means the text ran out too early: "1" against "1?" stops at p = 1 of 2.
  return p == pattern.size();
}

}  // namespace

std::string os_path(const std::string& dos_path) {
  std::string path = dos_path;
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  return path;
}

bool same_name(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (fold(a[i]) != fold(b[i])) return false;
  }
  return true;
}

bool matches_83(const std::string& name, const std::string& mask) {
  size_t dot = name.find('.');
  if (dot != std::string::npos && name.find('.', dot + 1) != std::string::npos) return false;
  std::string stem = name.substr(0, dot);
  std::string ext = dot == std::string::npos ? "" : name.substr(dot + 1);
  if (stem.empty() || stem.size() > 8 || ext.size() > 3) return false;

  size_t mask_dot = mask.find('.');
  std::string stem_pattern = mask.substr(0, mask_dot);
  std::string ext_pattern = mask_dot == std::string::npos ? "" : mask.substr(mask_dot + 1);
  return matches_part(stem, stem_pattern) && matches_part(ext, ext_pattern);
}

SplitPath split_last(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {"", path};
  return {path.substr(0, slash + 1), path.substr(slash + 1)};
}

}  // namespace vostrel::host
