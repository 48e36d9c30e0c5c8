// The index rebuild of an import: the area's .NDX index rewritten from the
// message file's headers, each message's entry placed by its number.
#pragma once

#include <cstdint>

#include "formats/pcb_base.h"
#include "formats/pcb_index.h"
#include "import/base_walk.h"
#include "util/file_access.h"

namespace vostrel {

// The messages of a base found by the walk of its file from block 2, each
// placed by its number.
struct BaseSurvey {
  WalkResult walk;
  // Entry k for the message numbered low + k: for the numbers low to high,
  // and for the messages numbered high + 1, high + 2, ... that follow high
  // in a row (appended by a run killed before it wrote the header).
  formats::IndexImage entries{0};
  int64_t behind = 0;    // those messages after high
  int64_t unplaced = 0;  // messages given no entry: numbered outside those,
                         // or repeating the number before
};

// Walks the open message file (length bytes, its header's numbers n) from
// block 2 to the end of the file; the entries get room for as many more as
// the import expects to append. Reads only; a file that cannot be read ends
// the run through the file-error check.
BaseSurvey survey_base(int16_t msgs, const formats::PcbBaseHeader& n, int64_t length,
                       size_t more = 0);

// Ends the run with invalid data (13) naming the message file MSGS_PATH when
// the survey met a header that cannot be a message: nothing is written to a
// damaged base or from a walk that stopped early.
void refuse_damaged(const BaseSurvey& survey);

// Shows at row 12 and notes for standard error how many messages of the base
// MSGS_PATH got no index entry; nothing when none.
void report_unplaced(const BaseSurvey& survey);

// Writes entries (the message numbered low + k at entry k) as the index
// NDX_PATH of the message file MSGS_PATH. A missing index is reported at row
// 11 and left missing; an index that holds fewer entries is lengthened with
// zero entries to the smallest multiple of 1024 entries that holds them and
// reported; either sets ER to 3 and PRESENT. NDX_PATH becomes upper case when
// the index exists. The entries (and the zero entries) are written in one
// call from byte 0; an index long enough keeps its entries after them. A
// failed open, positioning or read, or an index write that fails or comes up
// short, ends the run through ERRORCHK.
void PACKER(formats::IndexImage& entries);
// The same for the base as its file holds it: its messages found by
// survey_base, one entry per number from the base's low to its high number
// (none when high is below low); a damaged base ends the run with 13 and the
// index is not written.
void PACKER();

// Brings the .IDX IDX_PATH of the open message file (length bytes, its
// header's numbers n) to the base as its file holds it: one record for every
// number from low to high, that of each message the walk from block 2 meets
// placed as survey_base places its entry, the others those of numbers
// without a message. Only the records that differ from the file's are
// written, in the order of their numbers, the last one last (when others
// before it differ, it is first written as zeros, so that a run ended on the
// way leaves an .IDX that does not name the base's last message); the file
// is then cut to the records. A failed open, read or write ends the run
// through the file-error check, the .IDX named; a damaged base (no index is
// written from a walk that stopped early) with 13 naming the base.
void rebuild_idx(int16_t msgs, const formats::PcbBaseHeader& n, int64_t length);

// Writes records, those of the messages appended to a base whose .IDX
// IDX_PATH held a record for every number before them, from record k on, in
// one call. A failed open or write ends the run through the file-error check.
void append_idx(double k, const Text& records);

}  // namespace vostrel
