// Test only: a Files that passes every call to another one, counts the calls
// of each kind, and makes a chosen call fail or come up short.
#pragma once

#include <array>
#include <cstddef>

#include "host/dos_error.h"
#include "host/files.h"
#include "host/testing/forwarding_files.h"

namespace vostrel::host {

class FaultyFiles : public ForwardingFiles {
 public:
  explicit FaultyFiles(Files& real);

  // The k-th call of that kind (1-based, counted from construction) fails
  // with the errno value error (turned into its DOS number) and does nothing.
  void fail_call(int k, int error, Call kind = Call::kWrite);
  // The k-th write writes only its first bytes bytes (none when 0) and
  // reports that count, without an error.
  void short_write(int k, size_t bytes);
  // Calls of a kind made so far.
  int calls(Call kind) const { return counts_[static_cast<size_t>(kind)]; }
  // True once the planned fault has happened.
  bool fired() const { return fired_; }

  Io write(int handle, const uint8_t* data, size_t n) override;

 protected:
  uint16_t fault(const CallSeen& call) override;

 private:
  // Counts the call; true when it is the one to fail.
  bool strikes(Call kind);

  std::array<int, kCallKinds> counts_{};
  Call kind_ = Call::kWrite;
  int k_ = 0;
  int error_ = 0;
  size_t short_bytes_ = 0;
  bool short_ = false;
  bool fired_ = false;
};

}  // namespace vostrel::host
