// The index rebuild after an import: the area's .NDX index rewritten from the
// message file's block counts.
#pragma once

namespace vostrel {

// Rebuilds the index NDX_PATH of the message file MSGS_PATH: one entry per
// message number 1 to the base's high number, walking the block counts from
// block 2. A missing index is reported at row 11 and left missing; an index
// shorter than the high number is lengthened and reported; either sets ER to
// 3 and PRESENT. NDX_PATH becomes upper case when the index exists. The
// entries (and the zero entries that lengthen a short index) are written in
// one call from byte 0. A failed open, positioning or read, or an index write
// that fails or comes up short, ends the run through ERRORCHK.
void PACKER();

}  // namespace vostrel
