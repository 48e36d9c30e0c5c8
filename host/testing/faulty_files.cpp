#include "host/testing/faulty_files.h"

#include <algorithm>

namespace vostrel::host {

FaultyFiles::FaultyFiles(Files& real) : ForwardingFiles(real) {}

void FaultyFiles::fail_call(int k, int error, Call kind) {
  kind_ = kind;
  k_ = k;
  error_ = error;
  short_ = false;
  fired_ = false;
}

void FaultyFiles::short_write(int k, size_t bytes) {
  kind_ = Call::kWrite;
  k_ = k;
  short_bytes_ = bytes;
  short_ = true;
  fired_ = false;
}

bool FaultyFiles::strikes(Call kind) {
  int count = ++counts_[static_cast<size_t>(kind)];
  if (fired_ || k_ <= 0 || kind != kind_ || count != k_) return false;
  fired_ = true;
  return true;
}

uint16_t FaultyFiles::fault(const CallSeen& call) {
  return strikes(call.kind) ? dos_error_of(error_) : 0;
}

Io FaultyFiles::write(int handle, const uint8_t* data, size_t n) {
  if (strikes(Call::kWrite)) {
    if (!short_) return Io{-1, dos_error_of(error_)};
    // A write of no bytes would end the file at the position: a short write
    // of nothing must leave the file alone.
    size_t bytes = std::min(n, short_bytes_);
    if (bytes == 0 && n > 0) return Io{0, 0};
    return target().write(handle, data, bytes);
  }
  return target().write(handle, data, n);
}

}  // namespace vostrel::host
