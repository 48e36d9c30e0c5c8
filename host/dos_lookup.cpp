#include "host/dos_lookup.h"

#include <dirent.h>

#include <vector>

#include "host/dos_names.h"

namespace vostrel::host {

namespace {

// Names with at most this many letters are looked up by asking for each of
// their letter-case forms (2^6 = 64 lookups at most) rather than by reading
// the directory: "ORIGIN" in an area of 10,000 message files.
constexpr size_t kProbedLetters = 6;

bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

char other_case(char c) { return static_cast<char>(c ^ 0x20); }

// find_in_directory's answer from lstat of every letter-case form: the exact
// form is asked for first, otherwise the first form in byte order wins.
std::string probe_letter_cases(const std::string& dir, const std::string& name,
                               const std::vector<size_t>& letters) {
  std::string best;
  std::string form = name;
  for (unsigned mask = 0; mask < (1u << letters.size()); ++mask) {
    for (size_t k = 0; k < letters.size(); ++k) {
      char c = name[letters[k]];
      form[letters[k]] = ((mask >> k) & 1u) != 0 ? other_case(c) : c;
    }
    struct stat st {};
    if (::lstat((dir + form).c_str(), &st) != 0) continue;
    if (mask == 0) return form;
    if (best.empty() || form < best) best = form;
  }
  return best;
}

// The entry of directory dir named name in any letter case: the exact one
// when it is there, otherwise the first in byte order; "" when none.
std::string find_in_directory(const std::string& dir, const std::string& name) {
  std::vector<size_t> letters;
  for (size_t i = 0; i < name.size(); ++i) {
    if (is_letter(name[i])) letters.push_back(i);
  }
  if (letters.size() <= kProbedLetters) return probe_letter_cases(dir, name, letters);
  DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
  if (d == nullptr) return "";
  std::string best;
  while (const dirent* e = ::readdir(d)) {
    std::string candidate = e->d_name;
    if (!same_name(candidate, name)) continue;
    if (candidate == name) {
      best = candidate;
      break;
    }
    if (best.empty() || candidate < best) best = candidate;
  }
  ::closedir(d);
  return best;
}

}  // namespace

std::string without_trailing_slash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

std::string directory_prefix(const std::string& directory) {
  return directory == "/" ? directory : directory + "/";
}

namespace {

// The lookup component by component, only when the path as given names
// nothing. From the first component without an entry the rest stays as given.
Resolved resolve_missing(const std::string& path) {
  Resolved r;
  SplitPath split = split_last(path);
  if (split.last.empty()) {
    // A path ending in "/" names its directory.
    std::string trimmed = without_trailing_slash(path);
    if (trimmed == path || trimmed == "/") {
      r.path = path;
      return r;
    }
    r = resolve(trimmed);
    r.path += "/";
    r.exists = r.exists && S_ISDIR(r.st.st_mode);
    return r;
  }
  std::string prefix;
  if (!split.directory.empty()) {
    Resolved parent = resolve(without_trailing_slash(split.directory));
    prefix = directory_prefix(parent.path);
    if (!parent.exists || !S_ISDIR(parent.st.st_mode)) {
      r.path = prefix + split.last;
      return r;
    }
  }
  std::string found = find_in_directory(prefix, split.last);
  r.path = prefix + (found.empty() ? split.last : found);
  r.exists = !found.empty() && ::stat(r.path.c_str(), &r.st) == 0;
  return r;
}

}  // namespace

Resolved resolve(const std::string& path) {
  Resolved r;
  if (::stat(path.c_str(), &r.st) == 0) {
    r.path = path;
    r.exists = true;
    return r;
  }
  return resolve_missing(path);
}

}  // namespace vostrel::host
