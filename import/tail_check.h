// The check of a message base before an area's import: a message cut off by
// a run that was killed while writing it is taken away again, the header
// numbers brought back to the messages the file holds whole, and whether the
// index names the base's last message is found out.
#pragma once

#include <cstdint>

#include "run/run_state.h"

namespace vostrel {

// Walks the open base from the message its index (index_path) names as the
// last one, or from block 2 when the index names none of it, to the end of
// the file. A message whose blocks run past the end is cut off (the file cut
// back to its header); when the high number is then one above the last
// whole message's number, high and active go down by one; when it is below
// it (whole messages appended by a run killed before it wrote the header),
// high becomes that number and active rises by as much. Nothing whole is
// removed; a walk that meets a block count of 0 changes nothing. True when
// the index named the last message and nothing whole follows it. A read,
// cut or write that fails ends the run through the file-error check.
bool check_tail(int16_t base, const Text& index_path);

}  // namespace vostrel
