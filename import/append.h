// Appending one imported message to an open PCBoard message file.
#pragma once

#include <cstdint>
#include <vector>

#include "formats/pcb_base.h"
#include "run/run_state.h"

namespace vostrel {

// The stored messages a converted text makes: one when it fits in 32,512
// bytes (the empty text too); otherwise parts of as many whole lines (each
// ending in byte 227) as fit in 32,512 bytes, a single longer line cut there.
// Together the parts hold the text, in order.
std::vector<Text> split_long_text(const Text& text);

// Appends text to the message file as one message per part, each with the
// fields of header, the next high number and the base header's high and
// active numbers raised by one. SIZE holds each part's block count. A write
// that fails or comes up short cuts the file back to its length before the
// message, writes the base header numbers back as they were and ends the run
// through ERRORCHK with that write's error.
void append_message(int16_t base, const formats::PcbMsgHeader& header, const Text& text);

}  // namespace vostrel
