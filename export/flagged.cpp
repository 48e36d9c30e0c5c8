#include "export/flagged.h"

#include <limits>

#include "run/errorchk.h"
#include "util/console.h"
#include "util/file_access.h"

namespace vostrel {

namespace {

// The index's length in bytes. Past the end every entry reads as 0 and names
// no message, so the walk can stop there. Without a length the walk is
// bounded by the base header alone.
double index_length(int16_t index) {
  const int64_t length = file_length(index);
  return length < 0 ? std::numeric_limits<double>::infinity() : static_cast<double>(length);
}

}  // namespace

formats::IndexKind walked_index(const RunState& rs) {
  return entry_exists(rs.IDX_PATH) ? formats::IndexKind::kIdx : formats::IndexKind::kNdx;
}

std::vector<int32_t> flagged_messages(const RunState& rs, const AreaFiles& files,
                                      const formats::PcbBaseHeader& header, BaseWindow& base) {
  const int64_t length = file_length(files.base);
  ERRORCHK(rs.MSGS_PATH);
  const double entries_end = index_length(files.index);
  formats::IndexReader index(files.index, files.kind);
  const double entry_size = files.kind == formats::IndexKind::kIdx ? formats::kPcbIdxRecordSize
                                                                    : formats::kPcbIndexEntrySize;
  std::vector<int32_t> flagged;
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
    if (bytes[formats::kPcbEchoAt] == 'E') flagged.push_back(file_offset(OFFSET2));
  }
  return flagged;
}

bool refused(const ExportHeader& header) {
  return header.STATUS == "`" || header.STATUS == "~" || formats::is_killed(header.ACTIVE);
}

bool private_message(const ExportHeader& header) {
  return !header.STATUS.empty() && formats::is_private(static_cast<uint8_t>(header.STATUS[0]));
}

}  // namespace vostrel
