// The program's text type.
#pragma once

#include <string>

namespace vostrel {

// Texts are byte strings: every byte 0 to 255, NUL included.
using Text = std::string;

}  // namespace vostrel
