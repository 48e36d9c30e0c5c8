/*
 * Searches the rest of a message file one block at a time, since a message running past the end
 * gives no usable next position, so that walk_messages can tell a torn tail from damage.
 */
#include "import/base_walk.h"

#include "run/errorchk.h"

namespace vostrel {

void HeaderWindow::unreadable(uint16_t error) { end_run(error); }

bool whole_message_after(HeaderWindow& headers, int64_t block, int64_t previous, int64_t length) {
  const int64_t blocks_in_file = length / formats::kPcbBlockSize;
  // A partial last block is not tried: 1000 bytes make 7 whole blocks, so from block 5 only 6 and
  // 7 are read.
  for (int64_t b = block + 1; b <= blocks_in_file; ++b) {
    size_t size = 0;
    const uint8_t* bytes = headers.at(b, size);
    const int64_t pos = (b - 1) * formats::kPcbBlockSize;
    if (formats::fit_of_header(bytes, size, pos, length, previous) == formats::HeaderFit::kMessage) {
      return true;
    }
  }
  return false;
}

}  // namespace vostrel
