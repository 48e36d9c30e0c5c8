#include "import/base_walk.h"

#include "formats/pcb_base.h"
#include "run/errorchk.h"
#include "util/binary_records.h"

namespace vostrel {

WalkedHeader HeaderWindow::at(int64_t block) {
  WalkedHeader h;
  if (appended_ != nullptr && next_ < appended_->blocks.size() && block == next_block_) {
    h.whole = true;
    h.blocks = appended_->blocks[next_++];
    next_block_ += h.blocks;
    return h;
  }
  const double pos = formats::header_position(static_cast<double>(block));
  // A header that a file offset cannot name lies past the end of the file.
  if (block < 1 || !formats::within_file_limit(pos, formats::kPcbBlockSize)) return h;
  const char* bytes = nullptr;
  size_t size = 0;
  const uint16_t error =
      window_.view(static_cast<int32_t>(pos), formats::kPcbBlockSize, bytes, size);
  if (error != 0) end_run(error);
  if (size < static_cast<size_t>(formats::kPcbBlockSize)) return h;
  const uint8_t* head = reinterpret_cast<const uint8_t*>(bytes);
  h.whole = true;
  h.blocks = head[formats::kPcbBlocksAt];
  h.killed = formats::is_killed(head[formats::kPcbActiveAt]);
  h.number = basic_single_value(head + formats::kPcbNumberAt);
  return h;
}

int64_t MessageWalk::position() const {
  return static_cast<int64_t>(formats::header_position(static_cast<double>(block_)));
}

bool MessageWalk::next(WalkedHeader& header) {
  if (ended_) return false;
  header = headers_.at(block_);
  if (!header.whole || header.blocks == 0) {
    ended_ = true;
  } else {
    block_ += header.blocks;
  }
  return true;
}

}  // namespace vostrel
