// The walk over a message base's messages, header by header from a block on:
// the one walk of the index rebuild and of the tail check.
#pragma once

#include <cstdint>

#include "import/append.h"
#include "util/base_window.h"

namespace vostrel {

// What the walk needs of the stored message whose header is a block.
struct WalkedHeader {
  bool whole = false;   // the 128 header bytes lie within the file
  int32_t blocks = 0;   // its block count, header included
  bool killed = false;  // active flag 226
  double number = 0;    // its message number
};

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
  WalkedHeader at(int64_t block);

 private:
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
  bool next(WalkedHeader& header);

 private:
  HeaderWindow& headers_;
  int64_t block_;
  bool ended_ = false;
};

}  // namespace vostrel
