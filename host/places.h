// Where a configured path leads, found without opening or creating anything:
// which entry it names, and whether a file could be created under it.
#pragma once

#include <cstdint>
#include <string>

namespace vostrel::host {

// A text that two DOS names share exactly when they name the same entry:
// for an entry that exists its device and inode (so links of every kind are
// seen through); for a missing one the longest leading part of the path
// that exists, as its canonical path on disk ("." and ".." resolved,
// relative paths made absolute), then the rest as given with its letters in
// upper case (a missing name is found in any letter case once it exists). A
// trailing "/" makes no difference.
std::string entry_key(const std::string& dos_name);

// The DOS error a create of the name would meet: 2 for an empty name, 3 when
// its directory is missing or no directory, 5 when the name is a directory or
// a read-only file or a symbolic link (which no create follows, whether it
// points at a file or at nothing) or the process may not write it or its
// directory; 0 otherwise. A FIFO or device counts as writable: only an open can tell more,
// and an open of a FIFO that a reader waits on would end that reader's input.
uint16_t create_refusal(const std::string& dos_name);

}  // namespace vostrel::host
