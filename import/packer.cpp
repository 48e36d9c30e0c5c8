#include "import/packer.h"

#include "formats/pcb_base.h"
#include "run/errorchk.h"
#include "run/run_state.h"
#include "util/binary_records.h"
#include "util/console.h"
#include "util/strings.h"

namespace vostrel {

namespace {

// Index entries are written in runs of this many: the file comes out the same
// as with one write per entry, and every write is checked.
constexpr size_t kEntriesPerWrite = 1024;

// Index entries in order from the index's position; a failed or short write
// ends the run through ERRORCHK.
class IndexWriter {
 public:
  explicit IndexWriter(int16_t ndx) : ndx_(ndx) {}
  void add(double entry) {
    BasicSingle bytes = basic_single_bytes(entry);
    run_.append(bytes.begin(), bytes.end());
    if (run_.size() >= kEntriesPerWrite * 4) flush();
  }
  // A write of nothing would cut the index at its position, so none is made.
  void flush() {
    if (run_.empty()) return;
    FWRITE(ndx_, run_);
    ERRORCHK();
    run_.clear();
  }

 private:
  int16_t ndx_;
  Text run_;
};

// The block count of the message whose header is block numblox + 1 (counted
// from 0: numblox); 0 when nothing is there. A position beyond what a file
// offset can name lies past the end of the file.
double block_count_at(int16_t msgs, double numblox) {
  double at = numblox * formats::kPcbBlockSize + formats::kPcbBlocksAt;
  if (at > 2147483647.0) return 0;
  FSEEK(msgs, static_cast<int32_t>(at));
  Text count = FREADSTR(msgs, 1);
  return count.empty() ? 0 : static_cast<uint8_t>(count[0]);
}

// One entry per message 1 to hi. Once a block count of 0 (or the end of the
// file) stops the walk, every later entry names the same block, so the file
// is not read again.
void walk(int16_t msgs, double hi, IndexWriter& index) {
  double numblox = 1;
  bool stuck = false;
  for (double x = 1; x <= hi; ++x) {
    double tempnum = stuck ? 0 : block_count_at(msgs, numblox);
    stuck = tempnum == 0;
    index.add(numblox + 1);
    numblox += tempnum;
  }
  index.flush();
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
  rs.NDX_PATH = upper(rs.NDX_PATH);
  int16_t ndx = FOPEN(rs.NDX_PATH, 2);
  ERRORCHK();
  double index_len = FSEEK(ndx, 0, 2) / 4.0;
  FSEEK(ndx, 0);
  int16_t msgs = FOPEN(rs.MSGS_PATH);
  ERRORCHK();
  FSEEK(msgs, 0);
  formats::PcbBaseHeader base = formats::read_base_header(msgs);
  IndexWriter index(ndx);
  walk(msgs, base.high, index);
  double offzet1 = FSEEK(ndx, 0, 2);
  double tempnum = index_len - offzet1 / 4;
  if (tempnum < 0) {
    tempnum += 1024;
    report_short(rs);
    rs.PRESENT = true;
    rs.ER = 3;
  }
  for (double x = 1; x <= tempnum; ++x) index.add(0);
  index.flush();
  FCLOSE(ndx);
  FCLOSE(msgs);
}

}  // namespace vostrel
