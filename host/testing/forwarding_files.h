// Test only: a Files that passes every call on to another one. Files has no
// method with a body, so a call it gains stays abstract here until it is
// forwarded: no double can let a call bypass it. A test double derives from
// it and overrides what it changes: fault(call), asked before every call with
// the call's kind and its file, or, where a call must do something else than
// fail, the call itself.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "host/files.h"
#include "host/testing/seams.h"

namespace vostrel::host {

// One call as a double sees it before it is passed on.
struct CallSeen {
  Call kind;
  // The call's file: the name or mask given, or the name its handle was
  // opened or named under ("" for a handle opened past this double).
  const std::string& name;
  // For a read or a write, the bytes asked for; 0 for the other calls.
  size_t bytes;
};

class ForwardingFiles : public Files {
 public:
  explicit ForwardingFiles(Files& target) : target_(target) {}

  // The opens, open_listed included, are calls of the kind kOpen.
  Io open(const std::string& name, int access) override;
  Io open_listed(const std::string& name, const Listing& listing, size_t i, int access) override;
  // The creates, create_part included, are all calls of the kind kCreate.
  Io create(const std::string& name) override;
  Io create_new(const std::string& name) override;
  Io create_part(const std::string& directory, const std::string& part_name) override;
  // A call of the kind kRename.
  Io name_part(int handle, const std::string& to, bool listed) override;
  Io close(int handle) override;
  Io read(int handle, uint8_t* data, size_t n) override;
  Io write(int handle, const uint8_t* data, size_t n) override;
  Io seek(int handle, int64_t offset, int origin) override;
  Io truncate(int handle, int64_t length) override;
  // A call of the kind kSeek.
  Io length(int handle) override;
  Io remove(const std::string& name) override;
  // The searches, probe_list included, are calls of the kind kList.
  Io list(const std::string& mask, std::vector<Entry>& out) override;
  Io list_into(const std::string& mask, Listing& out, bool modes) override;
  Io probe_list(const std::string& mask) override;
  Io stat(const std::string& name, Entry& out) override;
  // Both locks are calls of the kind kLock.
  Io lock(int handle) override;
  Io lock_shared(int handle, int milliseconds) override;
  // Calls of the kinds kSync and kSyncDirectory (the directory as given).
  Io sync(int handle) override;
  Io sync_directory(const std::string& directory) override;
  // A call of the kind kSync too: it syncs files, many at once.
  Io sync_file_system(int handle) override;

 protected:
  // Asked before each call is passed on: the DOS error the call fails with
  // instead (it then does nothing), or 0 to pass it on. Passes every call.
  virtual uint16_t fault(const CallSeen& /*call*/) { return 0; }
  Files& target() { return target_; }
  // The name the handle was opened or named under ("" when not known).
  const std::string& name_of(int handle) const;

 private:
  // The fault asked for first, then the target's call.
  template <typename Call_>
  Io pass(Call kind, const std::string& name, size_t bytes, Call_ call) {
    if (const uint16_t error = fault(CallSeen{kind, name, bytes})) return Io{-1, error};
    return call(target_);
  }
  // An open or create of name: its handle, when it worked, is known by name.
  template <typename Call_>
  Io opening(Call kind, const std::string& name, Call_ call) {
    const Io io = pass(kind, name, 0, call);
    if (io.dos_error == 0) names_[static_cast<int>(io.value)] = name;
    return io;
  }

  Files& target_;
  std::map<int, std::string> names_;
};

}  // namespace vostrel::host
