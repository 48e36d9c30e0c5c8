// The check mode (--check, -n or --dry-run with /G:file): the configuration
// and every area read as the import and the export read them, and nothing
// written. Standard output gets a report instead of the screen, one line per
// fact, each line of a problem holding "problem: ":
//
//   vostrel.cfg: 2 areas
//   GENERAL: 3 to import, 2 to export, base 1-120 (120 active), .NDX by number
//   GENERAL: problem: the .NDX does not name message 118 (the next import rebuilds it)
//   check: 1 problem
//
// A base is held under the shared lock of the board's bytes only while its
// area is read; one that another run or the board holds locked is named so
// after a short wait.
#pragma once

#include <cstdint>

#include "run/run_state.h"

namespace vostrel {

// The words that ask for the check mode: "--check", "-n" and "--dry-run".
bool is_check_word(const Text& word);
// True when one of the process's arguments is such a word (main asks before
// the screen is set up).
bool asks_for_check(int argc, const char* const* argv);

// How long the check waits for a base that another run or the board holds
// locked, in milliseconds.
constexpr int32_t kCheckLockWait = 2000;

// The check of the configuration CFG_PATH and each of its areas; ends the
// run: exit code 0 when nothing is wrong, 2 when a problem was found (damage
// that a run would mend included).
[[noreturn]] void run_check(RunState& rs);

}  // namespace vostrel
