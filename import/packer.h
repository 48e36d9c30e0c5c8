// The index rebuild after an import: the area's .NDX index rewritten from the
// message file's headers.
#pragma once

#include <cstdint>

#include "import/append.h"
#include "formats/pcb_index.h"
#include "import/base_walk.h"
#include "util/file_access.h"

namespace vostrel {

// The entries of count messages in one pass of the walk from block 2: entry k
// the header block of the k-th message found, negative (the BasicSingle of
// minus the block) for a killed one. The walk stops at the end of the file,
// or after a header whose block count is 0; the entries of the messages
// after that are 0.
formats::IndexImage rebuilt_entries(HeaderWindow& headers, double count);

// Rebuilds the index NDX_PATH of the message file MSGS_PATH: one entry per
// message from the base's low to its high number (none when high is below
// low), as rebuilt_entries gives them. A missing index is reported at row 11
// and left missing; an index that holds fewer entries is lengthened with zero
// entries to the smallest multiple of 1024 entries that holds them and
// reported; either sets ER to 3 and PRESENT. NDX_PATH becomes upper case when
// the index exists. The entries (and the zero entries) are written in one
// call from byte 0; an index long enough keeps its entries after them. A
// failed open, positioning or read, or an index write that fails or comes up
// short, ends the run through ERRORCHK.
void PACKER();
// The same, with the headers of the messages the run appended to the message
// file taken as they were written.
void PACKER(const AppendedHeaders& appended);

}  // namespace vostrel
