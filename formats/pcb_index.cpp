/*
 * Reads and writes the two message indexes. IndexReader finds an entry through entry(), which
 * keeps one piece of the file in memory; block() and header_at() interpret the bytes it returns.
 * For writing, IndexImage builds a whole .NDX in memory for write_index, while .IDX records go
 * straight to their place and cut_idx sets the file's length.
 */
#include "formats/pcb_index.h"

#include <cmath>

#include "formats/pcb_base.h"

namespace vostrel::formats {

namespace {

constexpr size_t kEntrySize = kPcbIndexEntrySize;
// Entries read at a time: 16 KiB of a .NDX, 256 KiB of a .IDX.
constexpr double kPieceEntries = 4096;

}  // namespace

BasicSingle encode_index_entry(double block, bool killed) {
  return basic_single_bytes(killed ? -block : block);
}

double decode_index_entry(const uint8_t* entry) { return std::fabs(basic_single_value(entry)); }

const uint8_t* IndexReader::entry(double k) {
  const double at = k * size_;
  // Written as !(k >= 0) so that a NaN is refused too; the limit check must come before the
  // position is cast to int32_t.
  if (!(k >= 0) || !within_file_limit<double>(at, size_)) return nullptr;
  const bool held = piece_at_ >= 0 && k >= piece_at_ &&
                    (k - piece_at_) * size_ < static_cast<double>(piece_.size());
  if (!held) {
    // Forgotten before the read, so that after a failure the next call reads again instead of
    // using a piece that was not filled.
    piece_at_ = -1;
    if (FSEEK(handle_, static_cast<int32_t>(at)) < 0) return nullptr;
    if (read_bytes(handle_, static_cast<int64_t>(kPieceEntries) * size_, piece_) != 0 ||
        piece_.empty()) {
      return nullptr;
    }
    const size_t whole = static_cast<size_t>(size_);
    // Rounds up to whole entries: a last piece of 904 four-byte entries and 2 stray bytes, 3618 in
    // all, grows to 3620, so the cut entry can be read in full.
    piece_.resize((piece_.size() + whole - 1) / whole * whole, '\0');
    // A piece starts at the entry asked for, not at a multiple of 4,096.
    piece_at_ = k;
  }
  const size_t i = static_cast<size_t>(k - piece_at_) * static_cast<size_t>(size_);
  return reinterpret_cast<const uint8_t*>(&piece_[i]);
}

double IndexReader::block(double k) {
  const uint8_t* e = entry(k);
  return e == nullptr ? 0 : decode_index_entry(e);
}

bool IndexReader::header_at(double k, double& position) {
  const uint8_t* e = entry(k);
  if (e == nullptr) return false;
  // A .NDX entry names a block, which header_position converts; a .IDX record already holds a byte
  // offset, negative for a killed message.
  if (kind_ == IndexKind::kNdx) {
    const double b = decode_index_entry(e);
    position = header_position(b);
    return b != 0;
  }
  const PcbIdxRecord r = decode_idx_record(e);
  position = std::fabs(static_cast<double>(r.offset));
  return r.offset != 0;
}

IndexImage::IndexImage(double count) {
  // Also true for a NaN; the image then stays empty and write_index leaves the file alone.
  if (!(count >= 1)) return;
  entries_ = static_cast<size_t>(count);
  // A BasicSingle 0 is four zero bytes.
  bytes_.assign(entries_ * kEntrySize, '\0');
}

void IndexImage::grow() {
  const double grown =
      std::ceil(static_cast<double>(entries_) / kPcbIndexBlockEntries) * kPcbIndexBlockEntries;
  // entries_ keeps its old value: 3 entries grow to 1,024, or 4,096 bytes, yet entries() still
  // says 3.
  bytes_.resize(static_cast<size_t>(grown) * kEntrySize, '\0');
}

uint16_t write_index(int16_t handle, const IndexImage& image, int32_t& written) {
  written = 0;
  if (image.bytes().empty()) return 0;
  written = FWRITE(handle, image.bytes());
  const uint16_t error = FERROR();
  // A short write may report no error, so the count decides; written still tells how many bytes
  // went out.
  if (error == 0 && static_cast<size_t>(written) != image.bytes().size()) return kDosWriteFault;
  return error;
}

uint16_t write_idx_records(int16_t handle, double k, const Text& records) {
  // A write of nothing would cut the file at the position.
  if (records.empty()) return 0;
  const double at = k * kPcbIdxRecordSize;
  if (!within_file_limit<double>(at, static_cast<double>(records.size()))) return kDosWriteFault;
  if (FSEEK(handle, static_cast<int32_t>(at)) < 0) return FERROR();
  const int32_t written = FWRITE(handle, records);
  const uint16_t error = FERROR();
  if (error == 0 && static_cast<size_t>(written) != records.size()) return kDosWriteFault;
  return error;
}

uint16_t cut_idx(int16_t handle, double count) {
  // Widened before multiplying, so the product is not limited to 32 bits.
  return truncate_file(handle, static_cast<int64_t>(count) * kPcbIdxRecordSize) ? 0 : FERROR();
}

}  // namespace vostrel::formats
