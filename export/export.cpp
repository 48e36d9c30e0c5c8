#include "export/export.h"

#include <limits>

#include "export/export_msg.h"
#include "export/area_numbering.h"
#include "formats/fido_msg.h"
#include "formats/pcb_base.h"
#include "run/config.h"
#include "run/errorchk.h"
#include "util/binary_records.h"
#include "util/console.h"
#include "util/strings.h"
#include "util/text_lines.h"

namespace vostrel {

namespace {

constexpr const char* kOriginName = "ORIGIN";
constexpr const char* kDefaultOrigin = "This Space Reserved For Origin Line";
constexpr int32_t kOriginLimit = 80;
constexpr int32_t kIndexEntrySize = 4;

struct AreaFiles {
  int16_t index = -1;
  int16_t base = -1;
};

// Both files must exist. The index is only read, so read access is asked
// for: a sysop may keep it readable but not writable. The message file takes
// the cleared echo flags.
AreaFiles open_area(RunState& rs) {
  AreaFiles files;
  rs.NDX_PATH = rs.MSGS_PATH + ".NDX";
  files.index = FOPEN(rs.NDX_PATH, 0);
  rs.ERROR_LINE = rs.MSGS_PATH + ".NDX";
  ERRORCHK();
  files.base = FOPEN(rs.MSGS_PATH, 2);
  rs.ERROR_LINE = rs.MSGS_PATH;
  ERRORCHK();
  return files;
}

// The base header from the position the opening left. A high or low number
// that is no whole number from 0 to 16,777,216 marks a damaged base, which
// ends the run (invalid data) before anything is written to it.
formats::PcbBaseHeader read_header(int16_t base) {
  const formats::PcbBaseHeader header = formats::read_base_header(base);
  if (!formats::sound_message_number(header.high) || !formats::sound_message_number(header.low)) {
    pending::set(kDosInvalidData);
    ERRORCHK();
  }
  return header;
}

// The first line of the area's ORIGIN file, trimmed; the built-in text when
// there is no such file. The file is only read.
Text read_origin(RunState& rs) {
  const Text path = rs.MSG_PATH + kOriginName;
  if (!file_exists(path)) return kDefaultOrigin;
  const int16_t handle = FOPEN(path, 0);
  rs.ERROR_LINE = kOriginName;
  ERRORCHK();
  const Text ORIGIN = ALLTRIM(FREADLINE(handle, kOriginLimit));
  FCLOSE(handle);
  return ORIGIN;
}

// The index's length in bytes, the position set back to its start. Past the
// end every entry reads as 0 and names no message, so the walk can stop
// there. Without a length the walk is bounded by the base header alone.
double index_length(int16_t index) {
  const int32_t length = FSEEK(index, 0, 2);
  FSEEK(index, 0, 0);
  return length < 0 ? std::numeric_limits<double>::infinity() : length;
}

// A message flagged "E" loses its flag at once, before anything else is
// looked at, and is taken.
bool take_message(int16_t base, double OFFSET2) {
  const int32_t flag_at = file_offset(OFFSET2 + formats::kPcbEchoAt);
  FSEEK(base, flag_at);
  if (FREADSTR(base, 1) != "E") return false;
  FSEEK(base, flag_at);
  FWRITE(base, " ");
  return true;
}

bool refused(const ExportHeader& header) {
  return header.STATUS == "`" || header.STATUS == "~" || header.ACTIVE == formats::kPcbKilled;
}

void walk(RunState& rs, const AreaFiles& files, const formats::PcbBaseHeader& header,
          const Text& TEAR_LINE, const Text& ORIGIN_LIN) {
  AreaNumbering numbers(rs.MSG_PATH);
  const double entries_end = index_length(files.index);
  for (double X = header.low; X <= header.high; ++X) {
    if ((X - header.low) * kIndexEntrySize >= entries_end) break;
    const double OFFSET1 = READBS(files.index);
    const double OFFSET2 = formats::header_position(OFFSET1);
    if (!take_message(files.base, OFFSET2)) continue;
    const ExportHeader message = EXPORT_HDR(files.base, OFFSET2);
    if (refused(message)) continue;
    rs.FOUNDIT = true;
    EXPORT_MSG(files.base, OFFSET2, message, TEAR_LINE, ORIGIN_LIN, numbers);
  }
}

// LASTMSG.PCB gets the count taken now, the new files included, so the next
// import does not take them back in; the log gets the area's title. A count
// that failed would be written as 65,535 and hide every later arrival from
// the import, so it ends the run with the marker left as it was.
void finish_area(RunState& rs) {
  rs.FOUNDIT = false;
  const int32_t count = FILECOUNT(rs.MSG_PATH + formats::kMsgMask);
  const Text marker = rs.MSG_PATH + formats::kMarkerName;
  rs.ERROR_LINE = marker;
  ERRORCHK();
  const int16_t marker_file = FCREATE(marker);
  rs.ERROR_LINE = marker;
  ERRORCHK();
  FWRITEINT(marker_file, count);
  FCLOSE(marker_file);
  rs.ER = 1;
  const int16_t log = FCREATE(rs.LOG_PATH);
  rs.ERROR_LINE = rs.LOG_PATH;
  ERRORCHK();
  FWRITELINE(log, rs.AREA_TITLE);
  FCLOSE(log);
}

void export_area(RunState& rs) {
  read_area_entry(rs);
  const AreaFiles files = open_area(rs);
  const formats::PcbBaseHeader header = read_header(files.base);
  const Text ORIGIN = read_origin(rs);
  const Text TEAR_LINE = "--- " + rs.VERSION;
  const Text ORIGIN_LIN = " * Origin: " + ORIGIN + " (" + rs.NET_ADDRES + ")";
  walk(rs, files, header, TEAR_LINE, ORIGIN_LIN);
  if (rs.FOUNDIT) finish_area(rs);
  FCLOSE(files.index);
  FCLOSE(files.base);
}

}  // namespace

void EXPORT() {
  RunState& rs = run_state();
  rs.FOUNDIT = false;
  for (double area = 1; area <= rs.DOIT_TIMES; ++area) export_area(rs);
  if (rs.ER == 0) write_at(7, 2, "No messages to EXPORT");
}

}  // namespace vostrel
