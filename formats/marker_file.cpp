#include "formats/marker_file.h"

#include "util/binary_records.h"

namespace vostrel::formats {

MarkerBytes encode_marker(int32_t count) {
  return {static_cast<uint8_t>(count & 0xFF), static_cast<uint8_t>((count >> 8) & 0xFF)};
}

int32_t read_marker(int16_t handle) { return FREADINT(handle); }

uint16_t read_marker_file(const Text& path, int16_t mode, StoredMarker& out) {
  out = StoredMarker();
  const int16_t handle = FOPEN(path, mode);
  if (handle < 0) {
    const uint16_t error = FERROR();
    return error == kDosFileNotFound || error == kDosPathNotFound ? 0 : error;
  }
  const int32_t count = read_marker(handle);
  const uint16_t error = FERROR();
  FCLOSE(handle);
  if (error != 0) return error;
  out = {true, static_cast<double>(count)};
  return 0;
}

int32_t write_marker(int16_t handle, int32_t count) {
  const MarkerBytes bytes = encode_marker(count);
  FSEEK(handle, 0);
  if (FERROR() != 0) return 0;
  return FWRITE(handle, Text(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

uint16_t MarkerProgress::open(const Text& path, int32_t count) {
  close();
  const int16_t handle = FOPEN(path, 2);
  if (handle >= 0) {
    handle_ = handle;
    count_ = read_marker(handle_);
    uint16_t error = FERROR();
    if (error == 0) {
      longer_ = FSEEK(handle_, 0, 2) > 2;
      error = FERROR();
    }
    if (error != 0) close();
    return error;
  }
  if (FERROR() != kDosFileNotFound) return FERROR();
  // Made only where there is none: an existing marker is never emptied.
  handle_ = create_new_file(path);
  if (handle_ < 0) return FERROR();
  const uint16_t error = record(count);
  if (error != 0) {
    FCLOSE(handle_);
    handle_ = -1;
    remove_file(path);
  }
  return error;
}

uint16_t MarkerProgress::record(int32_t count) {
  if (mapped_ != nullptr) {
    const MarkerBytes bytes = encode_marker(count);
    mapped_[0] = bytes[0];
    mapped_[1] = bytes[1];
    if (map_holds(const_cast<uint8_t*>(mapped_))) {
      count_ = count;
      stored_ = true;
      return 0;
    }
    // Another program cut the marker short while it was mapped: from here
    // on every count is written, which makes the file whole again.
    unmap_file(const_cast<uint8_t*>(mapped_), 2);
    mapped_ = nullptr;
    stored_ = false;
    return write_count(count);
  }
  const uint16_t error = write_count(count);
  // The file now holds the count in its first 2 bytes.
  if (error == 0) mapped_ = map_file(handle_, 2);
  return error;
}

uint16_t MarkerProgress::write_count(int32_t count) {
  const int32_t written = write_marker(handle_, count);
  if (written != 2) {
    const uint16_t error = FERROR() != 0 ? FERROR() : kDosWriteFault;
    if (written > 0) write_marker(handle_, count_);  // the old bytes back
    return error;
  }
  count_ = count;
  // The file a create and a 2-byte write leave; were the cut to fail, the
  // file still reads by its first 2 bytes.
  if (longer_) truncate_file(handle_, 2);
  longer_ = false;
  return 0;
}

void MarkerProgress::close() {
  if (handle_ < 0) return;
  if (mapped_ != nullptr) {
    unmap_file(const_cast<uint8_t*>(mapped_), 2);
    mapped_ = nullptr;
    // The same bytes again, for the file's time: what the mapping stored
    // stays whether this write works or not.
    if (stored_) write_count(count_);
    stored_ = false;
  }
  FCLOSE(handle_);
  handle_ = -1;
}

}  // namespace vostrel::formats
