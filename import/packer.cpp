#include "import/packer.h"

#include "formats/pcb_base.h"
#include "import/append.h"
#include "run/errorchk.h"
#include "run/run_state.h"
#include "util/binary_records.h"
#include "util/console.h"
#include "util/strings.h"

namespace vostrel {

namespace {

// The message file is read in windows of this many bytes: the block counts
// of the small messages that follow one another come out of one read.
constexpr int64_t kWindow = 65536;

// The block count bytes of the message file, read through a window. The
// file does not change during the walk, so a byte once read stays valid.
class BlockCounts {
 public:
  explicit BlockCounts(int16_t msgs) : msgs_(msgs) {}
  // The block count of the message whose header is block numblox + 1
  // (counted from 0: numblox); 0 when nothing is there. A position beyond
  // what a file offset can name lies past the end of the file. A file that
  // cannot be positioned or read ends the run through the file-error check:
  // an index built from bytes never read would name no real headers.
  double at(double numblox) {
    double at = numblox * formats::kPcbBlockSize + formats::kPcbBlocksAt;
    if (at > 2147483647.0) return 0;
    int64_t pos = static_cast<int64_t>(at);
    if (!filled_ || pos < start_ || pos >= start_ + kWindow) fill(pos);
    size_t i = static_cast<size_t>(pos - start_);
    return i < window_.size() ? static_cast<uint8_t>(window_[i]) : 0;
  }

 private:
  void fill(int64_t pos) {
    filled_ = true;
    start_ = pos;
    FSEEK(msgs_, static_cast<int32_t>(pos));
    ERRORCHK();
    uint16_t error = read_bytes(msgs_, kWindow, window_);
    if (error != 0) end_run(error);
  }

  int16_t msgs_;
  bool filled_ = false;
  int64_t start_ = 0;
  Text window_;
};

// The entries of messages 1 to hi: the header block of each, found by
// stepping from block 2 by the block counts. Once a block count of 0 (or the
// end of the file) stops the walk, every later entry names the same block, so
// the file is not read again.
Text walk(int16_t msgs, double hi) {
  Text entries;
  if (hi >= 1) entries.reserve(static_cast<size_t>(hi) * 4);
  BlockCounts counts(msgs);
  double numblox = 1;
  bool stuck = false;
  BasicSingle entry{};
  for (double x = 1; x <= hi; ++x) {
    double tempnum = stuck ? 0 : counts.at(numblox);
    if (!stuck) entry = basic_single_bytes(numblox + 1);
    stuck = tempnum == 0;
    entries.append(entry.begin(), entry.end());
    numblox += tempnum;
  }
  return entries;
}

void report_missing(const RunState& rs) {
  write_at(11, 2, upper(rs.NDX_PATH) + " is missing. Run PCBPACK!");
}

void report_short(const RunState& rs) {
  clear_cells(11, 2, 13, 78);
  write_at(11, 2, "INCREASE INDEX BLOCK SIZE FOR " + rs.NDX_PATH);
}

}  // namespace

void PACKER() {
  RunState& rs = run_state();
  if (!file_exists(rs.NDX_PATH)) {
    report_missing(rs);
    rs.ER = 3;
    rs.PRESENT = true;
    return;
  }
  // The screen names the index in upper case; the file written is the one
  // the configuration names. (On a case-sensitive host the upper-case name
  // can be another file: the index of another base in a directory PCB beside
  // pcb.)
  const Text index_path = rs.NDX_PATH;
  rs.NDX_PATH = upper(rs.NDX_PATH);
  int16_t ndx = FOPEN(index_path, 2);
  ERRORCHK();
  // Positionings and reads that fail end the run like the opens: the index
  // must not be written from numbers that were never read, nor at another
  // place than its start.
  double old_size = FSEEK(ndx, 0, 2);
  ERRORCHK();
  double index_len = old_size / 4;
  FSEEK(ndx, 0);
  ERRORCHK();
  int16_t msgs = FOPEN(rs.MSGS_PATH);
  ERRORCHK();
  formats::PcbBaseHeader base;
  const uint16_t base_error = read_base_numbers(msgs, base);
  if (base_error != 0) end_run(base_error);
  Text index = walk(msgs, base.high);
  // The entries overwrite the index from byte 0; its size is then the larger
  // of the old size and the entries'. An index shorter than the entries gets
  // zero entries after them, up to 1024 more than its old whole entries.
  double offzet1 = index.empty() || old_size > index.size() ? old_size : index.size();
  double tempnum = index_len - offzet1 / 4;
  bool too_short = tempnum < 0;
  if (too_short) tempnum += 1024;
  const size_t entries = index.size();
  BasicSingle zero = basic_single_bytes(0);
  for (double x = 1; x <= tempnum; ++x) index.append(zero.begin(), zero.end());
  // One write of everything; a write of nothing would cut the index at its
  // position, so none is made. A short index is reported once its entries
  // are out, before the zero entries: a write that stops within the zeros
  // ends the run below the report, one that stops within the entries before
  // it.
  int32_t written = 0;
  uint16_t error = 0;
  if (!index.empty()) {
    written = FWRITE(ndx, index);
    error = FERROR();
    if (error == 0 && static_cast<size_t>(written) != index.size()) error = kDosWriteFault;
  }
  if (too_short && static_cast<size_t>(written) >= entries) {
    report_short(rs);
    rs.PRESENT = true;
    rs.ER = 3;
  }
  if (error != 0) end_run(error);
  FCLOSE(ndx);
  FCLOSE(msgs);
}

}  // namespace vostrel
