// The configuration's values checked before a run writes anything: the
// address on line 1, the log's place on line 2 (for the export, which writes
// it), and each area's FidoNet directory and message base. The first mistake
// in line order ends a run with exit code 2 through end_run (the check mode
// reports them all): row 11 and the line on standard error name the
// configuration file, the line and what is wrong, row 13 the DOS error (3
// for a place that is missing, 5 for one that may not be written, 13 for a
// value that is no value of its line).
#pragma once

#include <cstdint>
#include <vector>

#include "run/run_state.h"

namespace vostrel {

// One area as configured, with the numbers of its lines.
struct ConfiguredArea {
  Text directory;  // the FidoNet directory value as the run uses it
  int32_t directory_line = 0;
  Text base;       // the message base value; empty when the line is blank or missing
  int32_t base_line = 0;
};

// What one run is about to work from.
struct ConfigToCheck {
  Text address;        // line 1
  bool log = false;    // the run writes the log named on line 2
  Text log_path;
  std::vector<ConfiguredArea> areas;
};

// What the import or export run reads from HANDLECFG after the head: the
// address and log of the head and the DOIT_TIMES complete areas. The handle
// and CFG_LINE are left where they were.
ConfigToCheck run_configuration(RunState& rs, bool log);

// One mistake: the DOS error it ends a run with, the line it is on, and the
// label shown, which names the configuration file, the line and what is
// wrong (the file alone for a base whose first block could not be read).
struct ConfigProblem {
  uint16_t dos_error = 0;
  int32_t line = 0;
  Text label;
};

// Every mistake, in line order; none when every value is sound. A blank
// directory or base value is left to the run, as are a base that does not
// exist and one that is no plain file. Reads only.
std::vector<ConfigProblem> configuration_problems(const RunState& rs, const ConfigToCheck& config);

// Returns when every value is sound; otherwise ends the run on the first
// mistake.
void check_configuration(RunState& rs, const ConfigToCheck& config);

}  // namespace vostrel
