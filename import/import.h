// The import run (/I): new FidoNet message files into the PCBoard bases.
#pragma once

#include "run/run_state.h"

namespace vostrel {

// The whole /I run over the configured areas.
void IMPORT();

}  // namespace vostrel
