/*
 * Forwards file calls to the target through pass or opening, which ask fault first and run the
 * lambda only when it answers 0, so a call made to fail never reaches the target. Successful
 * opens, creates and name_part record a name for the handle in names_, and close drops it. The
 * other calls on a handle look the name up there, which lets fault judge them by file as it does
 * the calls that are given a name.
 */
#include "host/testing/forwarding_files.h"

namespace vostrel::host {

// The reference lasts only as long as the handle's entry in names_. An unknown handle gets one
// shared empty string, so looking it up adds no entry.
const std::string& ForwardingFiles::name_of(int handle) const {
  static const std::string unknown;
  const auto it = names_.find(handle);
  return it == names_.end() ? unknown : it->second;
}

Io ForwardingFiles::open(const std::string& name, int access) {
  return opening(Call::kOpen, name, [&](Files& f) { return f.open(name, access); });
}
// fault sees the name alone; listing and i go only to the target.
Io ForwardingFiles::open_listed(const std::string& name, const Listing& listing, size_t i,
                                int access) {
  return opening(Call::kOpen, name,
                 [&](Files& f) { return f.open_listed(name, listing, i, access); });
}
Io ForwardingFiles::create(const std::string& name) {
  return opening(Call::kCreate, name, [&](Files& f) { return f.create(name); });
}
Io ForwardingFiles::create_new(const std::string& name) {
  return opening(Call::kCreate, name, [&](Files& f) { return f.create_new(name); });
}
// The two strings are joined as they stand: "D/" and "A.TMP" reach fault as "D/A.TMP", and the
// handle is known by that until name_part succeeds or it is closed.
Io ForwardingFiles::create_part(const std::string& directory, const std::string& part_name) {
  return opening(Call::kCreate, directory + part_name,
                 [&](Files& f) { return f.create_part(directory, part_name); });
}
// fault is shown the new name, not the one the handle had; after an error the handle stays known
// by its old name.
Io ForwardingFiles::name_part(int handle, const std::string& to, bool listed) {
  const Io io = pass(Call::kRename, to, 0, [&](Files& f) { return f.name_part(handle, to, listed); });
  if (io.dos_error == 0) names_[handle] = to;
  return io;
}
Io ForwardingFiles::close(int handle) {
  // Passed on, the handle is closed, whatever the close reports.
  return pass(Call::kClose, name_of(handle), 0, [&](Files& f) {
    // Not reached when fault fails the close: the target's handle then stays open and keeps its
    // name. Erasing ends the string name_of referred to, so nothing after this may read it.
    names_.erase(handle);
    return f.close(handle);
  });
}
Io ForwardingFiles::read(int handle, uint8_t* data, size_t n) {
  return pass(Call::kRead, name_of(handle), n, [&](Files& f) { return f.read(handle, data, n); });
}
Io ForwardingFiles::write(int handle, const uint8_t* data, size_t n) {
  return pass(Call::kWrite, name_of(handle), n, [&](Files& f) { return f.write(handle, data, n); });
}
Io ForwardingFiles::seek(int handle, int64_t offset, int origin) {
  return pass(Call::kSeek, name_of(handle), 0,
              [&](Files& f) { return f.seek(handle, offset, origin); });
}
Io ForwardingFiles::truncate(int handle, int64_t length) {
  return pass(Call::kTruncate, name_of(handle), 0,
              [&](Files& f) { return f.truncate(handle, length); });
}
// Shares its count with seek: after one seek, a length is the second kSeek call.
Io ForwardingFiles::length(int handle) {
  return pass(Call::kSeek, name_of(handle), 0, [&](Files& f) { return f.length(handle); });
}
Io ForwardingFiles::remove(const std::string& name) {
  return pass(Call::kRemove, name, 0, [&](Files& f) { return f.remove(name); });
}
// When fault fails a search, out stays as the caller passed it.
Io ForwardingFiles::list(const std::string& mask, std::vector<Entry>& out) {
  return pass(Call::kList, mask, 0, [&](Files& f) { return f.list(mask, out); });
}
Io ForwardingFiles::list_into(const std::string& mask, Listing& out, bool modes) {
  return pass(Call::kList, mask, 0, [&](Files& f) { return f.list_into(mask, out, modes); });
}
Io ForwardingFiles::probe_list(const std::string& mask) {
  return pass(Call::kList, mask, 0, [&](Files& f) { return f.probe_list(mask); });
}
Io ForwardingFiles::stat(const std::string& name, Entry& out) {
  return pass(Call::kStat, name, 0, [&](Files& f) { return f.stat(name, out); });
}
Io ForwardingFiles::lock(int handle) {
  return pass(Call::kLock, name_of(handle), 0, [&](Files& f) { return f.lock(handle); });
}
Io ForwardingFiles::lock_shared(int handle, int milliseconds) {
  return pass(Call::kLock, name_of(handle), 0,
              [&](Files& f) { return f.lock_shared(handle, milliseconds); });
}

Io ForwardingFiles::sync(int handle) {
  return pass(Call::kSync, name_of(handle), 0, [&](Files& f) { return f.sync(handle); });
}
Io ForwardingFiles::sync_directory(const std::string& directory) {
  return pass(Call::kSyncDirectory, directory, 0,
              [&](Files& f) { return f.sync_directory(directory); });
}
Io ForwardingFiles::sync_file_system(int handle) {
  return pass(Call::kSync, name_of(handle), 0, [&](Files& f) { return f.sync_file_system(handle); });
}

}  // namespace vostrel::host
