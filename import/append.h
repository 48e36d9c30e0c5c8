// Appending imported messages to an open PCBoard message file.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "formats/pcb_base.h"
#include "formats/pcb_index.h"
#include "run/run_state.h"

namespace vostrel {

// The messages appended to a message file in this run, as they were written:
// the block (counted from 1) of the first one's header and each one's block
// count, in file order. The index takes their entries from here.
struct AppendedHeaders {
  int64_t first_block = 0;
  double first_number = 0;  // the first one's number; each next one's is one more
  std::vector<uint8_t> blocks;
  Text idx_records;  // of a base with a .IDX: each one's record, 64 bytes apiece
};

// The import's own work left in the base by a run that ended before its
// marker said so (killed, or cut off by a power cut): the messages numbered
// from next to last, which the next message files are compared with, in
// order, before anything of theirs is appended. entries (from the walk
// before the area, entry k for number low + k) give each one's header.
struct OwnWork {
  bool on = false;
  double next = 0;
  double last = 0;
  const formats::IndexImage* entries = nullptr;
  double low = 0;
};

// An area's message file while the import appends to it. No other writer
// touches the file during the run, so the numbers, bytes and length kept
// here are what a fresh read of the file would give.
struct OpenBase {
  int16_t handle = -1;
  formats::PcbBaseHeader numbers;  // high, low and active as they stand
  Text header_bytes;               // bytes 0 to 11 (fewer in a shorter file)
  int64_t length = 0;              // the file's length in bytes
  Text image;                      // the message being written (kept for reuse)
  AppendedHeaders appended;        // the messages written whole so far
  Text header_on_disk;             // the header bytes the file holds
  bool header_written = true;      // header_bytes are what the file holds
  bool has_idx = false;            // the base has a .IDX (a board of version 15)
  OwnWork own;                     // what may be the import's own earlier work
  // Called once, before the first byte of the area is appended.
  std::function<void()> before_first_append;
};

// What the message file looked like before a message (or an area's
// messages) went in: its length and the bytes of its base header.
struct BaseBefore {
  int64_t length = 0;
  Text header_bytes;
};

// The lengths of the stored messages a converted text makes, in order: one
// when it fits in room bytes (the empty text too); otherwise parts of as many
// whole lines (each ending in byte 227) as fit in room bytes, a single longer
// line cut there. Together the parts hold the text.
std::vector<size_t> part_lengths(const Text& text, size_t room = formats::kPcbMaxText);

// Appends text to the message file as one message per part, each with the
// fields of header and the next high number (its extended header records at
// the start of every part's body, counted in its blocks and its room), the base header's high and
// active numbers raised by one for every part in base (the file's header is
// written once for all of an area's messages, by write_base_numbers); all
// the parts go out in one write at the end of the file. SIZE ends holding
// the last part's block count. A write that fails or comes up short (or a
// positioning on the way) cuts the file back to its length before the
// message, puts the base header's bytes back as they were and ends the run
// through ERRORCHK with that first error. A message that would end past byte
// 2^31 - 1 of the message file (the last a file offset names), take a
// number above 16,777,216 (the largest a BasicSingle holds exactly) or raise
// the active count above 32,767 (the most a base holds) is not written at
// all: the run ends with a write fault (29) naming the message
// file, the messages stored before it whole.
void append_message(OpenBase& base, const formats::PcbMsgHeader& header, const Text& text);

// Stores a message as append_message does, unless base.own is on: then the
// message's parts are first compared with the base's messages from
// own.next on (all of a header block but its status, number, active and
// echo bytes, which the board may change, and every body block). A message
// the base holds whole is not stored again (own.next moves past it); one
// whose first parts it holds gets the rest appended; one it does not hold
// ends the comparing and is appended whole. A read that fails ends the run
// through the file-error check.
void store_message(OpenBase& base, const formats::PcbMsgHeader& header, const Text& text);

// Writes the base header's numbers as base holds them into the file, when
// they changed since they were last written: once per area, after its last
// message. A run killed before leaves them behind the messages the file holds
// whole, and the next import's tail check raises them. 0, or the DOS error of
// the failed positioning or write (29 for a short one).
uint16_t write_base_numbers(OpenBase& base);

// Puts the message file back as it was before a message was appended: cut
// to length and its base header's bytes rewritten, whatever that meets; base
// is kept up to date.
void take_back(OpenBase& base, int64_t length, const Text& header_bytes);

}  // namespace vostrel
