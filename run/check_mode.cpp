#include "run/check_mode.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "export/export_msg.h"
#include "export/flagged.h"
#include "formats/fido_msg.h"
#include "formats/marker_file.h"
#include "formats/pcb_base.h"
#include "formats/pcb_idx.h"
#include "formats/pcb_index.h"
#include "host/dos_error.h"
#include "host/process.h"
#include "import/packer.h"
#include "import/tail_check.h"
#include "run/config.h"
#include "run/config_check.h"
#include "run/errorchk.h"
#include "util/base_window.h"
#include "util/console.h"
#include "util/file_access.h"
#include "util/listing.h"
#include "util/places.h"
#include "util/strings.h"

namespace vostrel {

namespace {

using formats::kPcbBlockSize;

// "File Error 5 (access denied): pcb/general", as a run's line on standard
// error names it.
Text file_error_text(uint16_t code, const Text& label) {
  Text text = "File Error " + number_text(code) + " (" + host::dos_error_meaning(code) + ")";
  if (!ALLTRIM(label).empty()) text += ": " + ALLTRIM(label);
  return text;
}

// "1 message", "3 messages"; "1 entry", "3 entries".
Text counted(double n, const Text& one, const Text& more) {
  return number_text(n) + " " + (n == 1 ? one : more);
}
Text counted(double n, const Text& one) { return counted(n, one, one + "s"); }

// ", and 1 other entry differs", ", and 3 other entries differ".
Text others_differ(size_t n, const Text& one, const Text& more) {
  if (n == 0) return "";
  return ", and " + counted(static_cast<double>(n), "other " + one, "other " + more) +
         (n == 1 ? " differs" : " differ");
}

// The report's lines and the count of problems in it.
class Report {
 public:
  void fact(const Text& line) { host::add_report_line(line); }
  void problem(const Text& where, const Text& what) {
    ++problems_;
    host::add_report_line((where.empty() ? "" : where + ": ") + "problem: " + what);
  }
  int problems() const { return problems_; }

 private:
  int problems_ = 0;
};

// A handle closed when the scope ends, also when a file error unwinds it:
// the lock of a base goes with it.
struct OpenFile {
  int16_t handle = -1;
  explicit OpenFile(int16_t h) : handle(h) {}
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  ~OpenFile() {
    if (handle >= 0) FCLOSE(handle);
  }
};

// What the check found of one area: the facts of its line, and its problems
// in the order found.
struct AreaCheck {
  Text where;  // the area's title, or "area N" for a blank one
  bool fidonet_read = false;
  double to_import = 0;
  bool base_read = false;
  formats::PcbBaseHeader numbers;
  Text indexes;  // ", .NDX by number" and the like
  bool export_counted = false;
  int to_export = 0;
  int kept_private = 0;
  std::vector<Text> problems;

  void problem(const Text& what) { problems.push_back(what); }
  void index_fact(const Text& fact) { indexes += ", " + fact; }
};

// The FidoNet side, as the import reads it: the count of message files, the
// marker and what waits for import.
void check_fidonet(RunState& rs, AreaCheck& a) {
  const Text marker = rs.MSG_PATH + formats::kMarkerName;
  Listing listing;
  const int32_t count = list_area(rs.AREA_PATH, listing);
  if (count < 0) {
    a.problem(file_error_text(FERROR(), rs.MSG_PATH));
    return;
  }
  if (count > formats::kMaxMarkerCount) {
    a.problem(counted(count, "message file") + ", more than " + formats::kMarkerName +
              " counts: the runs end with File Error 13");
  }
  formats::StoredMarker stored;
  // Opened as the import opens it, for writing too: nothing is written.
  const uint16_t error = formats::read_marker_file(marker, 2, stored);
  if (error != 0) {
    a.problem(file_error_text(error, marker));
    return;
  }
  if (!stored.existed) {
    const uint16_t refusal = create_refusal(marker);
    if (refusal != 0) a.problem(file_error_text(refusal, marker) + ": the runs cannot make it");
  } else if (stored.stored > count) {
    a.problem(Text(formats::kMarkerName) + " holds " + number_text(stored.stored) + ", above the " +
              counted(count, "message file") +
              ": nothing is imported until there are more (vostrel /LM sets it to the count)");
  }
  a.to_import = formats::files_to_import(count, stored);
  a.fidonet_read = true;
}

// The header block entry k of an index's bytes names, that of a killed
// message too; 0 for none. Whether a killed message's entry is negative is
// not looked at: the export and the board go by the block alone.
double entry_block(const Text& bytes, size_t k) {
  return formats::decode_index_entry(reinterpret_cast<const uint8_t*>(bytes.data()) +
                                     k * formats::kPcbIndexEntrySize);
}

// What an import or a rebuild does with an index that names the base's last
// message and one that does not.
Text mended_by(bool names_last, bool idx) {
  if (!names_last) return "the next import rebuilds it";
  return idx ? "an import writes only new records while it names the last message"
             : "the next import that stores messages rebuilds it";
}

// The index at path (name ".NDX" or ".IDX") opened as the import opens it,
// for writing too (nothing is written), and its length; false with the
// problem named when it cannot be opened.
bool open_index(AreaCheck& a, const Text& path, const Text& name, OpenFile& index,
                int64_t& length) {
  index.handle = FOPEN(path, 2);
  if (index.handle < 0) {
    a.index_fact(name + " not read");
    a.problem(file_error_text(FERROR(), path));
    return false;
  }
  length = file_length(index.handle);
  ERRORCHK(path);
  return true;
}

// The .NDX against the entries a rebuild would write for the base's numbers.
void check_ndx(RunState& rs, AreaCheck& a, int16_t base, const formats::IndexImage& wanted) {
  const Text& path = rs.NDX_PATH;
  if (!file_exists(path)) {
    a.index_fact(".NDX missing");
    a.problem(path + " is missing: the export ends with File Error 2, the import stores messages "
              "without an index (exit 3)");
    return;
  }
  OpenFile ndx(-1);
  int64_t length = 0;
  if (!open_index(a, path, ".NDX", ndx, length)) return;
  const size_t count = wanted.entries();
  const auto held = static_cast<size_t>(length / formats::kPcbIndexEntrySize);
  bool sound = true;
  if (static_cast<double>(length) / formats::kPcbIndexEntrySize < static_cast<double>(count)) {
    sound = false;
    a.problem("the .NDX holds " + counted(static_cast<double>(held), "entry", "entries") + " for the " +
              counted(static_cast<double>(count), "number") +
              " of the base: the next import that stores messages lengthens it (exit 3)");
  }
  Text bytes;
  const size_t compared = std::min(count, held);
  FSEEK(ndx.handle, 0);
  ERRORCHK(path);
  const uint16_t error =
      read_bytes(ndx.handle, static_cast<int64_t>(compared) * formats::kPcbIndexEntrySize, bytes);
  if (error != 0) end_run(error, path);
  bytes.resize(compared * formats::kPcbIndexEntrySize, '\0');
  size_t differ = 0;
  size_t first = 0;
  for (size_t k = 0; k < compared; ++k) {
    if (entry_block(bytes, k) == entry_block(wanted.bytes(), k)) continue;
    if (differ++ == 0) first = k;
  }
  if (differ > 0) {
    sound = false;
    const Text number = number_text(a.numbers.low + static_cast<double>(first));
    const double block = entry_block(wanted.bytes(), first);
    Text what = block == 0 ? "the .NDX names a message " + number + ", which the base does not hold"
                           : "the .NDX does not name message " + number + " at its header (block " +
                                 number_text(block) + ")";
    what += others_differ(differ - 1, "entry", "entries");
    a.problem(what + " (" + mended_by(index_names_last(base, path), false) + ")");
  }
  a.index_fact(sound ? ".NDX by number" : ".NDX not by number");
}

// The .IDX against the records a rebuild would write: one per number from
// low to high, each what its message's header makes of it.
void check_idx(RunState& rs, AreaCheck& a, int16_t base, const formats::IndexImage& wanted) {
  const Text& path = rs.IDX_PATH;
  OpenFile idx(-1);
  int64_t length = 0;
  if (!open_index(a, path, ".IDX", idx, length)) return;
  const size_t count = wanted.entries();
  const auto held = static_cast<size_t>(length / formats::kPcbIdxRecordSize);
  bool sound = true;
  if (length != static_cast<int64_t>(count) * formats::kPcbIdxRecordSize) {
    sound = false;
    a.problem("the .IDX holds " + number_text(static_cast<double>(length)) + " bytes, not the " +
              counted(static_cast<double>(count), "record") + " of the base's numbers");
  }
  formats::IndexReader records(idx.handle, formats::IndexKind::kIdx);
  HeaderWindow headers(base);
  size_t differ = 0;
  size_t first = 0;
  for (size_t k = 0; k < std::min(count, held); ++k) {
    const double block = entry_block(wanted.bytes(), k);
    formats::PcbIdxBytes want;
    if (block == 0) {
      want = formats::empty_idx_bytes(static_cast<int32_t>(a.numbers.low + static_cast<double>(k)));
    } else {
      size_t size = 0;
      const uint8_t* header = headers.at(static_cast<int64_t>(block), size);
      if (header == nullptr || size < static_cast<size_t>(kPcbBlockSize)) {
        if (differ++ == 0) first = k;
        continue;
      }
      want = formats::idx_record_of(header, static_cast<int64_t>(formats::header_position(block)));
    }
    const uint8_t* record = records.entry(static_cast<double>(k));
    if (record != nullptr && std::memcmp(record, want.data(), want.size()) == 0) continue;
    if (differ++ == 0) first = k;
  }
  if (differ > 0) {
    sound = false;
    Text what = "the .IDX record of number " +
                number_text(a.numbers.low + static_cast<double>(first)) +
                " is not what the base holds";
    what += others_differ(differ - 1, "record", "records");
    a.problem(what + " (" + mended_by(idx_names_last(base, path), true) + ")");
  }
  a.index_fact(sound ? ".IDX by number" : ".IDX not by number");
}

// The messages the export would send, through the index it walks.
void count_export(RunState& rs, AreaCheck& a, int16_t base) {
  const formats::IndexKind kind = walked_index(rs);
  const Text& path = kind == formats::IndexKind::kIdx ? rs.IDX_PATH : rs.NDX_PATH;
  // A missing index is a problem of its own already.
  if (!file_exists(path)) return;
  OpenFile index(FOPEN(path, 0));
  if (index.handle < 0) return;
  const AreaFiles files{index.handle, kind, base};
  std::vector<int32_t> flagged;
  try {
    BaseWindow window(base);
    flagged = flagged_messages(rs, files, a.numbers, window);
  } catch (const FileError& e) {
    a.problem("the export's walk of the index ends with " + file_error_text(e.dos_error, rs.ERROR_LINE));
    return;
  }
  // An index may name a header twice: the message is taken once.
  std::sort(flagged.begin(), flagged.end());
  flagged.erase(std::unique(flagged.begin(), flagged.end()), flagged.end());
  BaseWindow messages(base);
  for (const int32_t at : flagged) {
    const ExportHeader header = EXPORT_HDR(messages, at);
    if (refused(header)) continue;
    if (private_message(header)) {
      ++a.kept_private;
    } else {
      ++a.to_export;
    }
  }
  a.export_counted = true;
}

// What the import's survey found at the end of the base and in its numbers.
void report_survey(AreaCheck& a, const BaseSurvey& survey) {
  const TailMend mend = tail_mend_of(a.numbers, survey);
  if (mend.cut) {
    a.problem("a message cut off by the end of the file at block " +
              number_text(static_cast<double>(survey.walk.block)) +
              " (a write that never ended): the next import cuts it off" +
              (mend.renumber && survey.behind == 0
                   ? " and sets high to " + number_text(mend.numbers.high)
                   : ""));
  }
  if (survey.behind > 0) {
    a.problem(counted(static_cast<double>(survey.behind), "message") + " after the high number " +
              number_text(a.numbers.high) +
              " (a run ended before it wrote the header): the next import sets high to " +
              number_text(mend.numbers.high));
  }
  if (survey.unplaced > 0) {
    a.problem(counted(static_cast<double>(survey.unplaced), "message") +
              " without an index entry (numbered outside low to high, or repeated)");
  }
}

// The message base, its indexes and what waits for export, read under the
// shared lock of the board's bytes.
void check_base(RunState& rs, AreaCheck& a) {
  rs.ERROR_LINE = rs.MSGS_PATH;
  if (ALLTRIM(rs.MSGS_PATH).empty()) {
    a.problem("the area names no message base: the runs end with File Error 2");
    return;
  }
  if (!entry_exists(rs.MSGS_PATH)) {
    a.problem("message base " + rs.MSGS_PATH + " is missing: the runs end with File Error 2");
    return;
  }
  // Opened as the runs open it, for writing too: nothing is written.
  OpenFile base(FOPEN(rs.MSGS_PATH, 2));
  if (base.handle < 0) {
    a.problem(file_error_text(FERROR(), rs.MSGS_PATH));
    return;
  }
  if (!lock_file_shared(base.handle, kCheckLockWait)) {
    a.problem(FERROR() == kDosSharingViolation ? Text("base is locked by another program")
                                               : file_error_text(FERROR(), rs.MSGS_PATH));
    return;
  }
  formats::PcbBaseHeader n;
  const uint16_t error = formats::read_base_header(base.handle, n);
  const int64_t length = file_length(base.handle);
  if (error == kDosInvalidData || (error == 0 && length >= 0 && length < kPcbBlockSize)) {
    a.problem("the base header holds no high and low numbers a base holds: the runs end with "
              "File Error 13 and leave the base as it is");
    return;
  }
  if (error != 0) end_run(error, rs.MSGS_PATH);
  ERRORCHK(rs.MSGS_PATH);
  a.numbers = n;
  a.base_read = true;
  BaseSurvey survey = survey_base(base.handle, n, length);
  if (survey.walk.end == WalkEnd::kDamaged) {
    a.problem("the header at block " + number_text(static_cast<double>(survey.walk.block)) +
              " cannot be a message: the runs end with File Error 13 and leave the base as it is");
    return;
  }
  report_survey(a, survey);
  survey.entries.resize(formats::numbers_of(n));
  const bool has_idx = entry_exists(rs.IDX_PATH);
  // Beside a .IDX the .NDX is kept only when it is there.
  if (!has_idx || entry_exists(rs.NDX_PATH)) check_ndx(rs, a, base.handle, survey.entries);
  if (has_idx) check_idx(rs, a, base.handle, survey.entries);
  count_export(rs, a, base.handle);
}

// The area's line of facts: "GENERAL: 3 to import, 2 to export, base 1-120
// (120 active), .NDX by number".
Text facts_of(const AreaCheck& a) {
  std::vector<Text> parts;
  if (a.fidonet_read) parts.push_back(number_text(a.to_import) + " to import");
  if (a.export_counted) {
    Text part = number_text(a.to_export) + " to export";
    if (a.to_import >= 1 && a.to_export > 0) part += " after /I";
    if (a.kept_private > 0) part += " (" + number_text(a.kept_private) + " private, kept)";
    parts.push_back(part);
  }
  if (a.base_read) {
    const formats::PcbBaseHeader& n = a.numbers;
    parts.push_back(formats::numbers_of(n) == 0 ? Text("base empty")
                                                : "base " + number_text(n.low) + "-" +
                                                      number_text(n.high) + " (" +
                                                      number_text(n.active) + " active)");
  }
  Text line = a.where + ":";
  for (size_t i = 0; i < parts.size(); ++i) line += (i == 0 ? " " : ", ") + parts[i];
  if (parts.empty()) line += " not read";
  return line + a.indexes;
}

// Whether one of the configuration's problems is on line.
bool problem_on(const std::vector<ConfigProblem>& problems, int32_t line) {
  return std::any_of(problems.begin(), problems.end(),
                     [line](const ConfigProblem& p) { return p.line == line; });
}

// Area z: its entry read from HANDLECFG as the runs read it, its FidoNet
// side and its base checked (a part whose configuration line was refused
// not), its line of facts and its problems reported.
void check_area(RunState& rs, Report& out, const ConfiguredArea& configured,
                const std::vector<ConfigProblem>& problems, double z) {
  read_area_entry(rs);
  rs.NDX_PATH = rs.MSGS_PATH + ".NDX";
  rs.IDX_PATH = rs.MSGS_PATH + ".IDX";
  rs.AREA_PATH = rs.MSG_PATH + formats::kMsgMask;
  AreaCheck a;
  a.where = ALLTRIM(rs.AREA_TITLE).empty() ? "area " + number_text(z) : ALLTRIM(rs.AREA_TITLE);
  try {
    // A value the configuration's check refused is not read as a place.
    if (!problem_on(problems, configured.directory_line)) check_fidonet(rs, a);
    if (!problem_on(problems, configured.base_line)) check_base(rs, a);
  } catch (const FileError& e) {
    a.problem(file_error_text(e.dos_error, rs.ERROR_LINE));
  }
  out.fact(facts_of(a));
  for (const Text& p : a.problems) out.problem(a.where, p);
}

// The configuration CFG_PATH, its values and every area, into the report.
void check_all(RunState& rs, Report& out) {
  if (!file_exists(rs.CFG_PATH)) {
    out.problem("", ALLTRIM(rs.CFG_PATH).empty() ? "no configuration file: name it with /G:file"
                                                 : "configuration file missing: " + rs.CFG_PATH);
    return;
  }
  rs.HANDLECFG = FOPEN(rs.CFG_PATH, 0);
  ERRORCHK(rs.CFG_PATH);
  read_config_head(rs);
  const ConfigToCheck config = run_configuration(rs, true);
  out.fact(rs.CFG_PATH + ": " + counted(static_cast<double>(config.areas.size()), "area"));
  const std::vector<ConfigProblem> problems = configuration_problems(rs, config);
  const Text own = rs.CFG_PATH + " line ";
  for (const ConfigProblem& p : problems) {
    out.problem("", p.label.compare(0, own.size(), own) == 0 ? p.label
                                                               : file_error_text(p.dos_error, p.label));
  }
  if (config.areas.empty()) out.problem("", rs.CFG_PATH + " names no area: a run does nothing");
  for (size_t z = 0; z < config.areas.size(); ++z) {
    // A signal to stop: the areas not read are a problem, for they were not
    // looked at.
    if (stop_requested()) {
      out.problem("", "interrupted: " + counted(static_cast<double>(config.areas.size() - z), "area") +
                          " not read");
      return;
    }
    check_area(rs, out, config.areas[z], problems, static_cast<double>(z + 1));
  }
}

}  // namespace

bool is_check_word(const Text& word) {
  return word == "--check" || word == "-n" || word == "--dry-run";
}

bool asks_for_check(int argc, const char* const* argv) {
  for (int n = 1; n < argc; ++n) {
    if (is_check_word(argv[n])) return true;
  }
  return false;
}

void run_check(RunState& rs) {
  Report out;
  try {
    check_all(rs, out);
  } catch (const FileError& e) {
    out.problem("", file_error_text(e.dos_error, rs.ERROR_LINE));
  }
  out.fact("check: " + (out.problems() == 0 ? Text("no problem") : counted(out.problems(), "problem")));
  host::exit_process(out.problems() == 0 ? 0 : 2);
}

}  // namespace vostrel
