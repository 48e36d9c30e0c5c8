// LASTMSG.PCB, the marker file of an area's FidoNet directory: how many of
// the directory's message files the board has dealt with.
//
// Layout: 2 bytes, the count's low 16 bits, low byte first. An empty file
// reads as 0, a longer one by its first 2 bytes: every program that reads
// the file reads only those.
//
// After them the import and the export keep a record of their own, which
// no other program reads; the whole file is then 32 bytes:
//
//   offset  size  field
//        0     2  the count, low 16 bits, low byte first
//        2     4  "VOST"
//        6     2  the count again
//        8     4  committed high: the base's high message number when the
//                 record was written; a message numbered above it may be
//                 the import's own work from files above the count
//       12     4  the first file number of an export in progress (files
//                 from it up may be the export's own work), 0 for none
//       16    12  zero
//       28     4  CRC-32 of bytes 0 to 27
//
// all numbers low byte first. The record is sound only when its id, its
// count (the same as bytes 0-1) and its CRC agree: a file cut short, a
// count written by a program that writes only bytes 0-1 (/LM too), or a
// torn write leaves none, and the runs then take the count alone.
//
// The import (/I), the export (/E) and the marker adjustment (/LM) read it
// with read_marker and write it with write_marker; the import and export
// write their record with MarkerFile, one write of all 32 bytes that is
// synced before anything that relies on it is written.
#pragma once

#include <array>
#include <cstdint>

#include "util/file_access.h"

namespace vostrel::formats {

constexpr const char* kMarkerName = "LASTMSG.PCB";
// The largest count LASTMSG.PCB holds.
constexpr int32_t kMaxMarkerCount = 65535;

using MarkerBytes = std::array<uint8_t, 2>;

// The size of LASTMSG.PCB with the runs' record after the count.
constexpr size_t kMarkerRecordSize = 32;
using MarkerRecordBytes = std::array<uint8_t, kMarkerRecordSize>;

// What LASTMSG.PCB holds: the count, and the runs' record when it is sound.
struct MarkerRecord {
  int32_t count = 0;
  bool sound = false;          // the bytes after the count are a sound record
  uint32_t committed_high = 0;
  uint32_t export_first = 0;   // 0: no export in progress

  bool operator==(const MarkerRecord& o) const {
    return sound == o.sound && count == o.count && committed_high == o.committed_high &&
           export_first == o.export_first;
  }
};

// The 32 bytes of a record (its sound flag is not looked at).
MarkerRecordBytes encode_marker_record(const MarkerRecord& record);
// The record in the first size bytes of the file; a count of 0 from an
// empty file.
MarkerRecord decode_marker_record(const uint8_t* bytes, size_t size);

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
  MarkerRecord record;  // what the file holds (a count of 0 when none)
};
uint16_t read_marker_file(const Text& path, int16_t mode, StoredMarker& out);
// How many of an area's count message files the import takes in after the
// marker: those after its stored count, every one without a marker file;
// none when the count is not above the stored count (1 without a file). The
// export leaves an area alone while one waits.
double files_to_import(double count, const StoredMarker& marker);

// Writes the count's 2 bytes over the first 2 bytes of the marker open on
// handle, in one call; the rest of a longer file stays. The count of bytes
// written: 2, or fewer with the pending code set (29 for a short write).
// Clears the pending code.
int32_t write_marker(int16_t handle, int32_t count);

// LASTMSG.PCB as the import and export write it: opened (or made) before
// anything of the area is moved, so that a marker that cannot be written
// stops the area first, and then given a new record at each point that
// commits the area's work: one write of its 32 bytes, then a sync, so that
// a power cut leaves the old record or the new one.
class MarkerFile {
 public:
  MarkerFile() = default;
  ~MarkerFile() { close(); }
  MarkerFile(const MarkerFile&) = delete;
  MarkerFile& operator=(const MarkerFile&) = delete;

  // Opens the marker at path for writing and reads what it holds. A missing
  // one is made holding the record first (synced, its directory too: a
  // marker that vanished in a power cut would let the import take the whole
  // directory in again). 0, or the DOS error of the open, create, read,
  // write or sync that failed.
  uint16_t open(const Text& path, const MarkerRecord& first);
  bool is_open() const { return handle_ >= 0; }
  // What the file held when it was opened, or the record last written.
  const MarkerRecord& record() const { return record_; }
  // Writes record over the file's first 32 bytes in one call and syncs
  // the file. 0, or the DOS error of the failed write or sync (29 for a
  // short write; the old bytes are then put back when they can be).
  uint16_t commit(const MarkerRecord& record);
  void close();

 private:
  int16_t handle_ = -1;
  Text path_;
  MarkerRecord record_;
  MarkerRecordBytes on_disk_{};
  size_t size_ = 0;  // the file's size as opened (up to 32)
};

}  // namespace vostrel::formats
