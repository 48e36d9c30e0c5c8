#include "run/run_state.h"

namespace vostrel {

namespace {

// The run state as the program starts: the defaults of the record plus the
// two banner lines the record leaves open.
RunState fresh_state() {
  RunState rs;
  rs.TITLE1 = rs.VERSION;
  rs.TITLE2 = "Copyright (c) 2026 The vostrel developers. Free software.";
  rs.TITLE3 = "Written by the vostrel developers for sysops of echo-mail boards.";
  return rs;
}

}  // namespace

RunState& run_state() {
  static RunState rs = fresh_state();
  return rs;
}

void reset_run_state() { run_state() = fresh_state(); }

}  // namespace vostrel
