// The check of a message base before an area's import: whether its index
// names the base's last message, and the mending of what a killed run left
// at the end of the file (a message cut off, header numbers behind the
// messages the file holds whole).
#pragma once

#include <cstdint>

#include "formats/pcb_base.h"
#include "import/packer.h"
#include "util/text.h"

namespace vostrel {

// Whether the index index_path names the last message of the open base and
// nothing follows that message: the index holds an entry for every number
// from low to high, the last entry that names a header names one of its own
// number (the entries after it 0), and the walk from there meets that message
// alone up to the end of the file. A base without messages needs no entry.
// Reads only; false where it cannot tell (the whole base is then walked).
bool index_names_last(int16_t base, const Text& index_path);

// The same for the .IDX idx_path: it holds exactly a record for every
// number from low to high, the last record that names a header is what that
// header makes of it (the records after it those of numbers without a
// message), and the walk from that header meets its message alone up to the
// end of the file. Reads only; false where it cannot tell.
bool idx_names_last(int16_t base, const Text& idx_path);

// What the end of the base whose header holds n needs, as the survey found
// it: a message running past the end of the file, with nothing whole after
// it, is cut off (the file cut back to its header, at cut_at bytes); when
// messages after high follow it in a row (a run killed before it wrote the
// header), high and active rise by their count; when the cut message was
// counted in high, high and active go down by one. Nothing whole is ever
// removed.
struct TailMend {
  bool cut = false;
  int64_t cut_at = 0;
  bool renumber = false;          // the header's numbers change
  formats::PcbBaseHeader numbers;  // the header's numbers after the mend
  bool needed() const { return cut || renumber; }
};
TailMend tail_mend_of(const formats::PcbBaseHeader& n, const BaseSurvey& survey);

// Mends what tail_mend_of finds; nothing is written when there is nothing to
// mend. n and the survey's entries then hold the numbers written. A cut or
// write that fails ends the run through the file-error check.
void mend_tail(int16_t base, formats::PcbBaseHeader& n, BaseSurvey& survey);

// What the import does to the open base (length bytes, its header's numbers
// n) before its first message: the survey of the whole file, the end of the
// run with invalid data (13) naming MSGS_PATH when it is damaged (nothing
// written), else mend_tail. n and length then hold the base as mended. The
// survey's entries get room for more.
BaseSurvey check_base(int16_t base, formats::PcbBaseHeader& n, int64_t& length, size_t more = 0);

}  // namespace vostrel
