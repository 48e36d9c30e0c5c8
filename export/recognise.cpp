#include "export/recognise.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "export/flagged.h"
#include "export/export_msg.h"
#include "formats/fido_msg.h"
#include "formats/marker_file.h"
#include "run/errorchk.h"
#include "util/console.h"
#include "util/file_access.h"

namespace vostrel {

namespace {

// The bytes read at once for a message compared: its header and most bodies.
constexpr int32_t kMessageWindow = 4096;
// Where the date text lies in a FidoNet message file, and its width.
constexpr size_t kFidoDateAt = 144;
constexpr size_t kFidoDateWidth = 20;

struct WaitingFile {
  int32_t number;
  Text name;
};

// The area's message files numbered from first up, in numeric order.
std::vector<WaitingFile> files_from(const RunState& rs, uint32_t first) {
  int32_t count = 0;
  const std::vector<Text> names = list_names(rs.MSG_PATH + formats::kMsgMask, count);
  if (count < 0) end_run(FERROR(), rs.MSG_PATH);
  std::vector<WaitingFile> found;
  for (const Text& name : names) {
    const int32_t number = formats::message_number_of_name(name);
    if (number >= 0 && static_cast<uint32_t>(number) >= first) found.push_back({number, name});
  }
  std::stable_sort(found.begin(), found.end(),
                   [](const WaitingFile& a, const WaitingFile& b) { return a.number < b.number; });
  return found;
}

// The whole file (only read); false when it cannot be read.
bool read_whole(const Text& path, Text& out) {
  const int16_t handle = FOPEN(path, 0);
  if (handle < 0) return false;
  const int64_t length = file_length(handle);
  const bool read = length >= 0 && read_bytes(handle, length, out) == 0;
  FCLOSE(handle);
  return read && static_cast<int64_t>(out.size()) == length;
}

// Whether the file holds what the export writes for the message at at: with
// or without the first line that names the code page (the export's /8), so
// that an import without it finds the files of an export with it.
bool written_for(BaseWindow& base, int32_t at, const ExportHeader& header, const ExportTail& tail,
                 const Text& bytes) {
  // The date text alone first: it comes from the header, whatever the body
  // holds, and tells most messages apart without reading their bodies.
  // A file too short to hold a message header is no file of the export's.
  if (bytes.size() < kFidoDateAt + kFidoDateWidth) return false;
  const Text dated = formats::fido_message_bytes("", "", "", header.MSG_DATE, formats::kFidoLocal, "");
  if (bytes.compare(kFidoDateAt, kFidoDateWidth, dated, kFidoDateAt, kFidoDateWidth) != 0) return false;
  const Text plain = export_image(base, at, header, tail.TEAR_LINE, tail.ORIGIN_LIN, false);
  if (plain == bytes) return true;
  const Text named = export_image(base, at, header, tail.TEAR_LINE, tail.ORIGIN_LIN, true);
  return named != plain && named == bytes;
}

// The headers of the messages whose files are the export's own, in order,
// and the number of the last such file (-1 for none).
struct Recognised {
  std::vector<int32_t> headers;
  int32_t last = -1;
};

Recognised compare_files(RunState& rs, const AreaFiles& files, const std::vector<WaitingFile>& waiting) {
  Recognised found;
  if (waiting.empty()) return found;
  const formats::PcbBaseHeader header = read_header(files.base);
  const ExportTail tail = export_tail(rs);
  std::vector<int32_t> messages;
  {
    BaseWindow headers(files.base);
    messages = named_messages(rs, files, header, headers);
  }
  BaseWindow base(files.base, kMessageWindow);
  size_t next = 0;
  for (const WaitingFile& file : waiting) {
    Text bytes;
    if (!read_whole(rs.MSG_PATH + file.name, bytes)) return found;
    bool matched = false;
    for (; next < messages.size() && !matched; ++next) {
      const ExportHeader message = EXPORT_HDR(base, messages[next]);
      if (!sent(message)) continue;
      matched = written_for(base, messages[next], message, tail, bytes);
      if (matched) found.headers.push_back(messages[next]);
    }
    if (!matched) return found;
    found.last = file.number;
  }
  return found;
}

// The echo flags of the messages found cleared, and the base synced.
void clear_flags(const RunState& rs, int16_t handle, const std::vector<int32_t>& headers) {
  BaseWindow base(handle);
  bool written = false;
  for (const int32_t at : headers) {
    Text flag;
    if (base.read(at + formats::kPcbEchoAt, 1, flag) != 0) end_run(FERROR(), rs.MSGS_PATH);
    if (flag != "E") continue;
    base.write(at + formats::kPcbEchoAt, " ");
    if (FERROR() != 0) end_run(FERROR(), rs.MSGS_PATH);
    written = true;
  }
  if (written && !sync_file(handle)) end_run(FERROR(), rs.MSGS_PATH);
}

}  // namespace

bool recognise_export(RunState& rs, int16_t base) {
  const Text path = rs.MSG_PATH + formats::kMarkerName;
  formats::StoredMarker stored;
  uint16_t error = formats::read_marker_file(path, 0, stored);
  if (error != 0) end_run(error, path);
  const formats::MarkerRecord& before = stored.record;
  if (!before.sound || before.export_first == 0) return false;
  const std::vector<WaitingFile> waiting = files_from(rs, before.export_first);
  AreaFiles files;
  files.base = base;
  Recognised found;
  if (!waiting.empty()) {
    // Without an index the messages cannot be taken in the export's order:
    // the marker is left as it is, for the export, which needs the index.
    if (!open_index(rs, files)) return false;
    found = compare_files(rs, files, waiting);
    FCLOSE(files.index);
  }
  clear_flags(rs, base, found.headers);
  formats::MarkerRecord after = before;
  after.export_first = 0;
  after.count = before.count + static_cast<int32_t>(found.headers.size());
  formats::MarkerFile marker;
  error = marker.open(path, after);
  if (error == 0) error = marker.commit(after);
  if (error != 0) end_run(error, path);
  return true;
}

}  // namespace vostrel
