#include "formats/marker_progress.h"

#include "formats/fido_msg.h"
#include "util/binary_records.h"

namespace vostrel::formats {

namespace {

// The count's 2 bytes, low byte first.
Text count_bytes(int32_t count) {
  return Text{static_cast<char>(count & 0xFF), static_cast<char>((count >> 8) & 0xFF)};
}

}  // namespace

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
    mapped_[0] = static_cast<uint8_t>(count & 0xFF);
    mapped_[1] = static_cast<uint8_t>((count >> 8) & 0xFF);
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
  const Text bytes = count_bytes(count);
  FSEEK(handle_, 0);
  int32_t written = FERROR() == 0 ? FWRITE(handle_, bytes) : 0;
  uint16_t error = FERROR();
  if (error == 0 && written != 2) error = kDosWriteFault;
  if (error != 0) {
    if (written > 0 && FSEEK(handle_, 0) == 0) FWRITE(handle_, count_bytes(count_));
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
