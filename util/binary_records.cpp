#include "util/binary_records.h"

#include <cstring>

#include "host/files.h"
#include "util/pending.h"

namespace vostrel {
namespace {

// A double's fields, and the MBF exponent offset: 1023 (double bias) less
// 129 (the bias of MBF's 1.m form).
constexpr uint64_t kFractionMask = (uint64_t{1} << 52) - 1;
constexpr int kExponentOffset = 894;
// Bits of a double's fraction below the 23 kept by a BasicSingle.
constexpr int kDroppedBits = 29;

// Reads up to n bytes (at most 4); bytes not delivered stay 0. The DOS error
// of a refused read, otherwise 0.
uint16_t read_small(int16_t handle, uint8_t* bytes, size_t n) {
  std::memset(bytes, 0, n);
  return host::files().read(handle, bytes, n).dos_error;
}

}  // namespace

double basic_single_value(const uint8_t* bytes) {
  if (bytes[3] == 0) return 0.0;
  uint64_t sign = bytes[2] >> 7;
  uint64_t mantissa = (uint64_t{bytes[2] & 0x7Fu} << 16) | (uint64_t{bytes[1]} << 8) | bytes[0];
  uint64_t exponent = uint64_t{bytes[3]} + kExponentOffset;
  uint64_t bits = (sign << 63) | (exponent << 52) | (mantissa << kDroppedBits);
  double value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

BasicSingle basic_single_bytes(double value) {
  uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  uint64_t sign = bits >> 63;
  uint64_t exponent = (bits >> 52) & 0x7FF;
  uint64_t mantissa = (bits & kFractionMask) >> kDroppedBits;
  uint8_t exponent_byte =
      exponent == 0 ? 0 : static_cast<uint8_t>((exponent - kExponentOffset) & 0xFF);
  return BasicSingle{static_cast<uint8_t>(mantissa & 0xFF),
                     static_cast<uint8_t>((mantissa >> 8) & 0xFF),
                     static_cast<uint8_t>((sign << 7) | ((mantissa >> 16) & 0x7F)),
                     exponent_byte};
}

Text FFREAD(int16_t handle, int32_t count) {
  Text out;
  if (count <= 0) return out;
  read_bytes(handle, count, out);
  cut_at_nul(out);
  return out;
}

void FFWRITE(int16_t handle, const Text& text, int32_t count) {
  if (count <= 0) return;
  size_t n = static_cast<size_t>(count);
  if (n <= text.size()) {
    host::files().write(handle, reinterpret_cast<const uint8_t*>(text.data()), n);
    return;
  }
  // The field keeps its width: NUL bytes stand in for the missing ones.
  Text padded = text;
  padded.resize(n, '\0');
  host::files().write(handle, reinterpret_cast<const uint8_t*>(padded.data()), n);
}

int32_t FREADINT(int16_t handle) {
  pending::clear();
  uint8_t b[2];
  uint16_t error = read_small(handle, b, sizeof b);
  if (error != 0) return pending::fail<int32_t>(error, -1);
  return b[0] + 256 * b[1];
}

int32_t FREADINT(int16_t handle, int32_t /*ignored*/) { return FREADINT(handle); }

bool FWRITEINT(int16_t handle, int32_t value) {
  pending::clear();
  uint32_t v = static_cast<uint32_t>(value);
  const uint8_t b[2] = {static_cast<uint8_t>(v & 0xFF), static_cast<uint8_t>((v >> 8) & 0xFF)};
  host::Io r = host::files().write(handle, b, sizeof b);
  if (r.dos_error != 0) return pending::fail(r.dos_error, false);
  if (r.value < static_cast<int64_t>(sizeof b)) return pending::fail(kDosWriteFault, false);
  return true;
}

double READBS(int16_t handle) {
  uint8_t b[4];
  if (read_small(handle, b, sizeof b) != 0) std::memset(b, 0, sizeof b);
  return basic_single_value(b);
}

int16_t WRITEBS(int16_t handle, double value) {
  BasicSingle b = basic_single_bytes(value);
  host::Io r = host::files().write(handle, b.data(), b.size());
  return r.dos_error != 0 ? 1 : 0;
}

}  // namespace vostrel
