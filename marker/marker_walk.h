// The walk of the marker adjustment over the configuration: the FidoNet
// directory of every area, in order.
#pragma once

#include <cstdint>
#include <functional>

#include "run/run_state.h"

namespace vostrel {

// The marker walk over a handle opened at position 0 (a line over the limit
// anywhere ends the run before the first directory): line 1 skipped, then
// while unread bytes remain, three lines read and the value of the last
// handed to per_directory when not empty. Closes the handle.
void marker_walk(int16_t handle, const std::function<void(const Text&)>& per_directory);
// The same walk, handing over with each directory the area's message base
// path (the line after it; empty when there is none).
void marker_walk_areas(int16_t handle,
                       const std::function<void(const Text&, const Text&)>& per_directory);

}  // namespace vostrel
