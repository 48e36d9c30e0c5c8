// Fixed-width fields at a handle's position: texts, 2-byte integers and
// BasicSingle numbers (4-byte Microsoft Binary Format). Each call is one
// system read or write.
#pragma once

#include <array>
#include <cstdint>

#include "util/file_access.h"

namespace vostrel {

using BasicSingle = std::array<uint8_t, 4>;

// BasicSingle (bytes in file order) to double; exact. Exponent byte 0 is 0.
double basic_single_value(const uint8_t* bytes);
// Double to BasicSingle, the magnitude truncated to 24 bits, never rounded.
BasicSingle basic_single_bytes(double value);

// Reads count bytes (any count); the bytes before the first NUL among them.
// A count of 0 or less reads nothing. Leaves the pending code untouched.
Text FFREAD(int16_t handle, int32_t count);
// Writes the first count bytes of text in one call; 0 makes no call. Failures
// go unreported; the pending code is untouched.
void FFWRITE(int16_t handle, const Text& text, int32_t count);
// Reads a 2-byte unsigned integer, low byte first; missing bytes count 0.
// -1 with the pending code set when the read fails. Clears the code.
int32_t FREADINT(int16_t handle);
// The same; one caller passes a width of 2, which changes nothing.
int32_t FREADINT(int16_t handle, int32_t ignored);
// Writes the low 16 bits of value, low byte first. False with the pending
// code set when the write is refused (29 when it comes up short). Clears the
// code.
bool FWRITEINT(int16_t handle, int32_t value);
// Reads 4 bytes as a BasicSingle; bytes missing at the end count 0. Leaves
// the pending code untouched.
double READBS(int16_t handle);
// Writes value as a BasicSingle: 0 when written, 1 when refused. Leaves the
// pending code untouched.
int16_t WRITEBS(int16_t handle, double value);

}  // namespace vostrel
