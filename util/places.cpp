/*
 * Forwards path questions to the host layer and returns DOS errors directly, without recording
 * them as the pending code.
 */
#include "util/places.h"

#include "host/dos_error.h"
#include "host/files.h"
#include "host/places.h"

namespace vostrel {

Text entry_key(const Text& name) { return host::entry_key(name); }

uint16_t directory_refusal(const Text& name) {
  host::Entry e;
  const uint16_t error = host::files().stat(name, e).dos_error;
  // A plain file stats with error 0, so the directory flag decides; e is read only after a
  // successful stat.
  if (error == host::kDosFileNotFound || (error == 0 && !e.directory)) return host::kDosPathNotFound;
  return error;
}

uint16_t create_refusal(const Text& name) { return host::create_refusal(name); }

}  // namespace vostrel
