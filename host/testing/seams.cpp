/*
 * Each constructor saves one setting before overwriting it and its destructor writes the saved
 * value back, so nested objects must end in reverse order.
 */
#include "host/testing/seams.h"

#include "host/settings.h"

namespace vostrel::host {

// Only the address is kept, so f must outlive this object.
UseFiles::UseFiles(Files& f) : previous_(settings().files) { settings().files = &f; }

UseFiles::~UseFiles() { settings().files = previous_; }

NamedPartsOnly::NamedPartsOnly() : previous_(settings().named_parts_only) {
  settings().named_parts_only = true;
}

NamedPartsOnly::~NamedPartsOnly() { settings().named_parts_only = previous_; }

ShortLockWait::ShortLockWait(int milliseconds) : previous_(settings().lock_wait_milliseconds) {
  settings().lock_wait_milliseconds = milliseconds;
}

ShortLockWait::~ShortLockWait() { settings().lock_wait_milliseconds = previous_; }

}  // namespace vostrel::host
