// The export's judgement of an area before it writes anything: the index it
// walks, the messages flagged for echo that the index names, and which of
// them are sent. The export run acts on it; the check mode counts with it.
#pragma once

#include <cstdint>
#include <vector>

#include "export/export_msg.h"
#include "formats/pcb_base.h"
#include "formats/pcb_index.h"
#include "run/run_state.h"
#include "util/base_window.h"

namespace vostrel {

// An area's index and message file, open.
struct AreaFiles {
  int16_t index = -1;
  formats::IndexKind kind = formats::IndexKind::kNdx;
  int16_t base = -1;
};

// The index the export walks: the .IDX IDX_PATH when there is one (the index
// a board of version 15 reads and keeps), the .NDX otherwise.
formats::IndexKind walked_index(const RunState& rs);

// Opens the index the export walks for reading. Sets NDX_PATH, IDX_PATH and
// ERROR_LINE (the index's name); false with the pending code set when it
// cannot be opened.
bool open_index(RunState& rs, AreaFiles& files);

// The base header. One that cannot be read, or a high or low number that is
// no whole number from 0 to 16,777,216 (a damaged base), ends the run before
// anything is written to the base.
formats::PcbBaseHeader read_header(int16_t base);

// The two lines every sent message ends with: "--- " and the version, and
// the origin line with the area's ORIGIN text (its first line, trimmed; a
// built-in text without the file) and the network address.
struct ExportTail {
  Text TEAR_LINE;
  Text ORIGIN_LIN;
};
ExportTail export_tail(RunState& rs);

// The position of every message the index names from low to high whose
// echo flag is "E", in the index's order, found before anything is written.
// An entry of 0 or past the end of the file names none. A header that cannot
// be a message (a block count of 0, a number out of order, the base header's
// block, a message running past the end of the file before the last one the
// index names) means a damaged base or index, and ends the run with invalid
// data (13) naming the base; so does a read that fails. A message cut off at
// the end of the file (by a killed import, which takes it away) is not sent.
// Reads only.
std::vector<int32_t> flagged_messages(const RunState& rs, const AreaFiles& files,
                                      const formats::PcbBaseHeader& header, BaseWindow& base);
// The same walk giving every message the index names, flagged or not.
std::vector<int32_t> named_messages(const RunState& rs, const AreaFiles& files,
                                    const formats::PcbBaseHeader& header, BaseWindow& base);

// A comment to the sysop ("`", "~") or a killed message: not sent.
bool refused(const ExportHeader& header);

// A message only its receiver or those who know its group password may
// read: never sent to an echo, which everyone on every linked system reads.
bool private_message(const ExportHeader& header);

// Whether the export sends the message: neither refused nor private.
inline bool sent(const ExportHeader& header) { return !refused(header) && !private_message(header); }

}  // namespace vostrel
