#include "import/import.h"

#include <algorithm>
#include <vector>

#include "export/recognise.h"
#include "formats/fido_msg.h"
#include "formats/marker_file.h"
#include "formats/pcb_base.h"
#include "import/append.h"
#include "import/import_message.h"
#include "import/packer.h"
#include "import/tail_check.h"
#include "run/config.h"
#include "run/errorchk.h"
#include "util/binary_records.h"
#include "util/console.h"
#include "util/file_access.h"
#include "util/listing.h"
#include "util/strings.h"

namespace vostrel {

namespace {

// The count kept in the area's marker file. A marker that cannot be opened
// or read ends the run.
formats::StoredMarker read_marker(RunState& rs, const Text& marker) {
  rs.ERROR_LINE = marker;
  formats::StoredMarker before;
  const uint16_t error = formats::read_marker_file(marker, 2, before);
  if (error != 0) end_run(error);
  return before;
}

void show_no_work(RunState& rs) {
  clear_cells(7, 2, 7, 78);
  write_at(7, 2, "No " + upper(rs.AREA_PATH) + " to process");
  if (rs.ER != 1) rs.ER = 0;
}

// Opens the area's message file and reads its header numbers and length. A
// missing one ends the run as a failed open would (2). A damaged one ends it
// with invalid data (13) before anything is written: a base header whose
// high or low number no sound base holds, or a walk of its messages that
// meets a header that cannot be a message. A file longer than file offsets
// name ends it with a write fault (29), as a message stored past the limit. What a killed run left at the end of the file is mended: then the
// file is whole 128-byte blocks from its header block on, so that a message
// appended starts on a block and the index points at headers.
OpenBase open_base(RunState& rs, int16_t locked, BaseSurvey& survey, size_t waiting = 0) {
  rs.ERROR_LINE = rs.MSGS_PATH;
  OpenBase base;
  base.handle = locked;
  if (locked < 0) {
    if (!entry_exists(rs.MSGS_PATH)) end_run(kDosFileNotFound);
    base.handle = FOPEN(rs.MSGS_PATH);
    ERRORCHK();
  }
  const uint16_t error = formats::read_base_header(base.handle, base.numbers, &base.header_bytes);
  if (error != 0) end_run(error);
  base.length = file_length(base.handle);
  ERRORCHK();
  if (base.length < formats::kPcbBlockSize) end_run(kDosInvalidData);
  // A file longer than file offsets name can take no message.
  if (!formats::within_file_limit<int64_t>(0, base.length)) end_run(kDosWriteFault);
  const formats::PcbBaseHeader before = base.numbers;
  // Room in the index for the messages waiting, a long one's parts too.
  survey = check_base(base.handle, base.numbers, base.length, waiting + waiting / 8 + 16);
  if (!(before.high == base.numbers.high && before.active == base.numbers.active)) {
    base.header_bytes = formats::encode_base_header(base.numbers);
  }
  base.header_on_disk = base.header_bytes;
  if (base.length % formats::kPcbBlockSize != 0) end_run(kDosInvalidData);
  report_unplaced(survey);
  return base;
}

// The message at 1-based position x of the ordered listing; past its end the
// directory itself, which no open takes as a message file.
void import_position(MessageImport& messages, OpenBase& base, const Text& msg_path,
                     const Listing& listing, const std::vector<uint32_t>& order, double x) {
  const size_t k = static_cast<size_t>(x) - 1;
  if (k >= order.size()) {
    messages.take(base, msg_path);
    return;
  }
  const uint32_t i = order[k];
  messages.take(base, msg_path + listing.name(i), listing, i);
}

// The area's message file opened for reading and writing and locked, so that
// no other run works the area until it is closed; -1 when there is no such
// file or it cannot be opened (open_base then meets the same failure, when
// the area has work). A lock that cannot be had ends the run, the base named.
int16_t lock_base(RunState& rs) {
  if (!file_exists(rs.MSGS_PATH)) return -1;
  const int16_t handle = FOPEN(rs.MSGS_PATH);
  if (handle < 0) return -1;  // the listing that follows clears the code
  if (!lock_file(handle)) {
    if (stop_requested()) end_interrupted();
    end_run(FERROR(), rs.MSGS_PATH);
  }
  return handle;
}

// The indexes of an area's base as the area starts: whether it has a .IDX
// (a board of version 15, which may keep no .NDX), and whether each index
// names the base's last message.
struct AreaIndexes {
  bool has_idx = false;
  bool ndx_covers = true;
  bool idx_covers = true;
  bool cover() const { return ndx_covers && idx_covers; }
};

// What the indexes of the locked base (-1 for none) name. A .NDX missing
// beside a .IDX is not needed.
AreaIndexes look_at_indexes(RunState& rs, int16_t locked) {
  AreaIndexes x;
  x.has_idx = entry_exists(rs.IDX_PATH);
  if (locked < 0) return x;
  if (!x.has_idx || entry_exists(rs.NDX_PATH)) x.ndx_covers = index_names_last(locked, rs.NDX_PATH);
  if (x.has_idx) x.idx_covers = idx_names_last(locked, rs.IDX_PATH);
  return x;
}

// An index that exists must open for writing before anything is appended;
// it is rewritten after the area.
void check_index(const Text& path) {
  if (!entry_exists(path)) return;
  const int16_t index = FOPEN(path, 2);
  if (index < 0) end_run(FERROR(), path);
  FCLOSE(index);
}

// The .IDX for the base as it stands: when it named every message before the
// area, the records of those appended since; otherwise brought to the whole
// base.
void write_idx(OpenBase& base, const AreaIndexes& indexes) {
  if (!indexes.idx_covers) {
    rebuild_idx(base.handle, base.numbers, base.length);
    return;
  }
  const AppendedHeaders& appended = base.appended;
  if (appended.idx_records.empty()) return;
  append_idx(appended.first_number - base.numbers.low, appended.idx_records);
}

// The indexes for the base as it stands: the entries the survey found and
// those of the messages appended since, each by its number. A .NDX missing
// beside a .IDX is left missing and not reported.
void write_indexes(OpenBase& base, BaseSurvey& survey, const AreaIndexes& indexes) {
  RunState& rs = run_state();
  if (base.has_idx && !file_exists(rs.NDX_PATH)) {
    write_idx(base, indexes);
    return;
  }
  formats::IndexImage& entries = survey.entries;
  entries.resize(formats::numbers_of(base.numbers));
  const AppendedHeaders& appended = base.appended;
  int64_t block = appended.first_block;
  for (size_t i = 0; i < appended.blocks.size(); ++i) {
    const double k = appended.first_number + static_cast<double>(i) - base.numbers.low;
    if (k >= 0 && k < static_cast<double>(entries.entries())) {
      entries.place(static_cast<size_t>(k), static_cast<double>(block), false);
    }
    block += appended.blocks[i];
  }
  PACKER(entries);
  if (base.has_idx) write_idx(base, indexes);
}

// The marker names taken as the last file dealt with and high as the base's
// committed point (written only when that changes). A marker that cannot be
// written ends the run.
void commit_marker(formats::MarkerFile& marker, int32_t taken, double high, const Text& path) {
  const formats::MarkerRecord record{taken, true, static_cast<uint32_t>(high), 0};
  if (marker.record() == record) return;
  const uint16_t error = marker.commit(record);
  if (error != 0) end_run(error, path);
}

// Commits the area's work, in the order a power cut cannot break: the
// messages appended reach the disk before the header numbers and the
// indexes that count them, and those before the marker that names taken
// as the last file dealt with. Nothing on disk ever claims more than it
// holds; what a cut leaves past the marker's committed point the next run
// recognises as its own. A header that cannot be written takes the area's
// messages back out of the base (the marker keeps its count), so that the
// header never counts part of them.
void commit_area(OpenBase& base, BaseSurvey& survey, const AreaIndexes& indexes,
                 formats::MarkerFile& marker, int32_t taken, const BaseBefore& before) {
  RunState& rs = run_state();
  if (!sync_file(base.handle)) end_run(FERROR(), rs.MSGS_PATH);
  const uint16_t header_error = write_base_numbers(base);
  if (header_error != 0) {
    if (base.length != before.length) take_back(base, before.length, before.header_bytes);
    end_run(header_error, rs.MSGS_PATH);
  }
  if (!sync_file(base.handle)) end_run(FERROR(), rs.MSGS_PATH);
  write_indexes(base, survey, indexes);
  commit_marker(marker, taken, base.numbers.high, rs.MSG_PATH + formats::kMarkerName);
}

// What the base holds past the marker's committed point, when its record
// is sound: the messages numbered above it may be this program's own work
// from the files after the count, stored by a run that ended before it
// raised the marker.
OwnWork own_work(const OpenBase& base, const BaseSurvey& survey,
                 const formats::MarkerRecord& record) {
  OwnWork own;
  if (!record.sound) return own;
  own.next = std::max(static_cast<double>(record.committed_high) + 1, base.numbers.low);
  own.last = base.numbers.high;
  own.on = own.next <= own.last;
  own.entries = &survey.entries;
  own.low = base.numbers.low;
  return own;
}

// An area with nothing new: an index that does not name the base's last
// message is rebuilt, after what a killed run left is mended.
void refresh_index(RunState& rs, int16_t locked, const AreaIndexes& indexes) {
  BaseSurvey survey;
  OpenBase base = open_base(rs, locked, survey);
  base.has_idx = indexes.has_idx;
  if (file_exists(rs.NDX_PATH) || base.has_idx) write_indexes(base, survey, indexes);
}

void import_area(RunState& rs, MessageImport& messages) {
  read_area_entry(rs);
  rs.NDX_PATH = rs.MSGS_PATH + ".NDX";
  rs.IDX_PATH = rs.MSGS_PATH + ".IDX";
  rs.AREA_PATH = rs.MSG_PATH + formats::kMsgMask;
  Text marker = rs.MSG_PATH + formats::kMarkerName;
  const int16_t locked = lock_base(rs);
  // Whether the indexes name the base's last message; when one does not,
  // the whole base is walked (and mended) even when nothing new waits.
  const AreaIndexes indexes = look_at_indexes(rs, locked);
  // The count and the listing come from one search of the directory, taken
  // under the lock: no other run takes files in or writes new ones there
  // until the area is done.
  // A directory that is missing, is no directory or cannot be listed ends
  // the run before anything of the area is written: mail must not wait
  // unseen in a directory the configuration misnames.
  Listing listing;
  const int32_t count = list_area(rs.AREA_PATH, listing);
  if (count < 0) end_run(FERROR(), rs.MSG_PATH);
  // The marker holds 16 bits: a larger count would be stored cut, and the
  // next run would take the area in again. Nothing of the area is written.
  if (count > formats::kMaxMarkerCount) end_run(kDosInvalidData, marker);
  // Files an export of the area wrote past its last commit are its own:
  // counted (their messages' flags cleared), never taken back in.
  if (locked >= 0) recognise_export(rs, locked);
  rs.NUMBER_MSG = count;
  rs.ERROR_LINE.clear();
  const formats::StoredMarker marker_before = read_marker(rs, marker);
  const bool has_marker = marker_before.existed;
  const double stored = marker_before.stored;
  if (formats::files_to_import(rs.NUMBER_MSG, marker_before) < 1) {
    if (!indexes.cover()) refresh_index(rs, locked, indexes);
    if (locked >= 0) FCLOSE(locked);
    show_no_work(rs);
    return;
  }
  const std::vector<uint32_t> order = formats::import_order(listing);
  double first = has_marker ? stored + 1 : 1;
  BaseSurvey survey;
  OpenBase base = open_base(rs, locked, survey, static_cast<size_t>(rs.NUMBER_MSG - first + 1));
  base.has_idx = indexes.has_idx;
  // Everything the area writes is found writable before the first message
  // is appended: the base (open), the indexes and the marker.
  check_index(rs.NDX_PATH);
  if (base.has_idx) check_index(rs.IDX_PATH);
  formats::MarkerFile progress;
  const formats::MarkerRecord made{static_cast<int32_t>(first - 1), true,
                                   static_cast<uint32_t>(base.numbers.high), 0};
  const uint16_t marker_error = progress.open(marker, made);
  if (marker_error != 0) end_run(marker_error, marker);
  base.own = own_work(base, survey, progress.record());
  const BaseBefore before{base.length, base.header_bytes};
  // Before the first byte is appended the marker's committed point moves to
  // the base as it stands (what is recognised included, made durable
  // first): whatever follows it is this run's own.
  auto taken = static_cast<int32_t>(first - 1);
  base.before_first_append = [&] {
    if (!sync_file(base.handle)) end_run(FERROR(), rs.MSGS_PATH);
    commit_marker(progress, taken, base.numbers.high, marker);
    rs.ERROR_LINE = rs.MSGS_PATH;
  };
  // A file error on the way commits what was stored.
  try {
    for (double x = first; x <= rs.NUMBER_MSG; ++x) {
      import_position(messages, base, rs.MSG_PATH, listing, order, x);
      taken = static_cast<int32_t>(x);
      // A signal to stop: the area is finished for what was done.
      if (stop_requested()) break;
    }
  } catch (const FileError&) {
    const Text label = rs.ERROR_LINE;
    base.before_first_append = nullptr;
    commit_area(base, survey, indexes, progress, taken, before);
    rs.ERROR_LINE = label;
    throw;
  }
  base.before_first_append = nullptr;
  commit_area(base, survey, indexes, progress, taken, before);
  progress.close();
  // The lock goes with the handle, once the area is done.
  FCLOSE(base.handle);
}

}  // namespace

void IMPORT() {
  RunState& rs = run_state();
  MessageImport messages(rs);
  for (double z = 1; z <= rs.DOIT_TIMES && !stop_requested(); ++z) import_area(rs, messages);
}

}  // namespace vostrel
