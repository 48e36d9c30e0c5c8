// The configuration of the marker run checked as the import and export runs
// check theirs, before the first marker is written.
#pragma once

#include "run/run_state.h"

namespace vostrel {

// Reads the configuration named by CFG_PATH on a handle of its own: the
// address on line 1 and every directory the marker walk hands over, with
// the base line after it; ends the run on the first mistake.
void check_marker_configuration(RunState& rs);

}  // namespace vostrel
