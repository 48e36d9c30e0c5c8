// The marker adjustment run (/LM): every configured directory's LASTMSG.PCB
// set to the number of its *.MSG files.
#pragma once

#include "run/run_state.h"

namespace vostrel {

// The whole /LM run.
void UPDATE_LAS();
// One directory (non-empty, trimmed).
void LASTM(const Text& RENUM_PATH);
// /LM:path: the titles, then LASTM for the one directory named (non-empty,
// trimmed), which may also be given as the path of its LASTMSG.PCB.
void adjust_one_marker(const Text& path);

}  // namespace vostrel
