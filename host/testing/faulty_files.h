// Test only: a Files that passes every call to another one, counts the calls
// of each kind, and makes a chosen call fail or come up short.
#pragma once

#include <array>
#include <cstddef>

#include "host/dos_error.h"
#include "host/files.h"

namespace vostrel::host {

class FaultyFiles : public Files {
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

  Io open(const std::string& name, int access) override;
  Io create(const std::string& name) override;
  Io create_new(const std::string& name) override;
  Io create_listed(const std::string& name) override;
  Io close(int handle) override;
  Io read(int handle, uint8_t* data, size_t n) override;
  Io write(int handle, const uint8_t* data, size_t n) override;
  Io seek(int handle, int64_t offset, int origin) override;
  Io truncate(int handle, int64_t length) override;
  Io remove(const std::string& name) override;
  Io list(const std::string& mask, std::vector<Entry>& out) override;
  Io stat(const std::string& name, Entry& out) override;
  Io lock(int handle) override;

 private:
  // Counts the call; true when it is the one to fail.
  bool strikes(Call kind);

  Files& real_;
  std::array<int, 11> counts_{};
  Call kind_ = Call::kWrite;
  int k_ = 0;
  int error_ = 0;
  size_t short_bytes_ = 0;
  bool short_ = false;
  bool fired_ = false;
};

}  // namespace vostrel::host
