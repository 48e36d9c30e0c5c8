/*
 * Fills and empties a Listing, whose names run together unseparated and are told apart by offset
 * and length.
 */
#include "host/listing.h"

namespace vostrel::host {

void Listing::clear() {
  names_.clear();
  items_.clear();
  sized = false;
  directory_found.clear();
  found = false;
}

void Listing::add(const std::string& name, uint8_t flags, uint64_t size) {
  constexpr uint64_t kLargest = 0xFFFFFFFFu;
  Item item;
  // Taken before the name is appended: after "ab" and "cde", the next starts at 5.
  item.at = static_cast<uint32_t>(names_.size());
  item.size = static_cast<uint32_t>(size < kLargest ? size : kLargest);
  item.length = static_cast<uint16_t>(name.size());
  item.flags = flags;
  names_ += name;
  items_.push_back(item);
}

}  // namespace vostrel::host
