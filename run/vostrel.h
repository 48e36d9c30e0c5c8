// The entry function.
#pragma once

namespace vostrel {

// The program's whole top level; ends the process on every path.
[[noreturn]] void VOSTREL();

}  // namespace vostrel
