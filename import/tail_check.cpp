#include "import/tail_check.h"

#include <algorithm>
#include <cmath>

#include "formats/pcb_base.h"
#include "formats/pcb_index.h"
#include "import/base_walk.h"
#include "run/errorchk.h"
#include "util/binary_records.h"
#include "util/console.h"

namespace vostrel {

namespace {

using formats::kPcbBlockSize;

// The block of the header of message `high` as the index names it, -1 when
// the index names no such header in the length bytes of the file.
int64_t indexed_last(const Text& index_path, const formats::PcbBaseHeader& n,
                     HeaderWindow& headers, int64_t length) {
  if (n.high < n.low || n.high < 1 || !file_exists(index_path)) return -1;
  const int16_t index = FOPEN(index_path, 0);
  if (index < 0) return -1;
  const double block = formats::IndexReader(index).block(n.high - n.low);
  FCLOSE(index);
  if (block < 2 || block != std::floor(block)) return -1;
  if (formats::header_position(block) + kPcbBlockSize > static_cast<double>(length)) return -1;
  const WalkedHeader head = headers.at(static_cast<int64_t>(block));
  if (!head.whole || head.blocks == 0) return -1;
  return number_of(head) == n.high ? static_cast<int64_t>(block) : -1;
}

// How the walk from a message header to the end of the file ended.
struct TailWalk {
  int64_t torn_at = -1;       // a message running past the end starts here
  bool broken = false;        // a block count of 0: the walk cannot go on
  int walked = 0;             // whole messages met
  double last_number = -1;    // the number of the last of them
};

TailWalk walk_from(int64_t block, HeaderWindow& headers, int64_t length) {
  TailWalk w;
  MessageWalk walk(headers, block);
  WalkedHeader h;
  while (walk.position() < length) {
    const int64_t pos = walk.position();
    walk.next(h);
    if (!h.whole) {
      w.torn_at = pos;
      return w;
    }
    if (h.blocks == 0) {
      w.broken = true;
      return w;
    }
    if (pos + int64_t{h.blocks} * kPcbBlockSize > length) {
      w.torn_at = pos;
      return w;
    }
    ++w.walked;
    w.last_number = number_of(h);
  }
  return w;
}

// Whether the numbers of the header lag behind the whole messages the walk
// met: an import writes them once, after an area's last message, so a run
// killed before leaves them at the area's start.
bool numbers_behind(const formats::PcbBaseHeader& n, double last_number) {
  return last_number > n.high && formats::sound_message_number(last_number);
}

// The cut and the header numbers of the messages the file holds whole.
void repair(int16_t base, const formats::PcbBaseHeader& n, const TailWalk& w, double last_number) {
  if (w.torn_at >= 0 && !truncate_file(base, w.torn_at)) end_run(FERROR());
  formats::PcbBaseHeader fixed = n;
  if (numbers_behind(n, last_number)) {
    fixed = {last_number, n.low, n.active + (last_number - n.high)};
  } else if (n.high == last_number + 1) {
    // The active count never exceeds the messages the base can hold.
    const double high = n.high - 1;
    const double held = n.low >= 1 ? high - n.low + 1 : high;
    fixed = {high, n.low, std::max(0.0, std::min(n.active - 1, held))};
  } else {
    return;
  }
  const Text bytes = formats::encode_base_header(fixed);
  FSEEK(base, 0);
  ERRORCHK();
  const int32_t written = FWRITE(base, bytes);
  ERRORCHK();
  if (written != static_cast<int32_t>(bytes.size())) end_run(kDosWriteFault);
}

}  // namespace

bool check_tail(int16_t base, const Text& index_path) {
  formats::PcbBaseHeader n;
  if (formats::read_base_header(base, n) != 0) return false;
  const int64_t length = file_length(base);
  ERRORCHK();
  // A file longer than file offsets name is past the format's limit and is
  // left as it is (the import appends nothing to it).
  if (length < kPcbBlockSize || !formats::within_file_limit<int64_t>(0, length)) {
    return false;
  }
  HeaderWindow headers(base);
  const int64_t last = indexed_last(index_path, n, headers, length);
  TailWalk w = walk_from(last >= 0 ? last : static_cast<int64_t>(formats::kPcbFirstHeaderBlock),
                         headers, length);
  if (w.broken) return false;
  // From the indexed message on, that message is the first one walked; when
  // none is whole, the last whole one is the one before where the walk began.
  const double last_number =
      w.walked > 0 ? w.last_number : (last >= 0 ? n.high - 1 : std::max(n.low - 1, 0.0));
  const bool behind = numbers_behind(n, last_number);
  if (w.torn_at >= 0 || behind || n.high == last_number + 1) repair(base, n, w, last_number);
  if (behind) return false;
  if (w.torn_at >= 0) return false;
  // A base without messages needs no entry.
  if (last < 0) return w.walked == 0 && (n.high < 1 || n.high < n.low);
  return w.walked == 1;
}

}  // namespace vostrel
