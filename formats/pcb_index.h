// The indexes of a PCBoard message base (formats/pcb_base.h): where the
// header of each message lies in the message file.
//
// The .NDX: entry k, 4 bytes at byte 4k, the BasicSingle block number of the
// header of the message numbered low + k, its negative for a killed
// message; 0 names no message. An index is a multiple of 1,024 entries long;
// bytes past its end read as 0.
//
// The .IDX of a board of version 15: record k, 64 bytes at byte 64k, for the
// number low + k (layout in formats/pcb_idx.h), exactly high - low + 1
// records.
//
// Every run reads entries and records through IndexReader (the export's
// walk, the import's tail check); the import writes them through the writers
// here (IndexImage and write_index, write_idx_records and cut_idx), and
// nowhere else.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "formats/pcb_idx.h"
#include "util/binary_records.h"
#include "util/file_access.h"

namespace vostrel::formats {

constexpr int32_t kPcbIndexEntrySize = 4;
// An index grows by this many entries at a time.
constexpr double kPcbIndexBlockEntries = 1024;

// An index entry: the header block of a message, its negative for a killed
// message; 0 names no message.
BasicSingle encode_index_entry(double block, bool killed);
// The header block an entry's 4 bytes name: the entry's absolute value.
double decode_index_entry(const uint8_t* entry);
// The byte position of entry k.
inline double index_entry_position(double k) { return k * kPcbIndexEntrySize; }

// The two kinds of index.
enum class IndexKind { kNdx, kIdx };

// The entries of an index open for reading, read a piece of 4,096 entries at
// a time, so that a walk of the entries in order takes one read per piece.
class IndexReader {
 public:
  explicit IndexReader(int16_t handle, IndexKind kind = IndexKind::kNdx)
      : handle_(handle), size_(kind == IndexKind::kNdx ? kPcbIndexEntrySize : kPcbIdxRecordSize),
        kind_(kind) {}
  // Of a .NDX: the header block entry k names (that of a killed message
  // too); 0 when it names none, lies past the end of the file or where file
  // offsets name no byte, or cannot be read.
  double block(double k);
  // Whether entry k names a header (that of a killed message too), and its
  // byte position into position; false where block gives 0.
  bool header_at(double k, double& position);
  // Entry k's bytes (4 or 64), those missing at the end of the file 0;
  // nullptr as where block gives 0. Valid until the next read.
  const uint8_t* entry(double k);

 private:
  int16_t handle_;
  int32_t size_;          // of an entry
  IndexKind kind_;
  Text piece_;            // whole entries from piece_at_ on
  double piece_at_ = -1;  // the entry the piece starts with; -1 for none
};

// The entries of an index as the rebuild writes them: count entries (none
// for a count below 1), each 0 until a message is placed there.
class IndexImage {
 public:
  explicit IndexImage(double count);
  // The entries before any growth.
  size_t entries() const { return entries_; }
  // Room for count entries, so that growing to them moves no bytes.
  void reserve(size_t count) { bytes_.reserve(count * kPcbIndexEntrySize); }
  // Makes the image count entries long: those kept, new ones 0.
  void resize(size_t count) {
    entries_ = count;
    bytes_.resize(count * kPcbIndexEntrySize, '\0');
  }
  // Entry k (below entries()) names the header at block, as killed or not.
  void place(size_t k, double block, bool killed) {
    const BasicSingle entry = encode_index_entry(block, killed);
    std::memcpy(&bytes_[k * kPcbIndexEntrySize], entry.data(), entry.size());
  }
  // The same for a block from 1 to 2^24 (as a walk finds them), its
  // BasicSingle made in whole numbers: the rebuild places one per message.
  void place_block(size_t k, int64_t block, bool killed) {
    const int bits = 64 - __builtin_clzll(static_cast<unsigned long long>(block));
    const auto mantissa = static_cast<uint32_t>(bits <= 24 ? block << (24 - bits) : block >> 1);
    uint8_t* e = reinterpret_cast<uint8_t*>(&bytes_[k * kPcbIndexEntrySize]);
    e[0] = static_cast<uint8_t>(mantissa);
    e[1] = static_cast<uint8_t>(mantissa >> 8);
    e[2] = static_cast<uint8_t>(((mantissa >> 16) & 0x7F) | (killed ? 0x80 : 0));
    e[3] = static_cast<uint8_t>(128 + bits);
  }
  // Zero entries added after the entries up to the smallest multiple of
  // 1,024 entries that holds them: an index too short for them grows so.
  void grow();
  // The header block entry k (below entries()) names, 0 for none.
  double block(size_t k) const {
    return decode_index_entry(reinterpret_cast<const uint8_t*>(&bytes_[k * kPcbIndexEntrySize]));
  }
  const Text& bytes() const { return bytes_; }

 private:
  size_t entries_ = 0;
  Text bytes_;
};

// Writes the image over the index open on handle at its position, byte 0, in
// one call; none for an empty image (a write of nothing would cut the file
// there). written gets the count of bytes written. 0, or the DOS error of
// the write (29 when it comes up short).
uint16_t write_index(int16_t handle, const IndexImage& image, int32_t& written);

// Writes records, whole 64-byte .IDX records, over the .IDX open on handle
// from record k on, in one call. 0, or the DOS error of the positioning or
// the write (29 when it comes up short).
uint16_t write_idx_records(int16_t handle, double k, const Text& records);
// Cuts the .IDX open on handle to count records. 0, or the DOS error.
uint16_t cut_idx(int16_t handle, double count);

}  // namespace vostrel::formats
