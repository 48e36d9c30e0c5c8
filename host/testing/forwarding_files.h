// Test only: a Files that passes every call on to another one. A test double
// derives from it and overrides only what it changes: fault(kind), asked
// before every call, or the calls themselves.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/files.h"

namespace vostrel::host {

class ForwardingFiles : public Files {
 public:
  explicit ForwardingFiles(Files& target) : target_(target) {}

  Io open(const std::string& name, int access) override;
  // The creates are all calls of the kind kCreate.
  Io create(const std::string& name) override;
  Io create_new(const std::string& name) override;
  Io close(int handle) override;
  Io read(int handle, uint8_t* data, size_t n) override;
  Io write(int handle, const uint8_t* data, size_t n) override;
  Io seek(int handle, int64_t offset, int origin) override;
  Io truncate(int handle, int64_t length) override;
  // A call of the kind kSeek.
  Io length(int handle) override;
  Io remove(const std::string& name) override;
  Io list(const std::string& mask, std::vector<Entry>& out) override;
  Io stat(const std::string& name, Entry& out) override;
  Io lock(int handle) override;
  // create_part is a call of the kind kCreate, name_part of kRename.
  Io create_part(const std::string& directory, const std::string& part_name) override;
  Io name_part(int handle, const std::string& to, bool listed) override;

 protected:
  // Asked before each call is passed on: the DOS error the call fails with
  // instead (it then does nothing), or 0 to pass it on. Passes every call.
  virtual uint16_t fault(Call /*kind*/) { return 0; }
  Files& target() { return target_; }

 private:
  // The fault asked for first, then the target's call.
  template <typename Call_>
  Io pass(Call kind, Call_ call) {
    if (const uint16_t error = fault(kind)) return Io{-1, error};
    return call(target_);
  }

  Files& target_;
};

}  // namespace vostrel::host
