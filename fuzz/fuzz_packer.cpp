// The index rebuild after an import: PACKER over a message file holding the
// input (from byte 2 on) and an old index whose size the first two bytes
// give (bit 15 set: no index at all). Base headers that the import would
// refuse (a high or low number that is no whole number from 0 to 16,777,216)
// never reach the rebuild, and high numbers above 20,000 only make the run
// longer, so both are passed over.
//
// Properties:
// - no index: row 11 shows the upper-cased index path and " is missing. Run
//   PCBPACK!", ER 3 and PRESENT, and no index is made;
// - the message file is unchanged;
// - a walk from block 2 that meets a header that cannot be a message (a
//   block count of 0, a number that is no whole number from 0 to 16,777,216
//   or lies below the one before, a message running past the end of the file
//   over a whole one) ends the run with 13 and the index stays as it was;
// - otherwise NDX_PATH is upper-cased and exactly HI - LO + 1 entries (none
//   when HI < LO) are written from byte 0: each message the walk meets whose
//   number lies from LO to HI and does not repeat the one before gets its
//   header block at entry number - LO, negative when its active flag (byte
//   120) is 226; every other entry is 0;
// - an old index of at least that many entries keeps its size and its bytes
//   after them, and nothing is reported; a shorter one grows to the smallest
//   multiple of 1024 entries that holds them, zero entries after them, row
//   11 shows "INCREASE INDEX BLOCK SIZE FOR " and the path, ER is 3 and
//   PRESENT is set;
// - nothing stays open.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "formats/pcb_base.h"
#include "fuzz/fuzz_support.h"
#include "host/screen.h"
#include "import/packer.h"
#include "run/run_state.h"
#include "util/binary_records.h"
#include "util/file_access.h"
#include "util/strings.h"
#include "run/errorchk.h"

using namespace vostrel;

namespace {

constexpr double kLargestHigh = 20000;

// A row as written at column 2, cut at column 79.
std::string row_from_column_2(const std::string& text) { return "  " + text.substr(0, 78); }

uint8_t old_index_byte(size_t i) { return static_cast<uint8_t>(i * 7 + 3); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  fuzz::fresh_process_state();
  const bool no_index = (data[1] & 0x80) != 0;
  const size_t old_size = (data[0] | (data[1] << 8)) & 0x3FFF;
  const Text msgs(reinterpret_cast<const char*>(data + 2), size - 2);

  Text head = msgs.substr(0, 12);
  head.resize(12, '\0');
  const double HI = basic_single_value(reinterpret_cast<const uint8_t*>(head.data()));
  const double LO = basic_single_value(reinterpret_cast<const uint8_t*>(head.data()) + 4);
  if (!formats::sound_message_number(HI) || !formats::sound_message_number(LO) ||
      HI > kLargestHigh) {
    return 0;
  }

  static const std::string msgs_path = fuzz::scratch_path("base");
  static const std::string ndx_file = fuzz::scratch_path("base.ndx");
  fuzz::write_file(msgs_path, msgs);
  Text old_index(old_size, '\0');
  for (size_t i = 0; i < old_size; ++i) old_index[i] = static_cast<char>(old_index_byte(i));
  fuzz::remove_all(ndx_file);
  if (!no_index) fuzz::write_file(ndx_file, old_index);

  RunState& rs = run_state();
  rs.MSGS_PATH = msgs_path;
  rs.NDX_PATH = msgs_path + ".NDX";
  rs.ER = 1;
  const fuzz::ReferenceWalk walk = fuzz::reference_walk(msgs);
  const bool damaged = walk.end == fuzz::ReferenceWalk::End::kDamaged;
  // The rebuild ends the run for a damaged base only.
  FUZZ_CHECK(run_to_end([] { PACKER(); }) == (damaged && !no_index ? 2 : -1));
  fuzz::check_no_open_handles();

  Text msgs_after;
  FUZZ_CHECK(fuzz::read_file(msgs_path, msgs_after));
  FUZZ_CHECK(msgs_after == msgs);
  const std::string row11 = host::screen().row_text(11);

  if (no_index) {
    FUZZ_CHECK(!fuzz::file_there(ndx_file));
    FUZZ_CHECK(rs.ER == 3 && rs.PRESENT);
    FUZZ_CHECK(row11 == row_from_column_2(upper(msgs_path + ".NDX") + " is missing. Run PCBPACK!"));
    return 0;
  }
  Text index;
  FUZZ_CHECK(fuzz::read_file(ndx_file, index));
  if (damaged) {
    FUZZ_CHECK(index == old_index);
    return 0;
  }
  FUZZ_CHECK(rs.NDX_PATH == upper(msgs_path + ".NDX"));
  const size_t count = HI >= LO ? static_cast<size_t>(HI - LO + 1) : 0;
  const size_t written = count * 4;
  FUZZ_CHECK(index.size() >= written);
  std::vector<double> want(count, 0);
  double previous = -1;
  for (const fuzz::ReferenceMessage& m : walk.messages) {
    if (m.number != previous && m.number >= LO && m.number <= HI) {
      want[static_cast<size_t>(m.number - LO)] = (m.killed ? -1.0 : 1.0) * static_cast<double>(m.block);
    }
    previous = m.number;
  }
  for (size_t k = 0; k < count; ++k) {
    FUZZ_CHECK(basic_single_value(reinterpret_cast<const uint8_t*>(index.data()) + 4 * k) == want[k]);
  }

  if (old_size >= written) {
    FUZZ_CHECK(index.size() == old_size);
    FUZZ_CHECK(index.compare(written, Text::npos, old_index, written, Text::npos) == 0);
    FUZZ_CHECK(rs.ER == 1 && !rs.PRESENT);
    FUZZ_CHECK(row11.empty());
  } else {
    const size_t expected = (count + 1023) / 1024 * 1024 * 4;
    FUZZ_CHECK(index.size() == expected);
    FUZZ_CHECK(index.find_first_not_of('\0', written) == Text::npos);
    FUZZ_CHECK(rs.ER == 3 && rs.PRESENT);
    FUZZ_CHECK(row11 == row_from_column_2("INCREASE INDEX BLOCK SIZE FOR " + upper(msgs_path + ".NDX")));
  }
  return 0;
}
