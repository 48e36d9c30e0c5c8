// The configuration file: two head lines (network address, log file) and
// three lines per area (title, FidoNet directory, message base), ";" starting
// a comment. A line ends at CR, CR LF or LF alone, and a last line without a
// line end is a line too. Lines are positional: a blank or comment-only line
// still counts as its line. A line longer than 1,023 bytes ends the run.
#pragma once

#include <cstdint>

#include "run/run_state.h"
#include "util/text_lines.h"

namespace vostrel {

// The longest configuration line, in bytes.
constexpr int32_t kConfigLineMax = 1023;

// A line's value: cut before its first ";", blanks and tabs trimmed from
// both ends.
Text config_value(const Text& line);

// A FidoNet directory value as the runs use it: "/" appended when it does not
// end in a separator ("/" or "\"). An empty value stays empty.
Text with_separator(const Text& directory);

// With HANDLECFG just opened: the whole file is read once for its line count
// (DOIT_TIMES) and line lengths, then line 1 goes into NET_ADDRES and line 2
// into LOG_PATH.
void read_config_head(RunState& rs);

// The next three lines into AREA_TITLE, MSG_PATH (with its separator) and
// MSGS_PATH.
void read_area_entry(RunState& rs);

// Reads the whole file from its start, each line checked for its length as
// next_config_line does; the number of lines. The handle is left at the
// start, CFG_LINE at 0.
int32_t check_config_lines(RunState& rs, int16_t handle);

// The configuration's next line from handle, counted in CFG_LINE. A read
// the system refuses (it would give the same empty line for ever) or a line
// longer than kConfigLineMax ends the run naming the file.
TextLine next_config_line(RunState& rs, int16_t handle);
// The value of the next line.
Text next_config_value(RunState& rs, int16_t handle);

}  // namespace vostrel
