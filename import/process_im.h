// The body conversion of an incoming FidoNet message: soft CRs, line feeds
// and bit 7 dropped, control lines, tear line, origin line and SEEN-BY lines
// handled as the import switches say, the text re-wrapped to 78 columns and
// every line ended with byte 227.
#pragma once

#include <cstdint>

#include "run/run_state.h"

namespace vostrel {

// The stored form of a message text (the bytes of the body, taken up to its
// first NUL): lines of at most 78 characters, each ending in byte 227, or the
// empty text. Uses the switches, VERSION and the byte constants of rs.
Text convert_body(Text body, const RunState& rs);
// The same conversion of the n bytes at body into out, through work; both
// keep their memory from one message to the next.
void convert_into(const char* body, size_t n, const RunState& rs, Text& work, Text& out);

// Reads the body of the open message file (from byte 190, whatever the
// position), closes the file and puts the converted text into FINAL_TEMP.
// A file that cannot be positioned or read ends the run through ERRORCHK.
void PROCESS_IM(int16_t handle);

}  // namespace vostrel
