// The walk over a message base's messages, header by header from a block on:
// the one walk of the index rebuild and of the tail check. It only reads.
#pragma once

#include <cstdint>

#include "formats/pcb_base.h"
#include "util/base_window.h"

namespace vostrel {

// One stored message the walk met.
struct WalkedHeader {
  int64_t block = 0;   // its header's block, counted from 1
  int32_t blocks = 0;  // its block count, header included
  int64_t number = 0;  // its message number
  // Its 128 header bytes in the window, until the walk reads on.
  const uint8_t* bytes = nullptr;
  bool killed() const { return formats::is_killed(bytes[formats::kPcbActiveAt]); }
};

// The headers of an open message file read through a window: the headers of
// small messages that follow one another come out of one read. The file does
// not change during the walk. A file that cannot be positioned or read ends
// the run through the file-error check: an index built or a base mended from
// bytes never read would name no real headers.
class HeaderWindow {
 public:
  explicit HeaderWindow(int16_t msgs) : window_(msgs) {}
  // The bytes from block on (counted from 1), up to 128: fewer at the end of
  // the file, none past it or where no file offset names them (nullptr).
  const uint8_t* at(int64_t block, size_t& size) {
    size = 0;
    // In whole numbers: where the next header lies depends on this one, so
    // its position is worked out on the way from one read to the next.
    const int64_t pos = (block - 1) * formats::kPcbBlockSize;
    if (block < 1 || !formats::within_file_limit<int64_t>(pos, formats::kPcbBlockSize)) {
      return nullptr;
    }
    const char* bytes = nullptr;
    const uint16_t error =
        window_.view(static_cast<int32_t>(pos), formats::kPcbBlockSize, bytes, size);
    if (error != 0) unreadable(error);
    return reinterpret_cast<const uint8_t*>(bytes);
  }

 private:
  // Ends the run with the error of a failed read.
  [[noreturn]] static void unreadable(uint16_t error);

  BaseWindow window_;
};

// How a walk to the end of the file ended.
enum class WalkEnd {
  kEnd,      // at the end of the file, after a whole message
  kTorn,     // at a message cut off by the end of the file, after which
             // nothing whole lies: a write that never ended
  kDamaged,  // at a header that cannot be a message, or at a message
             // running past the end of the file over a whole one
};

struct WalkResult {
  WalkEnd end = WalkEnd::kEnd;
  // The block where the walk ended: the end of the file, the torn message's
  // header or the header that cannot be a message.
  int64_t block = 0;
  int64_t torn_number = -1;  // a torn message's number, when its header is whole
  int64_t walked = 0;        // the messages met
  int64_t last_number = -1;  // the number of the last of them; previous if none
};

// Whether a whole message starts at a block after the one at block, up to
// the end of the file of length bytes, numbered previous or above.
bool whole_message_after(HeaderWindow& headers, int64_t block, int64_t previous, int64_t length);

// Walks the messages of a file of length bytes from the header at block on,
// the first numbered previous or above (-1 for any), each next one the block
// count further on, to the end of the file; visit(const WalkedHeader&) gets
// each message in file order. Reads only.
template <typename Visit>
WalkResult walk_messages(HeaderWindow& headers, int64_t block, int64_t previous, int64_t length,
                         Visit&& visit) {
  WalkResult r;
  r.last_number = previous;
  WalkedHeader h;
  for (;;) {
    const int64_t pos = (block - 1) * formats::kPcbBlockSize;
    r.block = block;
    if (pos >= length) return r;
    size_t size = 0;
    const uint8_t* bytes = headers.at(block, size);
    switch (formats::fit_of_header(bytes, size, pos, length, r.last_number, h.number)) {
      case formats::HeaderFit::kMessage:
        h.block = block;
        h.blocks = bytes[formats::kPcbBlocksAt];
        h.bytes = bytes;
        visit(static_cast<const WalkedHeader&>(h));
        ++r.walked;
        r.last_number = h.number;
        block += h.blocks;
        break;
      case formats::HeaderFit::kNoMessage:
        r.end = WalkEnd::kDamaged;
        return r;
      case formats::HeaderFit::kPastEnd:
        r.torn_number = h.number;
        r.end = whole_message_after(headers, block, r.last_number, length) ? WalkEnd::kDamaged
                                                                            : WalkEnd::kTorn;
        return r;
    }
  }
}

}  // namespace vostrel
