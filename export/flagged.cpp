#include "export/flagged.h"

#include <limits>

#include "run/errorchk.h"
#include "util/console.h"
#include "util/file_access.h"
#include "util/strings.h"
#include "util/text_lines.h"

namespace vostrel {

namespace {

// The index's length in bytes. Past the end every entry reads as 0 and names
// no message, so the walk can stop there. Without a length the walk is
// bounded by the base header alone.
double index_length(int16_t index) {
  const int64_t length = file_length(index);
  return length < 0 ? std::numeric_limits<double>::infinity() : static_cast<double>(length);
}

constexpr const char* kOriginName = "ORIGIN";
constexpr const char* kDefaultOrigin = "This Space Reserved For Origin Line";
constexpr int32_t kOriginLimit = 80;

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

// The walk of flagged_messages, every message given or only the flagged.
std::vector<int32_t> messages_walked(const RunState& rs, const AreaFiles& files,
                                     const formats::PcbBaseHeader& header, BaseWindow& base,
                                     bool flagged_only) {
  const int64_t length = file_length(files.base);
  ERRORCHK(rs.MSGS_PATH);
  const double entries_end = index_length(files.index);
  formats::IndexReader index(files.index, files.kind);
  const double entry_size = files.kind == formats::IndexKind::kIdx ? formats::kPcbIdxRecordSize
                                                                    : formats::kPcbIndexEntrySize;
  std::vector<int32_t> found;
  int64_t previous = -1;
  bool cut_off = false;  // a message named before runs past the end
  for (double X = header.low; X <= header.high; ++X) {
    if ((X - header.low) * entry_size >= entries_end) break;
    double OFFSET2 = 0;
    if (!index.header_at(X - header.low, OFFSET2)) continue;
    formats::HeaderFit fit = formats::HeaderFit::kNoMessage;
    const char* bytes = nullptr;
    size_t size = 0;
    // An entry past the end of the file names no message.
    if (OFFSET2 >= static_cast<double>(length)) continue;
    if (whole_header_at(OFFSET2)) {
      const uint16_t error = base.view(file_offset(OFFSET2), formats::kPcbBlockSize, bytes, size);
      if (error != 0) end_run(error, rs.MSGS_PATH);
      fit = formats::fit_of_header(reinterpret_cast<const uint8_t*>(bytes), size,
                                   static_cast<int64_t>(OFFSET2), length, previous);
    }
    if (fit == formats::HeaderFit::kPastEnd) {
      cut_off = true;
      continue;
    }
    if (fit == formats::HeaderFit::kNoMessage || cut_off) end_run(kDosInvalidData, rs.MSGS_PATH);
    previous = formats::whole_message_number(reinterpret_cast<const uint8_t*>(bytes));
    if (!flagged_only || bytes[formats::kPcbEchoAt] == 'E') found.push_back(file_offset(OFFSET2));
  }
  return found;
}

}  // namespace

formats::IndexKind walked_index(const RunState& rs) {
  return entry_exists(rs.IDX_PATH) ? formats::IndexKind::kIdx : formats::IndexKind::kNdx;
}

bool open_index(RunState& rs, AreaFiles& files) {
  rs.NDX_PATH = rs.MSGS_PATH + ".NDX";
  rs.IDX_PATH = rs.MSGS_PATH + ".IDX";
  files.kind = walked_index(rs);
  const Text& index = files.kind == formats::IndexKind::kIdx ? rs.IDX_PATH : rs.NDX_PATH;
  files.index = FOPEN(index, 0);
  rs.ERROR_LINE = index;
  return files.index >= 0;
}

formats::PcbBaseHeader read_header(int16_t base) {
  formats::PcbBaseHeader header;
  const uint16_t error = formats::read_base_header(base, header);
  if (error != 0) end_run(error);
  return header;
}

ExportTail export_tail(RunState& rs) {
  const Text ORIGIN = read_origin(rs);
  return {"--- " + rs.VERSION, " * Origin: " + ORIGIN + " (" + rs.NET_ADDRES + ")"};
}

std::vector<int32_t> flagged_messages(const RunState& rs, const AreaFiles& files,
                                      const formats::PcbBaseHeader& header, BaseWindow& base) {
  return messages_walked(rs, files, header, base, true);
}

std::vector<int32_t> named_messages(const RunState& rs, const AreaFiles& files,
                                    const formats::PcbBaseHeader& header, BaseWindow& base) {
  return messages_walked(rs, files, header, base, false);
}


bool refused(const ExportHeader& header) {
  return header.STATUS == "`" || header.STATUS == "~" || formats::is_killed(header.ACTIVE);
}

bool private_message(const ExportHeader& header) {
  return !header.STATUS.empty() && formats::is_private(static_cast<uint8_t>(header.STATUS[0]));
}

}  // namespace vostrel
