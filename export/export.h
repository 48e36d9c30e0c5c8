// The export run (/E): echo-flagged PCBoard messages out to FidoNet files.
#pragma once

#include "run/run_state.h"

namespace vostrel {

// The whole /E run over the configured areas.
void EXPORT();

}  // namespace vostrel
