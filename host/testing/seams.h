// Test only: the host layer's settings (host/settings.h) changed for the life
// of an object, and put back as they were when it goes.
#pragma once

#include <string>
#include <vector>

#include "host/files.h"

namespace vostrel::host {

// Installs another implementation of Files (a test double) as files().
class UseFiles {
 public:
  explicit UseFiles(Files& f);
  ~UseFiles();
  UseFiles(const UseFiles&) = delete;
  UseFiles& operator=(const UseFiles&) = delete;

 private:
  Files* previous_;
};

// create_part makes named part files, as on a file system without files that
// have no name.
class NamedPartsOnly {
 public:
  NamedPartsOnly();
  ~NamedPartsOnly();
  NamedPartsOnly(const NamedPartsOnly&) = delete;
  NamedPartsOnly& operator=(const NamedPartsOnly&) = delete;

 private:
  bool previous_;
};

// A lock is waited for at most milliseconds.
class ShortLockWait {
 public:
  explicit ShortLockWait(int milliseconds);
  ~ShortLockWait();
  ShortLockWait(const ShortLockWait&) = delete;
  ShortLockWait& operator=(const ShortLockWait&) = delete;

 private:
  int previous_;
};

// The command line taken from words (word 0 the program's path), as the
// start of the process takes it from the host, for runs inside a test; the
// note for standard error is cleared.
void set_arguments(const std::vector<std::string>& words);

}  // namespace vostrel::host
