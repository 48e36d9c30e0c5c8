#include "host/process.h"
#include "run/vostrel.h"

int main(int argc, char** argv) {
  vostrel::host::set_arguments(argc, argv);
  vostrel::VOSTREL();
}
