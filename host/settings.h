// What the host layer's file services go by beyond their arguments: the
// implementation in use, how new files without a name are made and how long
// a lock is waited for. The process keeps the defaults; only a test changes
// them, for the life of a seam of host/testing/seams.h. Included by the host
// layer and its test seams alone.
#pragma once

#include "host/files.h"

namespace vostrel::host {

struct Settings {
  Files* files = nullptr;          // what files() gives; nullptr: the POSIX one
  bool named_parts_only = false;   // create_part makes named part files
  int lock_wait_milliseconds = kLockWaitMilliseconds;
};

Settings& settings();

}  // namespace vostrel::host
