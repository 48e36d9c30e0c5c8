#include "run/errorchk.h"

#include "host/process.h"
#include "run/run_state.h"
#include "util/console.h"
#include "util/strings.h"

namespace vostrel {

void ERRORCHK() {
  if (FERROR() == 0) return;
  RunState& rs = run_state();
  rs.ER = 2;
  const Text message = "File Error " + number_text(FERROR()) + " has occured. Aborting...";
  // Written over whatever the run left on these rows; nothing is cleared.
  write_at(11, 2, rs.ERROR_LINE);
  write_at(13, 2, message);
  write_at(15, 2, "Exit Errorlevel " + number_text(rs.ER));
  exit_sequence(2);
}

void exit_sequence(int code) {
  line_break();
  line_break();
  host::exit_process(code);
}

}  // namespace vostrel
