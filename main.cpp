#include <cstdio>

#include "host/process.h"
#include "run/errorchk.h"
#include "run/check_mode.h"
#include "run/vostrel.h"

int main(int argc, char** argv) {
  if (vostrel::asks_for_version(argc, argv)) {
    std::puts(vostrel::version_line().c_str());
    return std::fflush(stdout) == 0 ? 0 : 2;
  }
  // The check mode reports on standard output: no terminal follows its screen.
  if (vostrel::asks_for_check(argc, argv)) vostrel::host::report_instead_of_screen();
  vostrel::host::set_arguments(argc, argv);
  // Every run ends by unwinding to here; the process ends as it returns.
  return vostrel::host::finish_process(vostrel::run_to_end(vostrel::VOSTREL));
}
