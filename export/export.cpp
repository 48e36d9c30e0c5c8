#include "export/export.h"

#include <vector>

#include "export/area_numbering.h"
#include "util/base_window.h"
#include "export/export_msg.h"
#include "export/flagged.h"
#include "formats/fido_msg.h"
#include "formats/marker_file.h"
#include "formats/pcb_base.h"
#include "formats/pcb_index.h"
#include "run/config.h"
#include "run/errorchk.h"
#include "util/binary_records.h"
#include "util/console.h"
#include "util/file_access.h"
#include "util/strings.h"
#include "util/text_lines.h"

namespace vostrel {

namespace {

constexpr const char* kOriginName = "ORIGIN";
constexpr const char* kDefaultOrigin = "This Space Reserved For Origin Line";
constexpr int32_t kOriginLimit = 80;
// The bytes read at once for a flagged message: its header and most bodies.
constexpr int32_t kMessageWindow = 4096;

// The message file and an index must exist: the .IDX when there is one (the
// index a board of version 15 reads and keeps), the .NDX otherwise. The
// index is only read, so read access is asked for: a sysop may keep it
// readable but not writable. The message file takes the cleared echo flags.
AreaFiles open_area(RunState& rs) {
  AreaFiles files;
  rs.NDX_PATH = rs.MSGS_PATH + ".NDX";
  rs.IDX_PATH = rs.MSGS_PATH + ".IDX";
  files.kind = walked_index(rs);
  const Text& index = files.kind == formats::IndexKind::kIdx ? rs.IDX_PATH : rs.NDX_PATH;
  files.index = FOPEN(index, 0);
  rs.ERROR_LINE = index;
  ERRORCHK();
  files.base = FOPEN(rs.MSGS_PATH, 2);
  rs.ERROR_LINE = rs.MSGS_PATH;
  ERRORCHK();
  // No other run works the area until the base is closed.
  if (!lock_file(files.base) && stop_requested()) end_interrupted();
  ERRORCHK();
  return files;
}

// The base header. One that cannot be read, or a high or low number that is
// no whole number from 0 to 16,777,216 (a damaged base), ends the run before
// anything is written to the base.
formats::PcbBaseHeader read_header(int16_t base) {
  formats::PcbBaseHeader header;
  const uint16_t error = formats::read_base_header(base, header);
  if (error != 0) end_run(error);
  return header;
}

// The first line of the area's ORIGIN file, trimmed; the built-in text when
// there is no such file. The file is only read.
Text read_origin(RunState& rs) {
  const Text path = rs.MSG_PATH + kOriginName;
  if (!entry_exists(path)) return kDefaultOrigin;
  const int16_t handle = FOPEN(path, 0);
  rs.ERROR_LINE = kOriginName;
  ERRORCHK();
  const Text ORIGIN = ALLTRIM(FREADLINE(handle, kOriginLimit));
  FCLOSE(handle);
  return ORIGIN;
}

// Whether the echo flag at the header at is still "E" (the window holds what
// the run wrote).
bool still_flagged(const RunState& rs, BaseWindow& base, int32_t at) {
  const char* bytes = nullptr;
  size_t size = 0;
  // The whole header, which the window then holds for its fields and the
  // start of the body.
  const uint16_t error = base.view(at, formats::kPcbBlockSize, bytes, size);
  if (error != 0) end_run(error, rs.MSGS_PATH);
  return size > static_cast<size_t>(formats::kPcbEchoAt) && bytes[formats::kPcbEchoAt] == 'E';
}

// Blanks the echo flag, so that no later run takes the message again. A flag
// that cannot be blanked would send the message with every run, so that ends
// the run, and the message's new file (when one was made) is removed again:
// the message waits for the next run as if it had not been taken.
void clear_flag(const RunState& rs, BaseWindow& base, double OFFSET2, const Text& NEW_MSG) {
  base.write(file_offset(OFFSET2 + formats::kPcbEchoAt), " ");
  const uint16_t code = FERROR();
  if (code == 0) return;
  if (!NEW_MSG.empty()) remove_file(NEW_MSG);
  end_run(code, rs.MSGS_PATH);
}

// The message is put back as it was before it was taken: its new file
// removed, its echo flag "E" again. Then the run ends with the failure.
[[noreturn]] void undo_message(BaseWindow& base, double OFFSET2, const Text& NEW_MSG,
                               bool flag_cleared, uint16_t code, const Text& label) {
  remove_file(NEW_MSG);
  if (flag_cleared) base.write(file_offset(OFFSET2 + formats::kPcbEchoAt), "E");
  end_run(code, label);
}

// Opened before the area's first new file, so that a marker that cannot be
// written stops the run before anything is sent; made holding the count of
// the area's message files when there is none.
void open_marker(const RunState& rs, formats::MarkerProgress& marker, AreaNumbering& numbers) {
  const Text path = rs.MSG_PATH + formats::kMarkerName;
  const int32_t count = numbers.listed_count();
  const uint16_t error = marker.open(path, count < 0 ? 0 : count);
  if (error != 0) end_run(error, path);
}

// A message is done once its file is whole, its flag cleared and the marker
// counts its file; a failure at the last step undoes the other two.
void record_file(const RunState& rs, formats::MarkerProgress& marker, const AreaNumbering& numbers,
                 BaseWindow& base, double OFFSET2, const Text& NEW_MSG) {
  const Text path = rs.MSG_PATH + formats::kMarkerName;
  uint16_t error = numbers.count_error();
  if (error == 0) error = marker.record(numbers.count());
  if (error != 0) undo_message(base, OFFSET2, NEW_MSG, true, error, path);
}

// One line on standard error for an area's private messages left alone.
void note_private(const RunState& rs, int count) {
  if (count == 0) return;
  note_line("vostrel: " + ALLTRIM(rs.AREA_TITLE) + ": " + number_text(count) + " private message" +
            (count == 1 ? "" : "s") + " not sent");
}

void walk(RunState& rs, const AreaFiles& files, const formats::PcbBaseHeader& header,
          const Text& TEAR_LINE, const Text& ORIGIN_LIN, AreaNumbering& numbers,
          formats::MarkerProgress& marker) {
  std::vector<int32_t> flagged;
  {
    BaseWindow headers(files.base);
    flagged = flagged_messages(rs, files, header, headers);
  }
  // The flagged messages lie apart: each is read on its own, with little
  // more than its header and body.
  BaseWindow base(files.base, kMessageWindow);
  int private_count = 0;
  for (const int32_t at : flagged) {
    const double OFFSET2 = at;
    // An index may name a header twice: the message is taken once.
    if (!still_flagged(rs, base, at)) continue;
    // Every message taken loses its flag, also one that is then refused. The
    // flag goes only once the new file is whole: a run that ends on the way
    // (a failure, or the process killed) leaves the message to the next run.
    const ExportHeader message = EXPORT_HDR(base, OFFSET2);
    Text NEW_MSG;
    const bool kept_private = !refused(message) && private_message(message);
    if (kept_private) ++private_count;
    if (!refused(message) && !kept_private) {
      // An area whose count of message files would pass what the marker
      // holds takes no new file: the run ends, the message keeps its flag
      // (the marker counts the files made before it).
      if (numbers.full()) end_run(kDosInvalidData, rs.MSG_PATH + formats::kMarkerName);
      if (!marker.is_open()) open_marker(rs, marker, numbers);
      rs.FOUNDIT = true;
      NEW_MSG = EXPORT_MSG(base, OFFSET2, message, TEAR_LINE, ORIGIN_LIN, numbers);
    }
    clear_flag(rs, base, OFFSET2, NEW_MSG);
    if (!NEW_MSG.empty()) record_file(rs, marker, numbers, base, OFFSET2, NEW_MSG);
    // A signal to stop: the area is finished for what was done.
    if (stop_requested()) break;
  }
  note_private(rs, private_count);
}

// After an area that wrote files (the marker counts them already, so the
// next import does not take them back in): the log gets the area's title.
void finish_area(RunState& rs) {
  rs.FOUNDIT = false;
  rs.ER = 1;
  const int16_t log = FCREATE(rs.LOG_PATH);
  rs.ERROR_LINE = rs.LOG_PATH;
  ERRORCHK();
  FWRITELINE(log, rs.AREA_TITLE);
  ERRORCHK(rs.LOG_PATH);
  FCLOSE(log);
}

// Ends the run when the area's FidoNet directory is missing, is no directory
// or cannot be listed, before anything of the area is written (the flags
// would be cleared and the messages never reach the echo). Its first entries
// tell; the listing under the lock follows.
void check_directory(const RunState& rs) {
  if (!directory_listable(rs.MSG_PATH + formats::kMsgMask)) end_run(FERROR(), rs.MSG_PATH);
}

// The count of message files the import would take in, the marker read as
// the import reads it.
double files_waiting(const RunState& rs, AreaNumbering& numbers) {
  const Text path = rs.MSG_PATH + formats::kMarkerName;
  formats::StoredMarker marker;
  const uint16_t error = formats::read_marker_file(path, 0, marker);
  if (error != 0) end_run(error, path);
  return formats::files_to_import(numbers.listed_count(), marker);
}

// While files wait for import, neither marker the export could write is
// sound (a count cannot say which files were imported and which exported):
// the area is left alone, its flags kept, and the run ends with 2.
void leave_waiting_area(RunState& rs) {
  rs.WAITING = true;
  clear_cells(9, 2, 9, 78);
  write_at(9, 2, upper(rs.MSG_PATH + formats::kMsgMask) + " waits for import: run /I first");
}

void export_area(RunState& rs) {
  read_area_entry(rs);
  check_directory(rs);
  const AreaFiles files = open_area(rs);
  AreaNumbering numbers(rs.MSG_PATH);
  if (files_waiting(rs, numbers) >= 1) {
    leave_waiting_area(rs);
    FCLOSE(files.index);
    FCLOSE(files.base);
    return;
  }
  const formats::PcbBaseHeader header = read_header(files.base);
  const Text ORIGIN = read_origin(rs);
  const Text TEAR_LINE = "--- " + rs.VERSION;
  const Text ORIGIN_LIN = " * Origin: " + ORIGIN + " (" + rs.NET_ADDRES + ")";
  formats::MarkerProgress marker;
  walk(rs, files, header, TEAR_LINE, ORIGIN_LIN, numbers, marker);
  marker.close();
  if (rs.FOUNDIT) finish_area(rs);
  FCLOSE(files.index);
  FCLOSE(files.base);
}

}  // namespace

void EXPORT() {
  RunState& rs = run_state();
  rs.FOUNDIT = false;
  for (double area = 1; area <= rs.DOIT_TIMES && !stop_requested(); ++area) export_area(rs);
  if (rs.ER == 0) write_at(7, 2, "No messages to EXPORT");
}

}  // namespace vostrel
