// The configuration file: two head lines (network address, log file) and
// three lines per area (title, FidoNet directory, message base), ";" starting
// a comment. A line ends at CR, CR LF or LF alone, and a last line without a
// line end is a line too. Lines are positional: a blank or comment-only line
// still counts as its line. A line longer than 1,023 bytes ends the run.
#pragma once

#include <cstdint>
#include <functional>

#include "run/run_state.h"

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

// The marker walk over a handle opened at position 0: line 1 skipped, then
// while unread bytes remain, three lines read and the value of the last
// handed to per_directory when not empty. Closes the handle.
void marker_walk(int16_t handle, const std::function<void(const Text&)>& per_directory);
// The same walk, handing over with each directory the area's message base
// path (the line after it; empty when there is none).
void marker_walk_areas(int16_t handle,
                       const std::function<void(const Text&, const Text&)>& per_directory);

}  // namespace vostrel
