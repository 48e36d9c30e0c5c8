// Where a configured path leads, looked at before a run writes anything:
// which entry it names, whether it is a directory, whether a file could be
// created under it. Nothing is opened or created.
#pragma once

#include <cstdint>

#include "util/text.h"

namespace vostrel {

// A text that two names share exactly when they name the same entry, also
// through links; a missing name in any letter case (names are found in any
// letter case). A trailing separator makes no difference.
Text entry_key(const Text& name);

// 0 when name is a directory; otherwise the DOS error (3 when nothing or no
// directory is there).
uint16_t directory_refusal(const Text& name);

// The DOS error a create of name would meet (3 no directory for it, 5 a
// directory, a read-only file or no right to write there), 0 when none: a
// FIFO or device counts as writable, for only an open can tell more.
uint16_t create_refusal(const Text& name);

}  // namespace vostrel
