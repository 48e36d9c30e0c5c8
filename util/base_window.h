// A message base file read through a window.
#pragma once

#include <cstddef>
#include <cstdint>

#include "util/file_access.h"

namespace vostrel {

// The export's walk looks at the echo flag of every message of the base, and
// the import's walk over the headers (import/base_walk.h) at every header
// after the last indexed one or at all of them; the messages lie one after
// another, so one read of 64 KiB serves many of them.
// No other program writes the message file during the run, and the run's own
// writes go through write(), so the window holds what the file holds.
class BaseWindow {
 public:
  explicit BaseWindow(int16_t handle) : handle_(handle) {}
  // A window of size bytes (at least the bytes asked for at once): a reader
  // of messages far apart reads little more than each one.
  BaseWindow(int16_t handle, int32_t size) : handle_(handle), size_(size) {}
  int16_t handle() const { return handle_; }

  // The n bytes of the file from position at (fewer at the end of the file,
  // none past it) into out. When they are not all in the window, it is moved
  // to start at at. 0, or the DOS error of the failed positioning or read
  // (out is then empty).
  uint16_t read(int32_t at, int32_t n, Text& out);
  // The same without a copy: data points at the bytes in the window, valid
  // until the next read, view or write, and size gets their count.
  uint16_t view(int32_t at, int32_t n, const char*& data, size_t& size) {
    // Bytes the window holds, as for most headers of a walk: no call.
    if (valid_ && n > 0 && at >= start_ &&
        int64_t{at} + n <= start_ + static_cast<int64_t>(bytes_.size())) {
      data = bytes_.data() + (at - start_);
      size = static_cast<size_t>(n);
      return 0;
    }
    return move_and_view(at, n, data, size);
  }
  // Writes the text over bytes of the file at position at (FSEEK, then
  // FWRITE when that worked) and into the window. The pending code as they
  // leave it.
  void write(int32_t at, const Text& text);

 private:
  // view for bytes the window does not hold (all of them): the window moved
  // first when needed.
  uint16_t move_and_view(int32_t at, int32_t n, const char*& data, size_t& size);

  int16_t handle_;
  int32_t size_ = 65536;
  bool valid_ = false;
  int64_t start_ = 0;
  Text bytes_;
  bool at_end_ = false;  // the window reaches the end of the file
};

}  // namespace vostrel
