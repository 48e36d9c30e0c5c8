// LASTMSG.PCB kept up to date while an area is worked: held open from before
// the first message of the area is moved, and rewritten in place (its first
// 2 bytes) as every message is done, so that a run that ends on the way,
// however it ends, leaves a marker that names what was done.
//
// The first count is written; from then on the file's 2 bytes are mapped
// into memory and each count is stored there, which puts it in the file as
// a write would (for every reader at once, kept when the run is killed) but
// without a system call per message. Where the file cannot be mapped every
// count is written. The last count stored is written once more at the end,
// so that the file's time is that of its last count.
#pragma once

#include <cstdint>

#include "util/file_access.h"

namespace vostrel::formats {

class MarkerProgress {
 public:
  MarkerProgress() = default;
  ~MarkerProgress() { close(); }
  MarkerProgress(const MarkerProgress&) = delete;
  MarkerProgress& operator=(const MarkerProgress&) = delete;

  // Opens the marker at path for writing, so that a marker that cannot be
  // written is found before anything of the area is moved. An existing one
  // keeps its count; a missing one is created holding count. 0, or the DOS
  // error of the open, create or write that failed.
  uint16_t open(const Text& path, int32_t count);
  bool is_open() const { return handle_ >= 0; }
  // The marker holds count from now on: one write of its 2 bytes (a longer
  // file is cut to them the first time), or a store into them once they are
  // mapped. 0, or the DOS error of the failed write (the old bytes are then
  // put back when they can be).
  uint16_t record(int32_t count);
  // The count last recorded (or found, or created with).
  int32_t count() const { return count_; }
  void close();

 private:
  uint16_t write_count(int32_t count);

  int16_t handle_ = -1;
  int32_t count_ = 0;
  bool longer_ = false;  // bytes after the count, cut once a count is written
  volatile uint8_t* mapped_ = nullptr;  // the file's 2 bytes, once mapped
  bool stored_ = false;  // a count stored in the mapping since the last write
};

}  // namespace vostrel::formats
