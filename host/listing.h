// A directory search's entries kept compactly: every name in one buffer, and
// per entry where its name starts, what kind of entry it is and the size the
// search saw. An area of 65,535 message files costs about 25 bytes a name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vostrel::host {

class Listing {
 public:
  // kSpecial: a FIFO, device or socket, counted as a file but never opened
  // by its listed name.
  enum Flag : uint8_t { kReadOnly = 1, kHidden = 2, kDirectory = 4, kSpecial = 8 };

  void clear();
  // Adds an entry; a size above what 32 bits hold is kept as the largest.
  void add(const std::string& name, uint8_t flags, uint64_t size);

  size_t size() const { return items_.size(); }
  std::string name(size_t i) const { return std::string(name_data(i), name_length(i)); }
  const char* name_data(size_t i) const { return names_.data() + items_[i].at; }
  size_t name_length(size_t i) const { return items_[i].length; }
  bool read_only(size_t i) const { return (items_[i].flags & kReadOnly) != 0; }
  bool hidden(size_t i) const { return (items_[i].flags & kHidden) != 0; }
  bool directory(size_t i) const { return (items_[i].flags & kDirectory) != 0; }
  bool plain(size_t i) const { return (items_[i].flags & ~kSpecial) == 0; }
  bool special(size_t i) const { return (items_[i].flags & kSpecial) != 0; }
  // The file's size when the search looked it up (sized() true), else 0.
  uint32_t file_size(size_t i) const { return items_[i].size; }

  // Whether the search looked up each entry's mode and size (a search that
  // took only the directory entries' own types knows no read-only bits).
  bool sized = false;
  // The directory as found on disk, ending in "/" ("" for the current one),
  // when the host can open the names there without looking them up again;
  // found is false otherwise.
  std::string directory_found;
  bool found = false;

 private:
  struct Item {
    uint32_t at;
    uint32_t size;
    uint16_t length;
    uint8_t flags;
  };
  std::string names_;
  std::vector<Item> items_;
};

}  // namespace vostrel::host
