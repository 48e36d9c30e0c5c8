// LASTMSG.PCB, the marker file of an area's FidoNet directory: how many of
// the directory's message files the board has dealt with.
//
// Layout: 2 bytes, the count's low 16 bits, low byte first. An empty file
// reads as 0, a longer one by its first 2 bytes.
//
// The import (/I), the export (/E) and the marker adjustment (/LM) read it
// with read_marker and write it with write_marker, the one writer of its
// bytes; while an area is worked, MarkerProgress keeps it up to date.
#pragma once

#include <array>
#include <cstdint>

#include "util/file_access.h"

namespace vostrel::formats {

constexpr const char* kMarkerName = "LASTMSG.PCB";
// The largest count LASTMSG.PCB holds.
constexpr int32_t kMaxMarkerCount = 65535;

using MarkerBytes = std::array<uint8_t, 2>;

// The 2 bytes of a count: its low 16 bits, low byte first.
MarkerBytes encode_marker(int32_t count);

// LASTMSG.PCB at the handle's position: the 2-byte count (0 for an empty
// file, a longer one by its first 2 bytes), or -1 with the pending code set
// when the read fails.
int32_t read_marker(int16_t handle);
// The count kept in the marker file at path, opened with mode, and whether
// the file is there. Only a marker that is not there (2 or 3) counts as none,
// with the count 1: one that cannot be looked at must not make an area start
// again from its first file. 0, or the DOS error of the open or the read.
struct StoredMarker {
  bool existed = false;
  double stored = 1;
};
uint16_t read_marker_file(const Text& path, int16_t mode, StoredMarker& out);

// Writes the count's 2 bytes over the first 2 bytes of the marker open on
// handle, in one call; the rest of a longer file stays. The count of bytes
// written: 2, or fewer with the pending code set (29 for a short write).
// Clears the pending code.
int32_t write_marker(int16_t handle, int32_t count);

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
