// The entry function.
#pragma once

#include "util/file_access.h"

namespace vostrel {

// The program's whole top level; ends the process on every path.
[[noreturn]] void VOSTREL();

// True when the one argument asks for the version ("--version" or "-V"); the
// caller then writes version_line() and ends with 0, before any screen.
bool asks_for_version(int argc, const char* const* argv);
// "vostrel 1.03"
Text version_line();

}  // namespace vostrel
