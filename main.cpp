#include <cstdio>

#include "host/process.h"
#include "run/vostrel.h"

int main(int argc, char** argv) {
  if (vostrel::asks_for_version(argc, argv)) {
    std::puts(vostrel::version_line().c_str());
    return std::fflush(stdout) == 0 ? 0 : 2;
  }
  vostrel::host::set_arguments(argc, argv);
  vostrel::VOSTREL();
}
