// The export's own files found again after an export of an area was cut off
// (the process killed, or the power cut) between the files it wrote and the
// commit that counts them.
#pragma once

#include <cstdint>

#include "run/run_state.h"

namespace vostrel {

// The export records in LASTMSG.PCB, before its first new file of an area,
// the first number it gives out, and clears it at the area's end. When the
// marker's record holds one, the message files numbered from it up are
// compared, in numeric order, with what the export writes now for the
// messages of the base that it sends, in the index's order: a file that
// holds byte for byte what the export writes for a message after the one
// the file before matched is the export's own (the message's echo flag is
// cleared, the file counted); the first file that matches none ends the
// comparison, and it and the files after it are left to the import (a
// tosser's file is never touched). The base is then synced and the marker
// committed with the count it held and one more for each file found, and
// no export in progress.
//
// The area's entry (MSG_PATH, MSGS_PATH) is the current one in rs and base
// is its message file, open for reading and writing and locked; the area's
// index is opened and closed here. False, with nothing done, when the marker
// records no export in progress; true once its record was committed. A
// failure ends the run through end_run with the file named.
bool recognise_export(RunState& rs, int16_t base);

}  // namespace vostrel
