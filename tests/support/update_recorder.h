// Test only: a Files that passes every call on to the POSIX files and notes,
// in order, every update the run makes to the files under its directory,
// with the bytes: the log the power-cut states are built from
// (tests/support/power_cut.h).
//
// Files are told apart by their inode, so a file keeps its number in the log
// under every name and without one (a file made without a name and named
// later). A write is noted at the handle's position, asked of the target
// before the write.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "host/files.h"
#include "host/testing/forwarding_files.h"
#include "tests/support/power_cut.h"

namespace vostrel::testing::power_cut {

class UpdateRecorder : public host::ForwardingFiles {
 public:
  // root: the run's directory, whose files the log names by their paths
  // below it. target must be the POSIX files: their handles are the system's.
  UpdateRecorder(host::Files& target, const std::string& root);

  // The updates so far.
  const Log& log() const { return log_; }

  host::Io open(const std::string& name, int access) override;
  host::Io open_listed(const std::string& name, const host::Listing& listing, size_t i,
                       int access) override;
  host::Io create(const std::string& name) override;
  host::Io create_new(const std::string& name) override;
  host::Io create_part(const std::string& directory, const std::string& part_name) override;
  host::Io name_part(int handle, const std::string& to, bool listed) override;
  host::Io close(int handle) override;
  host::Io write(int handle, const uint8_t* data, size_t n) override;
  host::Io truncate(int handle, int64_t length) override;
  host::Io remove(const std::string& name) override;
  host::Io sync(int handle) override;
  host::Io sync_directory(const std::string& directory) override;
  // Noted as a sync of every file the log knows.
  host::Io sync_file_system(int handle) override;

 private:
  // The file open on handle, numbered at its first sight (-1 outside root).
  int file_of_handle(int handle);
  // A path of the system (absolute, no links) as a path below root ("" for
  // root itself); false when it lies outside.
  bool below_root(const std::string& path, std::string& out) const;
  // The entry a DOS name means, as a path below root.
  bool path_of(const std::string& name, std::string& out) const;
  // The name the handle's file has now, below root; false for none.
  bool name_of_handle(int handle, std::string& out) const;
  // After an open: the handle's file known.
  void opened(const host::Io& io);
  // After a create: a new file gets its entry, an existing one is emptied.
  void created(const host::Io& io);
  // Notes an update at the end of the log.
  void add(Update u) { log_.updates.push_back(std::move(u)); }

  std::string root_;
  Log log_;
  std::map<uint64_t, int> by_inode_;
  std::map<int, int> handles_;  // handle -> file
};

}  // namespace vostrel::testing::power_cut
