#include "export/export.h"

#include <unordered_set>
#include <vector>

#include "export/area_numbering.h"
#include "export/flagged.h"
#include "export/export_msg.h"
#include "export/recognise.h"
#include "formats/fido_msg.h"
#include "formats/marker_file.h"
#include "formats/pcb_base.h"
#include "run/config.h"
#include "run/errorchk.h"
#include "util/base_window.h"
#include "util/console.h"
#include "util/file_access.h"
#include "util/strings.h"
#include "util/text_lines.h"

namespace vostrel {

namespace {

// The bytes read at once for a flagged message: its header and most bodies.
constexpr int32_t kMessageWindow = 4096;
// The new files of one commit at most: each is held open, without a name,
// until the batch is durable, so the batch stays well inside the open files
// a process may have, and a power cut costs the next run at most this many
// files to compare.
constexpr size_t kBatchFiles = 64;

// The message file must exist with an index; the index is only read, so
// read access is asked for: a sysop may keep it readable but not writable.
// The message file takes the cleared echo flags.
AreaFiles open_area(RunState& rs) {
  AreaFiles files;
  open_index(rs, files);
  ERRORCHK();
  files.base = FOPEN(rs.MSGS_PATH, 2);
  rs.ERROR_LINE = rs.MSGS_PATH;
  ERRORCHK();
  // No other run works the area until the base is closed.
  if (!lock_file(files.base) && stop_requested()) end_interrupted();
  ERRORCHK();
  return files;
}

// One note on standard error for an area's private messages left alone.
void note_private(const RunState& rs, int count) {
  if (count == 0) return;
  note_line("vostrel: " + ALLTRIM(rs.AREA_TITLE) + ": " + number_text(count) + " private message" +
            (count == 1 ? "" : "s") + " not sent");
}

// Makes the data of the written files durable: one sync of their file
// system where the host has it, a sync of each file where it has not. 0, or
// the DOS error of the failed sync.
uint16_t make_durable(const std::vector<NewFile>& files) {
  if (sync_file_system(files.front().file)) return 0;
  if (FERROR() != kDosInvalidFunction) return FERROR();
  for (const NewFile& made : files) {
    if (!sync_file(made.file)) return FERROR();
  }
  return 0;
}

// One area's export. The messages are taken in batches, each committed in an
// order that a power cut cannot break: the new files written without names,
// made durable, named and their directory synced; then the echo flags of
// every message taken blanked and the base synced; then LASTMSG.PCB counts
// the files. Before the first new file the marker records the first number
// the export gives out, and the area's last commit clears it: files from
// that number up that no commit counts are recognised by the next run
// (export/recognise.h).
class AreaExport {
 public:
  AreaExport(RunState& rs, const AreaFiles& files, const formats::PcbBaseHeader& header,
             AreaNumbering& numbers)
      : rs_(rs), files_(files), high_(header.high), numbers_(numbers),
        base_(files.base, kMessageWindow), tail_(export_tail(rs)) {}

  // Takes the flagged message whose header is at: its new file written when
  // it is sent, its flag blanked with the batch.
  void take(int32_t at) {
    const ExportHeader message = EXPORT_HDR(base_, at);
    if (!refused(message) && private_message(message)) ++private_count_;
    if (sent(message)) {
      // An area whose count of message files would pass what the marker
      // holds takes no new file: the run ends, the message keeps its flag
      // (the marker counts the files made before it).
      if (numbers_.full(files_made_.size())) {
        commit(true);
        end_run(kDosInvalidData, marker_path());
      }
      if (!marker_.is_open()) start_marker();
      rs_.FOUNDIT = true;
      // A message that cannot be read or written ends the run once the
      // messages taken before it are committed: it keeps its flag.
      try {
        files_made_.push_back(write_message(at, message));
      } catch (const FileError&) {
        const Text label = rs_.ERROR_LINE;
        commit(true);
        rs_.ERROR_LINE = label;
        throw;
      }
    }
    taken_.push_back(at);
    if (files_made_.size() == kBatchFiles) commit(false);
  }

  // Commits what was taken since the last commit; last, the area's end,
  // also clears the export in progress from the marker.
  void commit(bool last) {
    const size_t n = files_made_.size();
    if (n > 0) {
      const uint16_t error = make_durable(files_made_);
      if (error != 0) undo(0, 0, error, files_made_.front().NEW_MSG);
      for (size_t i = 0; i < n; ++i) {
        const uint16_t named = name_new_file(numbers_, files_made_[i]);
        if (named != 0) undo(i, 0, named, files_made_[i].NEW_MSG);
      }
      if (!sync_directory(rs_.MSG_PATH)) undo(n, 0, FERROR(), rs_.MSG_PATH);
    }
    for (size_t i = 0; i < taken_.size(); ++i) {
      base_.write(taken_[i] + formats::kPcbEchoAt, " ");
      if (FERROR() != 0) undo(n, i, FERROR(), rs_.MSGS_PATH);
    }
    if (!taken_.empty() && !sync_file(files_.base)) undo(n, taken_.size(), FERROR(), rs_.MSGS_PATH);
    if (marker_.is_open() && (n > 0 || last)) {
      uint16_t error = numbers_.count_error();
      if (error == 0) error = marker_.commit(record(last ? 0 : numbers_.upcoming()));
      if (error != 0) undo(n, taken_.size(), error, marker_path());
    }
    files_made_.clear();
    taken_.clear();
  }

  int private_count() const { return private_count_; }

 private:
  // The message's new file, written whole without a name. Where the
  // process may not have one more file open, the batch so far is committed
  // (which closes its files) and the file made again.
  NewFile write_message(int32_t at, const ExportHeader& message) {
    try {
      return EXPORT_MSG(base_, at, message, tail_.TEAR_LINE, tail_.ORIGIN_LIN, numbers_,
                        static_cast<int>(files_made_.size()));
    } catch (const FileError& error) {
      if (error.dos_error != kDosTooManyOpenFiles || files_made_.empty()) throw;
    }
    commit(false);
    return EXPORT_MSG(base_, at, message, tail_.TEAR_LINE, tail_.ORIGIN_LIN, numbers_, 0);
  }

  Text marker_path() const { return rs_.MSG_PATH + formats::kMarkerName; }

  formats::MarkerRecord record(int32_t export_first) const {
    formats::MarkerRecord r;
    r.count = numbers_.count();
    r.sound = true;
    r.committed_high = static_cast<uint32_t>(high_);
    r.export_first = static_cast<uint32_t>(export_first);
    return r;
  }

  // Opened before the area's first new file, so that a marker that cannot
  // be written stops the run before anything is sent; made when there is
  // none. It records the export's start: the count of the area's message
  // files and the first number the export gives out.
  void start_marker() {
    if (numbers_.listed_count() < 0) end_run(numbers_.count_error(), rs_.MSG_PATH);
    const formats::MarkerRecord start = record(numbers_.upcoming());
    uint16_t error = marker_.open(marker_path(), start);
    if (error == 0 && !(marker_.record() == start)) error = marker_.commit(start);
    if (error != 0) end_run(error, marker_path());
  }

  // The batch put back as it was before it was taken, and the run ended with
  // the failure: its first named files removed, the others given up, the
  // first cleared flags "E" again (both synced where that still works).
  [[noreturn]] void undo(size_t named, size_t cleared, uint16_t code, const Text& label) {
    for (size_t i = 0; i < files_made_.size(); ++i) {
      if (i < named) {
        remove_file(files_made_[i].NEW_MSG);
      } else {
        drop_new_file(files_made_[i]);
      }
    }
    if (named > 0) sync_directory(rs_.MSG_PATH);
    for (size_t i = 0; i < cleared; ++i) base_.write(taken_[i] + formats::kPcbEchoAt, "E");
    if (cleared > 0) sync_file(files_.base);
    end_run(code, label);
  }

  RunState& rs_;
  const AreaFiles& files_;
  double high_;
  AreaNumbering& numbers_;
  BaseWindow base_;
  const ExportTail tail_;
  formats::MarkerFile marker_;
  std::vector<NewFile> files_made_;  // written whole, not yet named
  std::vector<int32_t> taken_;       // every message taken since the last commit
  int private_count_ = 0;
};

void walk(RunState& rs, const AreaFiles& files, const formats::PcbBaseHeader& header,
          AreaNumbering& numbers) {
  std::vector<int32_t> flagged;
  {
    BaseWindow headers(files.base);
    flagged = flagged_messages(rs, files, header, headers);
  }
  AreaExport area(rs, files, header, numbers);
  std::unordered_set<int32_t> taken;
  for (const int32_t at : flagged) {
    // An index may name a header twice: the message is taken once.
    if (!taken.insert(at).second) continue;
    area.take(at);
    // A signal to stop: the area is finished for what was done.
    if (stop_requested()) break;
  }
  area.commit(true);
  note_private(rs, area.private_count());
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
  // The files of an export of the area that was cut off are counted first,
  // so that they neither wait for import nor have their messages sent again.
  recognise_export(rs, files.base);
  AreaNumbering numbers(rs.MSG_PATH);
  if (files_waiting(rs, numbers) >= 1) {
    leave_waiting_area(rs);
    FCLOSE(files.index);
    FCLOSE(files.base);
    return;
  }
  const formats::PcbBaseHeader header = read_header(files.base);
  walk(rs, files, header, numbers);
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
