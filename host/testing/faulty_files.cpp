#include "host/testing/faulty_files.h"

#include <algorithm>

namespace vostrel::host {

FaultyFiles::FaultyFiles(Files& real) : real_(real) {}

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

namespace {
Io failed(int error) { return Io{-1, dos_error_of(error)}; }
}  // namespace

Io FaultyFiles::open(const std::string& name, int access) {
  if (strikes(Call::kOpen)) return failed(error_);
  return real_.open(name, access);
}

Io FaultyFiles::create(const std::string& name) {
  if (strikes(Call::kCreate)) return failed(error_);
  return real_.create(name);
}

Io FaultyFiles::create_new(const std::string& name) {
  // A create_new is a create as far as counting and faults go.
  if (strikes(Call::kCreate)) return failed(error_);
  return real_.create_new(name);
}

Io FaultyFiles::create_listed(const std::string& name) {
  if (strikes(Call::kCreate)) return failed(error_);
  return real_.create_listed(name);
}

Io FaultyFiles::close(int handle) {
  if (strikes(Call::kClose)) return failed(error_);
  return real_.close(handle);
}

Io FaultyFiles::read(int handle, uint8_t* data, size_t n) {
  if (strikes(Call::kRead)) return failed(error_);
  return real_.read(handle, data, n);
}

Io FaultyFiles::write(int handle, const uint8_t* data, size_t n) {
  if (strikes(Call::kWrite)) {
    if (!short_) return failed(error_);
    // A write of no bytes would end the file at the position: a short write
    // of nothing must leave the file alone.
    size_t bytes = std::min(n, short_bytes_);
    if (bytes == 0 && n > 0) return Io{0, 0};
    return real_.write(handle, data, bytes);
  }
  return real_.write(handle, data, n);
}

Io FaultyFiles::seek(int handle, int64_t offset, int origin) {
  if (strikes(Call::kSeek)) return failed(error_);
  return real_.seek(handle, offset, origin);
}

Io FaultyFiles::truncate(int handle, int64_t length) {
  if (strikes(Call::kTruncate)) return failed(error_);
  return real_.truncate(handle, length);
}

Io FaultyFiles::remove(const std::string& name) {
  if (strikes(Call::kRemove)) return failed(error_);
  return real_.remove(name);
}

Io FaultyFiles::list(const std::string& mask, std::vector<Entry>& out) {
  if (strikes(Call::kList)) return failed(error_);
  return real_.list(mask, out);
}

Io FaultyFiles::stat(const std::string& name, Entry& out) {
  if (strikes(Call::kStat)) return failed(error_);
  return real_.stat(name, out);
}

Io FaultyFiles::lock(int handle) {
  if (strikes(Call::kLock)) return failed(error_);
  return real_.lock(handle);
}

}  // namespace vostrel::host
