// The check of a message base before an import appends to it, over bases
// made from the input: up to 20 messages, each with a block count (mostly 1
// to 5, at times any byte), a number (mostly one to three above the one
// before, at times repeated or lower), a body of text lines or of one byte,
// and at times a block count one short of its blocks; header numbers behind, at or past the last message; the file cut by
// some bytes at its end; an index naming some of the messages by number.
//
// Properties, against the walk of fuzz_support (the base's layout rules):
// - the check returns, or ends the run with invalid data (13) naming the
//   base; then the message file and the index are as they were;
// - when it returns, the message file is the old one from byte 12 on up to
//   its new length (a cut, if any, at a block from block 2 on), and the
//   numbers at bytes 0 to 11 are the only bytes rewritten;
// - a cut never removes a whole message: every message the walk meets lies
//   before the cut, and no message (whole, a block count, its number not
//   below the last one before the cut) starts at a block after it; the file
//   is cut only where the walk met a message cut off by the end of the file;
// - a damaged base (the walk met a header that cannot be a message) ends the
//   run; a sound one does not;
// - the header's high number stays a whole number from 0 on, and not below
//   the last kept message's number when it was not before;
// - nothing stays open.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "formats/pcb_base.h"
#include "fuzz/fuzz_support.h"
#include "host/process.h"
#include "import/tail_check.h"
#include "run/errorchk.h"
#include "run/run_state.h"
#include "util/binary_records.h"
#include "util/file_access.h"

using namespace vostrel;

namespace {

std::string mbf(double v) {
  const BasicSingle b = basic_single_bytes(v);
  return std::string(b.begin(), b.end());
}

// The input read from the front; 0 once it runs out.
struct Input {
  const uint8_t* data;
  size_t size;
  size_t at = 0;
  uint8_t next() { return at < size ? data[at++] : 0; }
};

// A message of blocks blocks (at least its header) numbered number, its
// body text lines or one byte repeated; with short_count its header counts
// one block less.
std::string message(double number, uint8_t blocks, uint8_t body, bool short_count) {
  std::string m(128, ' ');
  m.replace(1, 4, mbf(number));
  m.replace(5, 4, mbf(0));
  m[9] = static_cast<char>(short_count && blocks > 0 ? blocks - 1 : blocks);
  m[120] = static_cast<char>(225);
  std::string text;
  const size_t n = blocks > 1 ? (blocks - 1) * size_t{128} : 0;
  while (text.size() < n) {
    if (body < 128) {
      text += "line " + std::to_string(text.size() / 31) + " of message " + std::to_string(number) + "\xE3";
    } else {
      text += static_cast<char>(body);
    }
  }
  text.resize(n);
  return m + text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::fresh_process_state();
  Input in{data, size};
  const uint8_t flags = in.next();
  const size_t count = in.next() % 21;
  std::string msgs;
  std::vector<double> numbers;
  std::vector<size_t> blocks_at;
  double number = in.next() % 4;
  for (size_t i = 0; i < count; ++i) {
    const uint8_t b = in.next(), step = in.next(), body = in.next();
    const auto blocks = static_cast<uint8_t>(b < 240 ? 1 + b % 5 : (b - 240) * 17);
    number = step >= 252 ? step - 252 : number + step % 4;
    blocks_at.push_back(1 + (128 + msgs.size()) / 128);
    numbers.push_back(number);
    msgs += message(number, blocks, body, step >= 128 && step < 252);
  }
  const double last = numbers.empty() ? 0 : numbers.back();
  const double low = numbers.empty() ? 1 : numbers.front();
  const uint8_t shift = in.next();
  const double high = std::max(0.0, last - shift % 4 + (shift & 0x80 ? 1 : 0));
  msgs = mbf(high) + mbf(low) + mbf(high) + std::string(116, 'R') + msgs;
  const size_t cut = (in.next() | (in.next() << 8)) % (msgs.size() - 128 + 1);
  msgs.resize(msgs.size() - cut);
  // The index: entries by number for the first messages.
  const size_t indexed = in.next() % (count + 1);
  std::string index;
  for (size_t i = 0; i < indexed; ++i) {
    const double k = numbers[i] - low;
    if (k < 0 || k > 64) continue;
    if (index.size() < (static_cast<size_t>(k) + 1) * 4) index.resize((static_cast<size_t>(k) + 1) * 4, '\0');
    index.replace(static_cast<size_t>(k) * 4, 4, mbf(static_cast<double>(blocks_at[i])));
  }
  index.resize(index.size() + 1024 * 4, '\0');

  static const std::string base_path = fuzz::scratch_path("tail");
  static const std::string index_path = fuzz::scratch_path("tail.NDX");
  fuzz::write_file(base_path, msgs);
  fuzz::remove_all(index_path);
  if ((flags & 1) != 0) fuzz::write_file(index_path, index);
  run_state().MSGS_PATH = base_path;

  const int code = run_to_end([] {
    const int16_t handle = FOPEN(base_path);
    FUZZ_CHECK(handle >= 0);
    index_names_last(handle, index_path);
    formats::PcbBaseHeader n;
    FUZZ_CHECK(formats::read_base_header(handle, n) == 0);
    int64_t length = file_length(handle);
    check_base(handle, n, length);
    FUZZ_CHECK(length == file_length(handle));
    FCLOSE(handle);
  });
  fuzz::check_no_open_handles();

  std::string after;
  FUZZ_CHECK(fuzz::read_file(base_path, after));
  const fuzz::ReferenceWalk walk = fuzz::reference_walk(msgs);
  if (walk.end == fuzz::ReferenceWalk::End::kDamaged) {
    FUZZ_CHECK(code == 2);
    FUZZ_CHECK(host::exit_note() == "vostrel: File Error 13 (invalid data): " + base_path);
    FUZZ_CHECK(after == msgs);
    std::string index_after;
    FUZZ_CHECK(fuzz::read_file(index_path, index_after) == ((flags & 1) != 0));
    if ((flags & 1) != 0) FUZZ_CHECK(index_after == index);
    return 0;
  }
  FUZZ_CHECK(code == -1);
  FUZZ_CHECK(after.size() <= msgs.size() && after.size() >= 128);
  FUZZ_CHECK(after.compare(12, std::string::npos, msgs, 12, after.size() - 12) == 0);
  const size_t cut_at = after.size();
  const bool torn = walk.end == fuzz::ReferenceWalk::End::kTorn;
  FUZZ_CHECK(cut_at == (torn ? (walk.end_block - 1) * 128 : msgs.size()));
  double previous = -1;
  for (const fuzz::ReferenceMessage& m : walk.messages) {
    FUZZ_CHECK((m.block - 1) * 128 + static_cast<uint8_t>(msgs[(m.block - 1) * 128 + 9]) * size_t{128} <=
               cut_at);
    previous = m.number;
  }
  for (size_t b = cut_at / 128 + 1; (b - 1) * 128 < msgs.size(); ++b) {
    FUZZ_CHECK(!fuzz::reference_message_at(msgs, b, previous));
  }
  // The header's numbers stay sound: high never below 0 nor below the last
  // message's number when it was at or above it before.
  const double high_after = basic_single_value(reinterpret_cast<const uint8_t*>(after.data()));
  FUZZ_CHECK(formats::sound_message_number(high_after));
  if (high >= previous) FUZZ_CHECK(high_after >= previous);
  return 0;
}
