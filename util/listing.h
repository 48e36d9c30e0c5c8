// A directory search kept compactly (names in one buffer, each entry's kind
// and size), as the layers above the host see it.
#pragma once

#include "host/listing.h"

namespace vostrel {

using Listing = host::Listing;

}  // namespace vostrel
