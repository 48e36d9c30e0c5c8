// The configuration file: two head lines (network address, log file) and
// three lines per area (title, FidoNet directory, message base), ";" starting
// a comment. Lines end at CR; the runs read each line with a limit of 80 bytes.
#pragma once

#include <cstdint>
#include <functional>

#include "run/run_state.h"

namespace vostrel {

// A line's value: cut before its first ";", blanks trimmed from both ends.
Text config_value(const Text& line);

// With HANDLECFG just opened: DOIT_TIMES from the line count, then line 1 into
// NET_ADDRES and line 2 into LOG_PATH.
void read_config_head(RunState& rs);

// The next three lines into AREA_TITLE, MSG_PATH and MSGS_PATH.
void read_area_entry(RunState& rs);

// The marker walk over a handle opened at position 0: line 1 skipped, then
// while unread bytes remain, three lines read (default limit) and the value of
// the last handed to per_directory when not empty. Closes the handle.
void marker_walk(int16_t handle, const std::function<void(const Text&)>& per_directory);
// The same walk, handing over with each directory the area's message base
// path (the line after it; empty when there is none).
void marker_walk_areas(int16_t handle,
                       const std::function<void(const Text&, const Text&)>& per_directory);

}  // namespace vostrel
