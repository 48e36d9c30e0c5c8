#include "formats/pcb_index.h"

#include <cmath>

#include "formats/pcb_base.h"

namespace vostrel::formats {

namespace {

constexpr size_t kEntrySize = kPcbIndexEntrySize;
// Entries read at a time: 16 KiB.
constexpr double kPieceEntries = 4096;

}  // namespace

BasicSingle encode_index_entry(double block, bool killed) {
  return basic_single_bytes(killed ? -block : block);
}

double decode_index_entry(const uint8_t* entry) { return std::fabs(basic_single_value(entry)); }

double IndexReader::block(double k) {
  const double at = index_entry_position(k);
  if (!within_file_limit<double>(at, kPcbIndexEntrySize)) return 0;
  const bool held = piece_at_ >= 0 && k >= piece_at_ &&
                    index_entry_position(k - piece_at_) < static_cast<double>(piece_.size());
  if (!held) {
    piece_at_ = -1;
    if (FSEEK(handle_, static_cast<int32_t>(at)) < 0) return 0;
    if (read_bytes(handle_, static_cast<int64_t>(index_entry_position(kPieceEntries)), piece_) != 0 ||
        piece_.empty()) {
      return 0;
    }
    piece_.resize((piece_.size() + kEntrySize - 1) / kEntrySize * kEntrySize, '\0');
    piece_at_ = k;
  }
  const size_t i = static_cast<size_t>(index_entry_position(k - piece_at_));
  return decode_index_entry(reinterpret_cast<const uint8_t*>(&piece_[i]));
}

IndexImage::IndexImage(double count) {
  if (!(count >= 1)) return;
  entries_ = static_cast<size_t>(count);
  // A BasicSingle 0 is four zero bytes.
  bytes_.assign(entries_ * kEntrySize, '\0');
}

void IndexImage::grow() {
  const double grown =
      std::ceil(static_cast<double>(entries_) / kPcbIndexBlockEntries) * kPcbIndexBlockEntries;
  bytes_.resize(static_cast<size_t>(grown) * kEntrySize, '\0');
}

uint16_t write_index(int16_t handle, const IndexImage& image, int32_t& written) {
  written = 0;
  if (image.bytes().empty()) return 0;
  written = FWRITE(handle, image.bytes());
  const uint16_t error = FERROR();
  if (error == 0 && static_cast<size_t>(written) != image.bytes().size()) return kDosWriteFault;
  return error;
}

}  // namespace vostrel::formats
