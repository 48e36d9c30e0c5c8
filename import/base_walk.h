// The walk over a message base's messages, header by header from a block on:
// the one walk of the index rebuild and of the tail check.
#pragma once

#include <cstdint>

#include "formats/pcb_base.h"
#include "import/append.h"
#include "util/base_window.h"

namespace vostrel {

// What the walk needs of the stored message whose header is a block.
struct WalkedHeader {
  bool whole = false;   // the 128 header bytes lie within the file
  int32_t blocks = 0;   // its block count, header included
  bool killed = false;  // active flag 226
  // Its 128 bytes in the window, until the walk reads on; nullptr for a
  // header taken as this run appended it.
  const uint8_t* bytes = nullptr;
};

// The message number of a header that was read; 0 for one taken as appended.
double number_of(const WalkedHeader& header);

// The headers of an open message file read through a window: the facts of
// small messages that follow one another come out of one read. The file does
// not change during the walk. A file that cannot be positioned or read ends
// the run through the file-error check: an index built or a base mended from
// bytes never read would name no real headers.
class HeaderWindow {
 public:
  explicit HeaderWindow(int16_t msgs) : window_(msgs) {}
  // The headers of messages appended in this run, which need not be read: a
  // walk that reaches the first of them takes them from here in turn.
  HeaderWindow(int16_t msgs, const AppendedHeaders& appended)
      : window_(msgs), appended_(&appended), next_block_(appended.first_block) {}
  // The header at block (counted from 1).
  WalkedHeader at(int64_t block) {
    WalkedHeader h;
    if (appended_ != nullptr && next_ < appended_->blocks.size() && block == next_block_) {
      return appended(h);
    }
    // In whole numbers: where the next header lies depends on this one, so
    // its position is worked out on the way from one read to the next.
    const int64_t pos = (block - 1) * formats::kPcbBlockSize;
    // A header that a file offset cannot name lies past the end of the file.
    if (block < 1 || !formats::within_file_limit<int64_t>(pos, formats::kPcbBlockSize)) return h;
    const char* bytes = nullptr;
    size_t size = 0;
    const uint16_t error =
        window_.view(static_cast<int32_t>(pos), formats::kPcbBlockSize, bytes, size);
    if (error != 0) unreadable(error);
    if (size < static_cast<size_t>(formats::kPcbBlockSize)) return h;
    const uint8_t* head = reinterpret_cast<const uint8_t*>(bytes);
    h.whole = true;
    h.blocks = head[formats::kPcbBlocksAt];
    h.killed = formats::is_killed(head[formats::kPcbActiveAt]);
    h.bytes = head;
    return h;
  }

 private:
  // The next header this run appended, into h.
  WalkedHeader& appended(WalkedHeader& h);
  // Ends the run with the error of a failed read.
  [[noreturn]] static void unreadable(uint16_t error);

  BaseWindow window_;
  const AppendedHeaders* appended_ = nullptr;
  size_t next_ = 0;         // the next of them the walk can reach
  int64_t next_block_ = 0;  // where its header lies
};

// The messages from the header at a block on, in file order, each next one
// the block count further on; the walk ends after a header that is not whole
// or whose block count is 0 (where the next one lies is not known).
class MessageWalk {
 public:
  MessageWalk(HeaderWindow& headers, int64_t block) : headers_(headers), block_(block) {}
  // Where the next header lies: its block and its byte position.
  int64_t block() const { return block_; }
  int64_t position() const;
  // The next message's header, at block() (read only now), the walk moved
  // on past it; false once the walk has ended.
  bool next(WalkedHeader& header) {
    if (ended_) return false;
    header = headers_.at(block_);
    if (!header.whole || header.blocks == 0) {
      ended_ = true;
    } else {
      block_ += header.blocks;
    }
    return true;
  }

 private:
  HeaderWindow& headers_;
  int64_t block_;
  bool ended_ = false;
};

}  // namespace vostrel
