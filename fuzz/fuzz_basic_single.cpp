// BasicSingle both ways, on the conversion routines and through a file with
// WRITEBS and READBS. The input: 4 bytes read as a BasicSingle, 8 bytes as a
// double, 3 more bytes as a whole number, then the number of bytes left in a
// file for a short read.
//
// Properties:
// - bytes with an exponent byte other than 0 read as a value that writes back
//   as the same 4 bytes; an exponent byte of 0 reads as 0, written 00 00 00 00;
// - a double within 2^-128 to 2^127 in magnitude is written truncated: read
//   back it has the same sign, is not larger in magnitude, and differs by less
//   than 2^-23 of it; it reads back exactly when it has at most 24 significant
//   bits; 0 is 00 00 00 00 and -0 is 00 00 80 00;
// - every whole number from 0 to 16,777,216, and its negative, reads back
//   exactly;
// - WRITEBS writes the 4 bytes the conversion gives (result 0) and READBS
//   reads them back; READBS over fewer than 4 bytes counts the missing ones
//   as 0.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz/fuzz_support.h"
#include "util/binary_records.h"
#include "util/file_access.h"

using namespace vostrel;

namespace {

bool same_bytes(const BasicSingle& a, const uint8_t* b) { return std::memcmp(a.data(), b, 4) == 0; }

void check_bytes(const uint8_t* b) {
  const double v = basic_single_value(b);
  FUZZ_CHECK(std::isfinite(v));
  if (b[3] == 0) {
    FUZZ_CHECK(v == 0 && !std::signbit(v));
    const BasicSingle zero{0, 0, 0, 0};
    FUZZ_CHECK(basic_single_bytes(v) == zero);
    return;
  }
  FUZZ_CHECK(std::signbit(v) == ((b[2] & 0x80) != 0));
  FUZZ_CHECK(std::fabs(v) >= std::ldexp(1.0, -128) && std::fabs(v) < std::ldexp(1.0, 127));
  FUZZ_CHECK(same_bytes(basic_single_bytes(v), b));
}

// True when v has at most 24 significant bits.
bool fits_24_bits(double v) {
  int e;
  double m = std::frexp(std::fabs(v), &e);  // 0.5 <= m < 1
  double scaled = std::ldexp(m, 24);
  return scaled == std::floor(scaled);
}

void check_double(double v) {
  if (std::isnan(v) || std::isinf(v)) {
    basic_single_bytes(v);  // no property: only no crash
    return;
  }
  const BasicSingle b = basic_single_bytes(v);
  const double back = basic_single_value(b.data());
  if (v == 0) {
    const BasicSingle zero{0, 0, 0, 0};
    const BasicSingle minus_zero{0, 0, 0x80, 0};
    FUZZ_CHECK(b == (std::signbit(v) ? minus_zero : zero));
    FUZZ_CHECK(back == 0);
    return;
  }
  const double a = std::fabs(v);
  if (a < std::ldexp(1.0, -128) || a >= std::ldexp(1.0, 127)) return;
  FUZZ_CHECK(std::signbit(back) == std::signbit(v));
  FUZZ_CHECK(std::fabs(back) <= a);
  FUZZ_CHECK(a - std::fabs(back) < std::ldexp(a, -23));
  FUZZ_CHECK((back == v) == fits_24_bits(v));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::fresh_process_state();
  uint8_t in[16] = {0};
  std::memcpy(in, data, size < sizeof in ? size : sizeof in);

  check_bytes(in);
  double v;
  std::memcpy(&v, in + 4, sizeof v);
  check_double(v);

  const uint32_t whole = (in[12] | (in[13] << 8) | (in[14] << 16)) + ((in[15] & 1) ? 1u << 24 : 0);
  const double n = whole > (1u << 24) ? 1u << 24 : whole;
  FUZZ_CHECK(basic_single_value(basic_single_bytes(n).data()) == n);
  FUZZ_CHECK(basic_single_value(basic_single_bytes(-n).data()) == -n);

  // Through a file.
  static const std::string path = fuzz::scratch_path("numbers");
  fuzz::write_file(path, "");
  int16_t h = FOPEN(path);
  FUZZ_CHECK(h >= 0);
  FUZZ_CHECK(WRITEBS(h, n) == 0);
  FUZZ_CHECK(WRITEBS(h, v) == 0);
  FSEEK(h, 0);
  FUZZ_CHECK(READBS(h) == n);
  const BasicSingle written = basic_single_bytes(v);
  const double v_back = READBS(h);
  FUZZ_CHECK(v_back == basic_single_value(written.data()));
  FCLOSE(h);

  // A short read at the end of the file.
  const size_t left = in[15] >> 6;  // 0 to 3 bytes
  fuzz::write_file(path, std::string(reinterpret_cast<const char*>(in), left));
  h = FOPEN(path);
  FUZZ_CHECK(h >= 0);
  uint8_t padded[4] = {0, 0, 0, 0};
  std::memcpy(padded, in, left);
  const double short_read = READBS(h);
  FUZZ_CHECK(short_read == basic_single_value(padded));
  FCLOSE(h);
  fuzz::check_no_open_handles();
  return 0;
}
