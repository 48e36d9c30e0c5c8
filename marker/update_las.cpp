#include "marker/update_las.h"

#include <cstdint>

#include "formats/fido_msg.h"
#include "formats/marker_file.h"
#include "marker/marker_check.h"
#include "marker/marker_walk.h"
#include "run/config.h"
#include "run/errorchk.h"
#include "util/binary_records.h"
#include "util/console.h"
#include "util/file_access.h"
#include "util/strings.h"

namespace vostrel {

namespace {

// The configuration looked for in the current directory when /G: names none.
const char kDefaultConfig[] = "vostrel.cfg";

void show_titles(const RunState& rs) {
  CLS();
  console_line(rs.TITLE1);
  console_line(rs.TITLE2);
  console_line(rs.TITLE3);
  line_break();
}

// A run without its configuration ends with exit code 2: a nightly script
// must not take "no configuration" for "nothing to adjust".
[[noreturn]] void no_configuration(RunState& rs, const Text& shown, const Text& note) {
  rs.ER = 2;
  PRINT(5, 0, shown);
  PRINT(7, 0, "Exit Errorlevel " + number_text(rs.ER));
  exit_sequence(2, note);
}

// Sets CFG_PATH (and PRESENT), or ends the run when there is no
// configuration.
void choose_config(RunState& rs) {
  if (is_empty_text(ALLTRIM(rs.CFG_PATH))) {
    if (!file_exists(kDefaultConfig)) {
      BEEP(2);
      no_configuration(rs, "Use the /G: switch to define a config file!",
                       "vostrel: no configuration file: name it with /G:file");
    }
    rs.CFG_PATH = kDefaultConfig;
  } else if (!file_exists(rs.CFG_PATH)) {
    no_configuration(rs, rs.CFG_PATH + " is missing! Aborting...",
                     "vostrel: configuration file missing: " + rs.CFG_PATH);
  }
  rs.PRESENT = true;
}

// The old mark of an opened marker, the position set back to its first byte
// so the new mark goes over it. -1 with the pending code set when the read or
// the positioning fails.
int32_t read_old_mark(int16_t HANDLEM) {
  const int32_t HINUM = formats::read_marker(HANDLEM);
  if (HINUM < 0) return HINUM;
  return FSEEK(HANDLEM, 0) < 0 ? -1 : HINUM;
}

void report(const Text& AREA_PATH, int32_t HINUM, int32_t NUMFILES) {
  console_line("FidoNet Area Path = " + upper(AREA_PATH));
  console_line("Old High Message  = " + number_text(HINUM));
  console_line("New High Message  = " + number_text(NUMFILES));
  console_line("");
}

// The directory of a path that names a LASTMSG.PCB (any letter case), with
// its separator; any other path is the directory itself.
Text marker_directory(const Text& path) {
  const size_t cut = path.find_last_of("\\/");
  const Text name = cut == Text::npos ? path : path.substr(cut + 1);
  if (upper(name) != "LASTMSG.PCB") return path;
  return cut == Text::npos ? Text("./") : path.substr(0, cut + 1);
}

}  // namespace

void adjust_one_marker(const Text& path) {
  show_titles(run_state());
  LASTM(marker_directory(path));
}

void UPDATE_LAS() {
  RunState& rs = run_state();
  rs.PRESENT = false;
  show_titles(rs);
  choose_config(rs);
  check_marker_configuration(rs);
  // Read access only: the configuration is never written, and a sysop may
  // well be allowed to read it but not to change it.
  rs.HANDLECFG = FOPEN(rs.CFG_PATH, 0);
  ERRORCHK();
  marker_walk_areas(rs.HANDLECFG, [](const Text& directory, const Text& base) {
    // The area's marker is not changed while a run works the area: the
    // base's lock is held for the adjustment. A base that cannot be opened
    // for writing is not locked (the run reports no failure of its own).
    const int16_t locked = file_exists(base) ? FOPEN(base, 2) : -1;
    if (locked >= 0 && !lock_file(locked)) end_run(FERROR(), base);
    LASTM(directory);
    if (locked >= 0) FCLOSE(locked);
  });
}

void LASTM(const Text& RENUM_PATH) {
  RunState& rs = run_state();
  rs.AREA_PATH = with_separator(RENUM_PATH);
  // Every plain entry counts here, read-only message files included. A
  // directory that is missing, is no directory or cannot be listed ends the
  // run: a mark of 0 written for it would be no adjustment at all.
  const int32_t NUMFILES = count_names(rs.AREA_PATH + formats::kMsgMask);
  if (NUMFILES < 0) end_run(FERROR(), rs.AREA_PATH);

  // An existing marker is rewritten in place, so a longer file keeps its
  // tail.
  const Text marker = rs.AREA_PATH + formats::kMarkerName;
  // The marker holds 16 bits: a larger count would be stored cut, and the
  // next import would take the area in again from a low count.
  if (NUMFILES > formats::kMaxMarkerCount) end_run(kDosInvalidData, marker);
  rs.PRESENT = false;
  int16_t HANDLEM;
  if (file_exists(marker)) {
    HANDLEM = FOPEN(marker, 2);
    rs.PRESENT = true;
  } else {
    HANDLEM = FCREATE(marker);
  }
  // A marker that cannot be opened, read or written ends the run naming it:
  // the report shows only a count that was stored.
  ERRORCHK(marker);
  const int32_t HINUM = rs.PRESENT ? read_old_mark(HANDLEM) : 0;
  if (HINUM < 0) end_run(FERROR(), marker);
  if (formats::write_marker(HANDLEM, NUMFILES) != 2) end_run(FERROR(), marker);
  FCLOSE(HANDLEM);
  report(rs.AREA_PATH, HINUM, NUMFILES);
}

}  // namespace vostrel
