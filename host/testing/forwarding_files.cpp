/*
 * Hands each file call to the wrapped Files through pass, which first asks fault with the call's
 * kind. A nonzero answer becomes the result, with -1 as its value, and the target is not called;
 * otherwise the lambda runs on the target and its result comes back unchanged. The lambdas capture
 * by reference, which holds because pass runs them before it returns.
 */
#include "host/testing/forwarding_files.h"

namespace vostrel::host {

Io ForwardingFiles::open(const std::string& name, int access) {
  return pass(Call::kOpen, [&](Files& f) { return f.open(name, access); });
}
Io ForwardingFiles::create(const std::string& name) {
  return pass(Call::kCreate, [&](Files& f) { return f.create(name); });
}
Io ForwardingFiles::create_new(const std::string& name) {
  // Shares its kind with create and create_part, so a double that counts by kind, such as
  // FaultyFiles, numbers all three in one sequence.
  return pass(Call::kCreate, [&](Files& f) { return f.create_new(name); });
}
Io ForwardingFiles::close(int handle) { return pass(Call::kClose, [&](Files& f) { return f.close(handle); }); }
Io ForwardingFiles::read(int handle, uint8_t* data, size_t n) {
  return pass(Call::kRead, [&](Files& f) { return f.read(handle, data, n); });
}
Io ForwardingFiles::write(int handle, const uint8_t* data, size_t n) {
  // FaultyFiles overrides this and calls the target directly; going through here as well would ask
  // fault again and count one write twice.
  return pass(Call::kWrite, [&](Files& f) { return f.write(handle, data, n); });
}
Io ForwardingFiles::seek(int handle, int64_t offset, int origin) {
  return pass(Call::kSeek, [&](Files& f) { return f.seek(handle, offset, origin); });
}
Io ForwardingFiles::truncate(int handle, int64_t length) {
  return pass(Call::kTruncate, [&](Files& f) { return f.truncate(handle, length); });
}
Io ForwardingFiles::length(int handle) {
  // A test that aims at the k-th seek must count length calls too.
  return pass(Call::kSeek, [&](Files& f) { return f.length(handle); });
}
Io ForwardingFiles::remove(const std::string& name) {
  return pass(Call::kRemove, [&](Files& f) { return f.remove(name); });
}
Io ForwardingFiles::list(const std::string& mask, std::vector<Entry>& out) {
  // When a fault is reported, out keeps what the caller had in it.
  return pass(Call::kList, [&](Files& f) { return f.list(mask, out); });
}
Io ForwardingFiles::stat(const std::string& name, Entry& out) {
  return pass(Call::kStat, [&](Files& f) { return f.stat(name, out); });
}
Io ForwardingFiles::create_part(const std::string& directory, const std::string& part_name) {
  return pass(Call::kCreate, [&](Files& f) { return f.create_part(directory, part_name); });
}

Io ForwardingFiles::name_part(int handle, const std::string& to, bool listed) {
  return pass(Call::kRename, [&](Files& f) { return f.name_part(handle, to, listed); });
}

Io ForwardingFiles::lock(int handle) {
  return pass(Call::kLock, [&](Files& f) { return f.lock(handle); });
}

}  // namespace vostrel::host
