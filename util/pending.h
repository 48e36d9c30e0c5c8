// The pending file-error code, written only by the file routines of util/
// (the rest of the program reads it through FERROR and ends a run on it
// through ERRORCHK or end_run).
#pragma once

#include <cstdint>

namespace vostrel::pending {

// Sets the pending code to 0.
void clear();
// Records a DOS error number as the pending code and returns failure_value.
// Defined for int16_t, int32_t, bool and Text.
template <typename T>
T fail(uint16_t dos_error, T failure_value);

}  // namespace vostrel::pending
