// A FidoNet address as the origin line of an exported message carries it:
// zone:net/node, an optional .point and an optional @domain.
#pragma once

#include "util/text.h"

namespace vostrel::formats {

// The largest zone, net, node or point number: the address fields of a
// FidoNet packet and message header are 16-bit numbers that tossers read as
// signed.
constexpr long kFidoMaxAddressNumber = 32767;

// True when text is "zone:net/node", optionally followed by ".point" and then
// by "@domain": decimal numbers, the zone 1 to 32,767, net, node and point 0
// to 32,767; a domain of letters, digits, ".", "-" and "_", at most 8
// characters before its first dot.
bool is_fidonet_address(const Text& text);

}  // namespace vostrel::formats
