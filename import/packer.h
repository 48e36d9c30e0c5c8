// The index rebuild after an import: the area's .NDX index rewritten from the
// message file's headers.
#pragma once

#include <cstdint>

#include "import/append.h"
#include "util/file_access.h"

namespace vostrel {

// What the rebuild needs of the stored message whose header is a block.
struct WalkedHeader {
  bool whole = false;  // the 128 header bytes lie within the file
  int32_t blocks = 0;  // its block count, header included
  bool killed = false; // active flag 226
};

// The headers of an open message file read through a window: the facts of
// small messages that follow one another come out of one read. The file does
// not change during the walk. A file that cannot be positioned or read ends
// the run through the file-error check: an index built from bytes never read
// would name no real headers.
class HeaderWindow {
 public:
  explicit HeaderWindow(int16_t msgs) : msgs_(msgs) {}
  // The headers of messages appended in this run, which need not be read: a
  // walk that reaches the first of them takes them from here in turn.
  HeaderWindow(int16_t msgs, const AppendedHeaders& appended)
      : msgs_(msgs), appended_(&appended), next_block_(appended.first_block) {}
  // The header at block (counted from 1).
  WalkedHeader at(int64_t block);

 private:
  void fill(int64_t pos);

  int16_t msgs_;
  const AppendedHeaders* appended_ = nullptr;
  size_t next_ = 0;         // the next of them the walk can reach
  int64_t next_block_ = 0;  // where its header lies
  bool filled_ = false;
  int64_t start_ = 0;
  Text window_;
};

// The entries of count messages in one pass of the walk from block 2: entry k
// (byte 4k) the header block of the k-th message found, negative (the
// BasicSingle of minus the block) for a killed one. The walk stops at the end
// of the file, or after a header whose block count is 0; the entries of the
// messages after that are 0.
Text rebuilt_entries(HeaderWindow& headers, double count);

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
