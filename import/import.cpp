#include "import/import.h"

#include <utility>
#include <vector>

#include "formats/fido_msg.h"
#include "formats/pcb_base.h"
#include "import/append.h"
#include "import/import_message.h"
#include "import/packer.h"
#include "run/config.h"
#include "run/errorchk.h"
#include "util/binary_records.h"
#include "util/console.h"
#include "util/strings.h"

namespace vostrel {

namespace {

// The 2 bytes of a marker count: its low 16 bits, low byte first.
Text marker_bytes(double count) {
  uint32_t v = static_cast<uint32_t>(static_cast<int32_t>(count));
  return Text{static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)};
}

// The marker file as it was before the area: whether it existed, the count
// it held and its length (for putting it back after a failed write).
struct MarkerBefore {
  bool existed = false;
  double stored = 1;
  int32_t length = 0;
};

// The count kept in the area's marker file. A read that fails ends the run.
MarkerBefore read_marker(const Text& marker) {
  MarkerBefore before;
  before.existed = true;
  int16_t handle = FOPEN(marker);
  ERRORCHK();
  before.stored = FREADINT(handle);
  ERRORCHK();
  before.length = FSEEK(handle, 0, 2);
  FCLOSE(handle);
  return before;
}

// Writes the area's count into its marker file. A write that fails or comes
// up short puts the old count back (or takes away the file this run made)
// and ends the run through the file-error check with that write's error: a
// marker that does not hold what was stored would make the next run skip
// messages or take them all again.
void write_marker(const Text& marker, double count, const MarkerBefore& before) {
  int16_t handle = FCREATE(marker);
  ERRORCHK();
  int32_t written = FWRITE(handle, marker_bytes(count));
  if (FERROR() == 0 && written == 2) {
    FCLOSE(handle);
    return;
  }
  uint16_t error = FERROR() != 0 ? FERROR() : kDosWriteFault;
  truncate_file(handle, 0);
  if (before.existed && before.length > 0) {
    FSEEK(handle, 0);
    FWRITE(handle, marker_bytes(before.stored), before.length);
  }
  FCLOSE(handle);
  if (!before.existed) remove_file(marker);
  pending::set(error);
  ERRORCHK();
}

void show_no_work(RunState& rs) {
  clear_cells(7, 2, 7, 78);
  write_at(7, 2, "No " + upper(rs.AREA_PATH) + " to process");
  if (rs.ER != 1) rs.ER = 0;
}

// Opens the area's message file and reads its header numbers and length. A
// missing one ends the run as a failed open would (2). A damaged one ends it
// with invalid data (13) before anything is written: a base header whose
// high or low number no sound base holds, or a file that is not whole
// 128-byte blocks starting with its header block (a message appended to it
// would not start on a block, and the index would point into text).
OpenBase open_base(const RunState& rs) {
  if (!file_exists(rs.MSGS_PATH)) {
    pending::set(kDosFileNotFound);
    ERRORCHK();
  }
  OpenBase base;
  base.handle = FOPEN(rs.MSGS_PATH);
  ERRORCHK();
  if (!read_base_numbers(base.handle, base.numbers, &base.header_bytes)) ERRORCHK();
  const formats::PcbBaseHeader& n = base.numbers;
  if (!formats::sound_message_number(n.high) || !formats::sound_message_number(n.low)) {
    pending::set(kDosInvalidData);
    ERRORCHK();
  }
  base.length = FSEEK(base.handle, 0, 2);
  ERRORCHK();
  if (base.length < formats::kPcbBlockSize || base.length % formats::kPcbBlockSize != 0) {
    pending::set(kDosInvalidData);
    ERRORCHK();
  }
  return base;
}

// The name at 1-based position x of the ordered listing ("" past its end,
// which no open finds).
Text listed_name(const std::vector<Text>& names, double x) {
  size_t i = static_cast<size_t>(x) - 1;
  return i < names.size() ? names[i] : Text();
}

void import_area(RunState& rs) {
  read_area_entry(rs);
  rs.NDX_PATH = rs.MSGS_PATH + ".NDX";
  rs.AREA_PATH = rs.MSG_PATH + formats::kMsgMask;
  Text marker = rs.MSG_PATH + formats::kMarkerName;
  // The count and the listing come from one search of the directory, which
  // no other program writes during the run.
  int32_t count = 0;
  std::vector<Text> listing = list_names(rs.AREA_PATH, count);
  rs.NUMBER_MSG = count;
  rs.ERROR_LINE.clear();
  const MarkerBefore marker_before = file_exists(marker) ? read_marker(marker) : MarkerBefore();
  const bool has_marker = marker_before.existed;
  const double stored = marker_before.stored;
  if (rs.NUMBER_MSG - stored < 1) {
    show_no_work(rs);
    return;
  }
  std::vector<Text> names = formats::import_order(std::move(listing));
  double first = has_marker ? stored + 1 : 1;
  OpenBase base = open_base(rs);
  for (double x = first; x <= rs.NUMBER_MSG; ++x) {
    import_message(base, rs.MSG_PATH + listed_name(names, x));
  }
  FCLOSE(base.handle);
  PACKER();
  write_marker(marker, rs.NUMBER_MSG, marker_before);
}

}  // namespace

void IMPORT() {
  RunState& rs = run_state();
  for (double z = 1; z <= rs.DOIT_TIMES; ++z) import_area(rs);
}

}  // namespace vostrel
