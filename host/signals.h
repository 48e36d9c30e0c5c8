// The signals that ask a run to end (SIGINT, SIGTERM, SIGHUP): the first one
// is noted and the run stops at the next message boundary, however many
// follow; only a second SIGINT from the terminal (the interrupt key pressed
// again) ends the process at once, after the terminal has been given back
// its scroll region, attributes and cursor.
#pragma once

namespace vostrel::host {

// Installs the handlers (the start of the real process).
void catch_stop_signals();

// True once one of the signals came.
bool stop_requested();

// What the terminal needs written to be itself again: set while the live
// screen is drawn on it, cleared when it is not (read by the handler).
void set_terminal_restore(bool needed);

}  // namespace vostrel::host
