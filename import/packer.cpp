#include "import/packer.h"

#include <algorithm>

#include "formats/pcb_base.h"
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

// The count of numbers from low to high; 0 when high is below low.
size_t numbers_of(const formats::PcbBaseHeader& n) {
  return n.high >= n.low ? static_cast<size_t>(n.high - n.low + 1) : 0;
}

}  // namespace

BaseSurvey survey_base(int16_t msgs, const formats::PcbBaseHeader& n, int64_t length) {
  BaseSurvey s;
  s.entries.resize(numbers_of(n));
  const auto low = static_cast<int64_t>(n.low);
  const auto high = static_cast<int64_t>(n.high);
  int64_t previous = -1;
  HeaderWindow headers(msgs);
  s.walk = walk_messages(
      headers, static_cast<int64_t>(formats::kPcbFirstHeaderBlock), -1, length,
      [&](const WalkedHeader& h) {
        const int64_t number = h.number;
        const bool repeat = number == previous;
        previous = number;
        if (!repeat && number >= low && number == high + s.behind + 1) ++s.behind;
        if (repeat || number < low || number > high + s.behind) {
          ++s.unplaced;
          return;
        }
        const auto k = static_cast<size_t>(number - low);
        if (k >= s.entries.entries()) s.entries.resize(k + 1);
        s.entries.place(k, static_cast<double>(h.block), h.killed());
      });
  return s;
}

void refuse_damaged(const BaseSurvey& survey) {
  if (survey.walk.end == WalkEnd::kDamaged) end_run(kDosInvalidData, run_state().MSGS_PATH);
}

void report_unplaced(const BaseSurvey& survey) {
  if (survey.unplaced == 0) return;
  const RunState& rs = run_state();
  const Text count = number_text(static_cast<double>(survey.unplaced));
  write_at(12, 2, upper(rs.MSGS_PATH) + ": " + count + " messages without an index entry");
  note_line("vostrel: " + rs.MSGS_PATH + ": " + count +
                     " messages got no index entry (numbered outside low to high, or repeated)");
}

void PACKER() {
  RunState& rs = run_state();
  if (!file_exists(rs.NDX_PATH)) {
    report_missing(rs);
    rs.ER = 3;
    rs.PRESENT = true;
    return;
  }
  rs.ERROR_LINE = rs.MSGS_PATH;
  const int16_t msgs = FOPEN(rs.MSGS_PATH);
  ERRORCHK();
  formats::PcbBaseHeader base;
  // A header that no sound base holds (the import refuses such a base before
  // it appends) would ask for entries without end.
  const uint16_t base_error = formats::read_base_header(msgs, base);
  if (base_error != 0) end_run(base_error);
  const int64_t length = file_length(msgs);
  ERRORCHK();
  BaseSurvey survey = survey_base(msgs, base, length);
  FCLOSE(msgs);
  refuse_damaged(survey);
  report_unplaced(survey);
  survey.entries.resize(numbers_of(base));
  PACKER(survey.entries);
}

void PACKER(formats::IndexImage& entries) {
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
  // Positionings that fail end the run like the opens: the index must not
  // be written at another place than its start.
  const double old_entries = static_cast<double>(file_length(ndx)) / kEntrySize;
  ERRORCHK();
  FSEEK(ndx, 0);
  ERRORCHK();
  const size_t count = entries.entries();
  // An index that holds fewer entries grows, with zero entries after them.
  const bool too_short = old_entries < static_cast<double>(count);
  if (too_short) entries.grow();
  // One write of everything. A short index is reported once its entries are
  // out, before the zero entries: a write that stops within the zeros ends
  // the run below the report, one that stops within the entries before it.
  int32_t written = 0;
  const uint16_t error = formats::write_index(ndx, entries, written);
  if (too_short && static_cast<size_t>(written) >= count * kEntrySize) {
    report_short(rs);
    rs.PRESENT = true;
    rs.ER = 3;
  }
  if (error != 0) end_run(error);
  FCLOSE(ndx);
}

}  // namespace vostrel
