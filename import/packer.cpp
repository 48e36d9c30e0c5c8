#include "import/packer.h"

#include <algorithm>

#include "formats/pcb_base.h"
#include "formats/pcb_idx.h"
#include "run/errorchk.h"
#include "run/run_state.h"
#include "util/console.h"
#include "util/strings.h"

namespace vostrel {

namespace {

constexpr size_t kEntrySize = formats::kPcbIndexEntrySize;

// A missing index is reported at row 11 and makes the run's exit code 3.
bool index_missing(RunState& rs) {
  if (file_exists(rs.NDX_PATH)) return false;
  write_at(11, 2, upper(rs.NDX_PATH) + " is missing. Run PCBPACK!");
  rs.ER = 3;
  rs.PRESENT = true;
  return true;
}

// The report names the index; a file error after it shows the same line as
// its label, so that the report stays readable.
void report_short(RunState& rs) {
  clear_cells(11, 2, 13, 78);
  rs.ERROR_LINE = "INCREASE INDEX BLOCK SIZE FOR " + rs.NDX_PATH;
  write_at(11, 2, rs.ERROR_LINE);
}

// Whether a message numbered number, after one numbered previous, gets the
// entry of its number in a base of the numbers low to high.
bool placed(int64_t number, int64_t previous, int64_t low, int64_t high) {
  return number != previous && number >= low && number <= high;
}

// The records of a .IDX put in the order of their numbers, a piece at a time
// compared with the file's and written where they differ.
class IdxUpdate {
 public:
  IdxUpdate(int16_t handle, const formats::PcbBaseHeader& n)
      : handle_(handle), low_(static_cast<int64_t>(n.low)), count_(formats::numbers_of(n)) {}

  // The record of number low + k (k above those put before).
  void put(size_t k, const formats::PcbIdxBytes& record) {
    fill_to(k);
    piece_.append(reinterpret_cast<const char*>(record.data()), record.size());
    if (piece_.size() >= kPiece) flush();
  }
  // The records of numbers without a message up to the count, the last
  // piece written and the file cut to the count.
  void finish() {
    fill_to(count_);
    flush();
    const int64_t wanted = static_cast<int64_t>(count_) * kRecord;
    const int64_t length = file_length(handle_);
    ERRORCHK();
    if (length > wanted) check(formats::cut_idx(handle_, static_cast<double>(count_)));
  }

 private:
  static constexpr size_t kRecord = formats::kPcbIdxRecordSize;
  static constexpr size_t kPiece = 4096 * kRecord;

  size_t next() const { return piece_at_ + piece_.size() / kRecord; }

  void fill_to(size_t k) {
    while (next() < k) {
      const formats::PcbIdxBytes empty =
          formats::empty_idx_bytes(static_cast<int32_t>(low_ + static_cast<int64_t>(next())));
      piece_.append(reinterpret_cast<const char*>(empty.data()), empty.size());
      if (piece_.size() >= kPiece) flush();
    }
  }

  // The piece against the file's bytes there: each run of records that
  // differ written.
  void flush() {
    if (piece_.empty()) return;
    Text old;
    if (FSEEK(handle_, static_cast<int32_t>(piece_at_ * kRecord)) >= 0) {
      check(read_bytes(handle_, static_cast<int64_t>(piece_.size()), old));
    }
    ERRORCHK();
    old.resize(piece_.size(), '\0');
    for (size_t r = 0; r < piece_.size() / kRecord;) {
      if (same(old, r)) {
        ++r;
        continue;
      }
      size_t end = r + 1;
      while (end < piece_.size() / kRecord && !same(old, end)) ++end;
      write_run(r, end);
      r = end;
    }
    piece_at_ = next();
    piece_.clear();
  }

  // Whether record r of the piece is the file's (the last one, once zeroed,
  // is not).
  bool same(const Text& old, size_t r) const {
    if (poisoned_ && piece_at_ + r == count_ - 1) return false;
    return old.compare(r * kRecord, kRecord, piece_, r * kRecord, kRecord) == 0;
  }

  // Records r to end (not included) of the piece. A run that does not reach
  // the last record zeroes that one first.
  void write_run(size_t r, size_t end) {
    if (!poisoned_ && piece_at_ + end < count_) {
      poisoned_ = true;
      check(formats::write_idx_records(handle_, static_cast<double>(count_ - 1), Text(kRecord, '\0')));
    }
    check(formats::write_idx_records(handle_, static_cast<double>(piece_at_ + r),
                                     piece_.substr(r * kRecord, (end - r) * kRecord)));
  }

  static void check(uint16_t error) {
    if (error != 0) end_run(error);
  }

  int16_t handle_;
  int64_t low_;
  size_t count_;
  Text piece_;           // records from piece_at_ on
  size_t piece_at_ = 0;
  bool poisoned_ = false;  // the last record was zeroed
};

}  // namespace

BaseSurvey survey_base(int16_t msgs, const formats::PcbBaseHeader& n, int64_t length,
                       size_t more) {
  BaseSurvey s;
  s.entries.reserve(formats::numbers_of(n) + more);
  s.entries.resize(formats::numbers_of(n));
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
        s.entries.place_block(k, h.block, h.killed());
      });
  return s;
}

void refuse_damaged(const BaseSurvey& survey) {
  if (survey.walk.end == WalkEnd::kDamaged) end_run(kDosInvalidData, run_state().MSGS_PATH);
}

void report_unplaced(const BaseSurvey& survey) {
  if (survey.unplaced == 0) return;
  const RunState& rs = run_state();
  const Text count = number_text(static_cast<double>(survey.unplaced)) +
                     (survey.unplaced == 1 ? " message" : " messages");
  write_at(12, 2, upper(rs.MSGS_PATH) + ": " + count + " without an index entry");
  note_line("vostrel: " + rs.MSGS_PATH + ": " + count +
            " got no index entry (numbered outside low to high, or repeated)");
}

void PACKER() {
  RunState& rs = run_state();
  if (index_missing(rs)) return;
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
  survey.entries.resize(formats::numbers_of(base));
  PACKER(survey.entries);
}

namespace {

// Closes an index once what was written to it is durable: the import's
// marker is raised only after the indexes that name its messages reached
// the disk. A sync that fails ends the run through the file-error check.
void close_durable(int16_t index) {
  const bool synced = sync_file(index);
  const uint16_t error = FERROR();
  FCLOSE(index);
  if (!synced) end_run(error);
}

}  // namespace

void PACKER(formats::IndexImage& entries) {
  RunState& rs = run_state();
  if (index_missing(rs)) return;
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
  close_durable(ndx);
}

void rebuild_idx(int16_t msgs, const formats::PcbBaseHeader& n, int64_t length) {
  RunState& rs = run_state();
  rs.ERROR_LINE = rs.IDX_PATH;
  const int16_t idx = FOPEN(rs.IDX_PATH, 2);
  ERRORCHK();
  IdxUpdate update(idx, n);
  const auto low = static_cast<int64_t>(n.low);
  const auto high = static_cast<int64_t>(n.high);
  int64_t previous = -1;
  HeaderWindow headers(msgs);
  const WalkResult w = walk_messages(
      headers, static_cast<int64_t>(formats::kPcbFirstHeaderBlock), -1, length,
      [&](const WalkedHeader& h) {
        if (placed(h.number, previous, low, high)) {
          update.put(static_cast<size_t>(h.number - low),
                     formats::idx_record_of(h.bytes, (h.block - 1) * formats::kPcbBlockSize));
        }
        previous = h.number;
      });
  if (w.end == WalkEnd::kDamaged) end_run(kDosInvalidData, rs.MSGS_PATH);
  update.finish();
  close_durable(idx);
}

void append_idx(double k, const Text& records) {
  RunState& rs = run_state();
  rs.ERROR_LINE = rs.IDX_PATH;
  const int16_t idx = FOPEN(rs.IDX_PATH, 2);
  ERRORCHK();
  const uint16_t error = formats::write_idx_records(idx, k, records);
  if (error != 0) end_run(error);
  close_durable(idx);
}

}  // namespace vostrel
