#include "import/base_walk.h"

#include "run/errorchk.h"
#include "util/binary_records.h"

namespace vostrel {

WalkedHeader& HeaderWindow::appended(WalkedHeader& h) {
  h.whole = true;
  h.blocks = appended_->blocks[next_++];
  next_block_ += h.blocks;
  return h;
}

void HeaderWindow::unreadable(uint16_t error) { end_run(error); }

double number_of(const WalkedHeader& header) {
  return header.bytes == nullptr ? 0 : basic_single_value(header.bytes + formats::kPcbNumberAt);
}

int64_t MessageWalk::position() const { return (block_ - 1) * formats::kPcbBlockSize; }

}  // namespace vostrel
