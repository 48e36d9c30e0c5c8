/*
 * Converts the marker's count and its 32-byte record to and from bytes, and moves them through
 * DOS-style file calls. Encoding ends with a checksum over the bytes before it, and decoding hands
 * out the record's own fields only when that checksum and the repeated count agree. MarkerFile
 * keeps one handle from open to close, along with the bytes last known to be on disk, which commit
 * writes back when a write fails part way. A commit needs a handle from an open that succeeded.
 */
#include "formats/marker_file.h"

#include <algorithm>

#include "util/binary_records.h"

namespace vostrel::formats {

// Higher bits are dropped: 70000 is 11170 hex, so it is stored as 70 11, and 65536 as 00 00.
MarkerBytes encode_marker(int32_t count) {
  return {static_cast<uint8_t>(count & 0xFF), static_cast<uint8_t>((count >> 8) & 0xFF)};
}

int32_t read_marker(int16_t handle) { return FREADINT(handle); }

namespace {

// The array also holds the literal's NUL, so the code copies and compares just four bytes of it.
constexpr char kRecordId[] = "VOST";
constexpr size_t kIdAt = 2;
constexpr size_t kCountAgainAt = 6;
constexpr size_t kHighAt = 8;
constexpr size_t kExportAt = 12;
constexpr size_t kCrcAt = 28;

// CRC-32 as zip and FidoNet packets use it (polynomial EDB88320).
uint32_t crc32(const uint8_t* bytes, size_t n) {
  uint32_t crc = 0xFFFFFFFFu;
  for (size_t i = 0; i < n; ++i) {
    crc ^= bytes[i];
    // The subtraction gives all ones when the low bit is set and zero otherwise, so the polynomial
    // is applied only when a 1 is shifted out.
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

void put32(uint8_t* at, uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

// The directory part of a path, its separator kept ("" for none).
Text directory_of(const Text& path) {
  const size_t slash = path.find_last_of("\\/");
  return slash == Text::npos ? Text() : path.substr(0, slash + 1);
}

uint32_t get32(const uint8_t* at) {
  // Each byte is widened before its shift; left as an int, a top byte of 80 hex or more would run
  // into the sign bit.
  return uint32_t{at[0]} | uint32_t{at[1]} << 8 | uint32_t{at[2]} << 16 | uint32_t{at[3]} << 24;
}

}  // namespace

MarkerRecordBytes encode_marker_record(const MarkerRecord& record) {
  // Zeroed at the start because bytes 16 to 27 are not set below, yet the checksum covers them.
  MarkerRecordBytes bytes{};
  const MarkerBytes count = encode_marker(record.count);
  bytes[0] = count[0];
  bytes[1] = count[1];
  for (size_t i = 0; i < 4; ++i) bytes[kIdAt + i] = static_cast<uint8_t>(kRecordId[i]);
  bytes[kCountAgainAt] = count[0];
  bytes[kCountAgainAt + 1] = count[1];
  put32(&bytes[kHighAt], record.committed_high);
  put32(&bytes[kExportAt], record.export_first);
  // Must stay last: it sums bytes 0 to 27, so a field set after it would make the record unsound.
  put32(&bytes[kCrcAt], crc32(bytes.data(), kCrcAt));
  return bytes;
}

// The count is taken from whatever bytes there are, sound record or not: a one-byte file holding
// 07 gives 7. The other fields keep their zeros unless the record proves sound.
MarkerRecord decode_marker_record(const uint8_t* bytes, size_t size) {
  MarkerRecord record;
  if (size >= 1) record.count = bytes[0];
  if (size >= 2) record.count |= int32_t{bytes[1]} << 8;
  if (size < kMarkerRecordSize) return record;
  // If a record for 300 has its first two bytes rewritten to 5, the second copy still says 300:
  // the record is refused and the count is 5.
  record.sound = std::equal(kRecordId, kRecordId + 4, bytes + kIdAt) &&
                 bytes[kCountAgainAt] == bytes[0] && bytes[kCountAgainAt + 1] == bytes[1] &&
                 get32(bytes + kCrcAt) == crc32(bytes, kCrcAt);
  if (!record.sound) return record;
  record.committed_high = get32(bytes + kHighAt);
  record.export_first = get32(bytes + kExportAt);
  return record;
}

uint16_t read_marker_file(const Text& path, int16_t mode, StoredMarker& out) {
  out = StoredMarker();
  const int16_t handle = FOPEN(path, mode);
  if (handle < 0) {
    const uint16_t error = FERROR();
    return error == kDosFileNotFound || error == kDosPathNotFound ? 0 : error;
  }
  Text bytes;
  const uint16_t error = read_bytes(handle, kMarkerRecordSize, bytes);
  // Closed before the error is looked at, so that a failed read does not leave the handle open.
  FCLOSE(handle);
  if (error != 0) return error;
  const MarkerRecord record =
      decode_marker_record(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  out = {true, static_cast<double>(record.count), record};
  return 0;
}

uint16_t MarkerFile::open(const Text& path, const MarkerRecord& first) {
  close();
  path_ = path;
  handle_ = FOPEN(path, 2);
  if (handle_ < 0) {
    // Only a missing file leads to a create; a missing directory is returned as an error, unlike
    // in read_marker_file, which takes both as no marker.
    if (FERROR() != kDosFileNotFound) return FERROR();
    // Made only where there is none: an existing marker is never emptied.
    handle_ = create_new_file(path);
    if (handle_ < 0) return FERROR();
    // With no old bytes on record, a failed first commit cannot put back those of a marker this
    // object had open before.
    size_ = 0;
    uint16_t error = commit(first);
    if (error == 0 && !sync_directory(directory_of(path))) error = FERROR();
    // A new marker that was not fully written and synced is removed, so that a later run does not
    // take its partial content for a count.
    if (error != 0) {
      close();
      remove_file(path);
    }
    return error;
  }
  Text bytes;
  const uint16_t error = read_bytes(handle_, kMarkerRecordSize, bytes);
  if (error != 0) {
    close();
    return error;
  }
  size_ = bytes.size();
  // Fits because at most 32 bytes were asked for. Bytes past size_ may be left from an earlier
  // file, so on_disk_ is read only up to size_.
  std::copy(bytes.begin(), bytes.end(), on_disk_.begin());
  record_ = decode_marker_record(on_disk_.data(), size_);
  return 0;
}

// The members change only after both write and sync succeed, so after a failure record() still
// gives the former record.
uint16_t MarkerFile::commit(const MarkerRecord& record) {
  const MarkerRecordBytes bytes = encode_marker_record(record);
  const Text image(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  uint16_t error = 0;
  if (FSEEK(handle_, 0) != 0 || FERROR() != 0) {
    error = FERROR() != 0 ? FERROR() : kDosWriteFault;
  } else {
    const int32_t written = FWRITE(handle_, image);
    error = FERROR();
    // A short write can come without an error code, so it is turned into a write fault here.
    if (error == 0 && written != static_cast<int32_t>(image.size())) error = kDosWriteFault;
    if (error != 0 && written > 0 && FSEEK(handle_, 0) == 0) {
      FWRITE(handle_, Text(reinterpret_cast<const char*>(on_disk_.data()), size_));
    }
  }
  if (error == 0 && !sync_file(handle_)) error = FERROR();
  if (error != 0) return error;
  on_disk_ = bytes;
  size_ = bytes.size();
  record_ = record;
  // Set whatever the caller passed, since the bytes just written form a sound record.
  record_.sound = true;
  return 0;
}

// Can be called repeatedly, as open and the destructor do; record() still answers afterwards.
void MarkerFile::close() {
  if (handle_ < 0) return;
  FCLOSE(handle_);
  handle_ = -1;
}

double files_to_import(double count, const StoredMarker& marker) {
  // Stored 7 and count 10 give 3. Without a file the stored count is 1, so a count of 5 gives all
  // 5, but a count of 1 gives 0.
  if (count - marker.stored < 1) return 0;
  return marker.existed ? count - marker.stored : count;
}

int32_t write_marker(int16_t handle, int32_t count) {
  const MarkerBytes bytes = encode_marker(count);
  FSEEK(handle, 0);
  // Stops here because a write after a failed seek could land at another position.
  if (FERROR() != 0) return 0;
  return FWRITE(handle, Text(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

}  // namespace vostrel::formats
