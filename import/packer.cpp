#include "import/packer.h"

#include "formats/pcb_base.h"
#include "import/append.h"
#include "run/errorchk.h"
#include "run/run_state.h"
#include "util/console.h"
#include "util/strings.h"

namespace vostrel {

namespace {

constexpr size_t kEntrySize = formats::kPcbIndexEntrySize;

void report_missing(const RunState& rs) {
  write_at(11, 2, upper(rs.NDX_PATH) + " is missing. Run PCBPACK!");
}

// The report names the index; a file error after it shows the same line as
// its label, so that the report stays readable.
void report_short(RunState& rs) {
  clear_cells(11, 2, 13, 78);
  rs.ERROR_LINE = "INCREASE INDEX BLOCK SIZE FOR " + rs.NDX_PATH;
  write_at(11, 2, rs.ERROR_LINE);
}

}  // namespace

formats::IndexImage rebuilt_entries(HeaderWindow& headers, double count) {
  formats::IndexImage index(count);
  MessageWalk walk(headers, static_cast<int64_t>(formats::kPcbFirstHeaderBlock));
  WalkedHeader h;
  for (size_t k = 0; k < index.entries(); ++k) {
    const int64_t block = walk.block();
    if (!walk.next(h) || !h.whole) break;
    index.place(k, static_cast<double>(block), h.killed);
  }
  return index;
}

void PACKER() { PACKER(AppendedHeaders()); }

void PACKER(const AppendedHeaders& appended) {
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
  // A failure names the file, as configured.
  rs.ERROR_LINE = index_path;
  int16_t ndx = FOPEN(index_path, 2);
  ERRORCHK();
  // Positionings and reads that fail end the run like the opens: the index
  // must not be written from numbers that were never read, nor at another
  // place than its start.
  const double old_entries = static_cast<double>(file_length(ndx)) / kEntrySize;
  ERRORCHK();
  FSEEK(ndx, 0);
  ERRORCHK();
  rs.ERROR_LINE = rs.MSGS_PATH;
  int16_t msgs = FOPEN(rs.MSGS_PATH);
  ERRORCHK();
  formats::PcbBaseHeader base;
  // A header that no sound base holds (the import refuses such a base before
  // it appends) would ask for entries without end.
  const uint16_t base_error = formats::read_base_header(msgs, base);
  if (base_error != 0) end_run(base_error);
  const double count = base.high >= base.low ? base.high - base.low + 1 : 0;
  HeaderWindow headers(msgs, appended);
  formats::IndexImage index = rebuilt_entries(headers, count);
  const size_t entries = index.bytes().size();
  // An index that holds fewer entries grows, with zero entries after them.
  const bool too_short = old_entries < count;
  if (too_short) index.grow();
  // One write of everything. A short index is reported once its entries are
  // out, before the zero entries: a write that stops within the zeros ends
  // the run below the report, one that stops within the entries before it.
  rs.ERROR_LINE = index_path;
  int32_t written = 0;
  const uint16_t error = formats::write_index(ndx, index, written);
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
