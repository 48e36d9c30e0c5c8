#include "import/import.h"

#include <vector>

#include "formats/fido_msg.h"
#include "formats/pcb_base.h"
#include "import/import_message.h"
#include "import/packer.h"
#include "run/config.h"
#include "run/errorchk.h"
#include "util/binary_records.h"
#include "util/console.h"
#include "util/strings.h"

namespace vostrel {

namespace {

// The count kept in the area's marker file. A read that fails ends the run.
double read_marker(const Text& marker) {
  int16_t handle = FOPEN(marker);
  ERRORCHK();
  int32_t stored = FREADINT(handle);
  ERRORCHK();
  FCLOSE(handle);
  return stored;
}

void write_marker(const Text& marker, double count) {
  int16_t handle = FCREATE(marker);
  ERRORCHK();
  FWRITEINT(handle, static_cast<int32_t>(count));
  FCLOSE(handle);
}

void show_no_work(RunState& rs) {
  clear_cells(7, 2, 7, 78);
  write_at(7, 2, "No " + upper(rs.AREA_PATH) + " to process");
  if (rs.ER != 1) rs.ER = 0;
}

// Opens the area's message file. A missing one ends the run as a failed open
// would (2), and so does a base header whose high or low number no sound base
// holds (13), before anything is written.
int16_t open_base(const RunState& rs) {
  if (!file_exists(rs.MSGS_PATH)) {
    pending::set(kDosFileNotFound);
    ERRORCHK();
  }
  int16_t base = FOPEN(rs.MSGS_PATH);
  ERRORCHK();
  FSEEK(base, 0);
  formats::PcbBaseHeader header = formats::read_base_header(base);
  if (!formats::sound_message_number(header.high) || !formats::sound_message_number(header.low)) {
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
  rs.NUMBER_MSG = FILECOUNT(rs.AREA_PATH);
  rs.ERROR_LINE.clear();
  bool has_marker = file_exists(marker);
  double stored = has_marker ? read_marker(marker) : 1;
  if (rs.NUMBER_MSG - stored < 1) {
    show_no_work(rs);
    return;
  }
  std::vector<Text> names = formats::import_order(list_names(rs.AREA_PATH));
  double first = has_marker ? stored + 1 : 1;
  int16_t base = open_base(rs);
  for (double x = first; x <= rs.NUMBER_MSG; ++x) {
    import_message(base, rs.MSG_PATH + listed_name(names, x));
  }
  FCLOSE(base);
  PACKER();
  write_marker(marker, rs.NUMBER_MSG);
}

}  // namespace

void IMPORT() {
  RunState& rs = run_state();
  for (double z = 1; z <= rs.DOIT_TIMES; ++z) import_area(rs);
}

}  // namespace vostrel
