#include <cstdio>
#include <new>

#include "host/dos_error.h"
#include "host/process.h"
#include "run/errorchk.h"
#include "run/vostrel.h"

int main(int argc, char** argv) {
  if (vostrel::asks_for_version(argc, argv)) {
    std::puts(vostrel::version_line().c_str());
    return std::fflush(stdout) == 0 ? 0 : 2;
  }
  vostrel::host::set_arguments(argc, argv);
  try {
    vostrel::VOSTREL();
  } catch (const std::bad_alloc&) {
    // Memory the run could not have ends it as a file error does (8), with
    // the label of the file in hand.
    vostrel::end_run(vostrel::host::kDosNotEnoughMemory);
  }
}
