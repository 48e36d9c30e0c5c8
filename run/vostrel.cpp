#include "run/vostrel.h"

#include <cctype>

#include "export/export.h"
#include "host/process.h"
#include "host/screen.h"
#include "import/import.h"
#include "marker/update_las.h"
#include "run/check_mode.h"
#include "run/config.h"
#include "run/config_check.h"
#include "run/errorchk.h"
#include "run/run_state.h"
#include "util/console.h"
#include "util/strings.h"

namespace vostrel {

namespace {

// Usage screen rows, all at column 2; the title rows come first.
struct UsageRow {
  int16_t row;
  const char* text;
};

const UsageRow kUsageRows[] = {
    {6, "Usage: Vostrel /g:pathname /i or /e "},
    {8, "       /g:pathname  = full path + file name for vostrel.cfg"},
    {9, "       /i           = import to PCBoard"},
    {10, "       /e           = export from PCBoard"},
    {11, "       /k           = Kludge ON (displays msg EID numbers)"},
    {12, "       /o           = Origin ON (displays msg Origin Lines)"},
    {13, "       /s           = Seen-By Line ON (displays msg Seen-By Lines)"},
    {14, "       /t           = Tear Line ON (displays msg Tear Lines)"},
    {15, "       /8           = 8-Bit ON (keeps national letters, as code page 437)"},
    {16, "       --check      = check only: reads every area, writes nothing (or -n)"},
    {17, "       Vostrel /lm:pathname"},
    {19, "       /lm:pathname = full path + file name of lastmsg.pcb to adjust (option)"},
    {20, "                      use this option after renumbering FidoNet msg areas"},
};
// The row of the exit line, below the rows above.
constexpr int16_t kUsageExitRow = 22;

// The three title lines at column 2 from first_row down.
void show_titles(const RunState& rs, int16_t first_row) {
  write_at(first_row, 2, rs.TITLE1);
  write_at(static_cast<int16_t>(first_row + 1), 2, rs.TITLE2);
  write_at(static_cast<int16_t>(first_row + 2), 2, rs.TITLE3);
}

[[noreturn]] void show_usage(const RunState& rs) {
  show_titles(rs, 2);
  for (const UsageRow& u : kUsageRows) write_at(u.row, 2, u.text);
  write_at(kUsageExitRow, 2, "Exit Errorlevel " + number_text(rs.ER));
  exit_sequence(0);
}

[[noreturn]] void reject_argument(RunState& rs, const Text& argument) {
  rs.ER = 2;
  host::set_exit_note("vostrel: invalid command line parameter [" + argument +
                      "]; vostrel --help shows the switches");
  show_titles(rs, 2);
  write_at(6, 2, "Invalid command line parameter:   [" + argument + "]");
  write_at(8, 2, "Exit errorlevel: " + number_text(rs.ER));
  exit_sequence(2);
}

// The marker run ends the process itself: exit code 0, no exit line and no
// line breaks.
[[noreturn]] void run_marker_adjustment() {
  UPDATE_LAS();
  host::exit_process(0);
}

// /LM:path: the one directory (or its LASTMSG.PCB) named, no configuration;
// it ends like the whole run.
[[noreturn]] void run_one_marker_adjustment(const Text& path) {
  adjust_one_marker(path);
  host::exit_process(0);
}

bool asks_for_help() { return ARGC() == 1 && (ARGV(1) == "--help" || ARGV(1) == "-h"); }

// Applies switches 1 to 7 and /8 (only with two or more arguments); false when the
// argument is none of them.
bool apply_run_switch(RunState& rs, const Text& argument, const Text& word) {
  if (ARGC() < 2) return false;
  if (same_text(LEFT(word, 3), "/G:")) {
    rs.CFG_PATH = argument.substr(3);
  } else if (same_text(word, "/I")) {
    rs.TEMP = "Import";
  } else if (same_text(word, "/E")) {
    rs.TEMP = "Export";
  } else if (same_text(word, "/K")) {
    rs.NO_KLUDGE = false;
  } else if (same_text(word, "/O")) {
    rs.NO_ORIGIN = false;
  } else if (same_text(word, "/S")) {
    rs.NO_SEENBY = false;
  } else if (same_text(word, "/T")) {
    rs.NO_TEAR = false;
  } else if (same_text(word, "/8")) {
    rs.EIGHT_BIT = true;
  } else {
    return false;
  }
  return true;
}

// The check mode's arguments: the check's own word, /G: and the run
// switches (which change nothing a check reads) in any order; any other, /LM
// included, is refused before anything is read.
[[noreturn]] void check_mode(RunState& rs) {
  host::report_instead_of_screen();
  for (int16_t n = 1; n <= ARGC(); ++n) {
    const Text argument = ARGV(n);
    if (is_check_word(argument) || apply_run_switch(rs, argument, upper(argument))) continue;
    host::add_report_line("problem: invalid command line parameter [" + argument + "]");
    reject_argument(rs, argument);
  }
  run_check(rs);
}

// Every argument in turn; returns only when all were run switches.
void scan_arguments(RunState& rs) {
  for (int16_t n = 1; n <= ARGC(); ++n) {
    const Text argument = ARGV(n);
    const Text word = upper(argument);
    if (apply_run_switch(rs, argument, word)) continue;
    // Four characters against the three of the switch: only "/LM" itself
    // (or followed by blanks) starts the run over the configuration.
    if (same_text(LEFT(word, 4), "/LM")) run_marker_adjustment();
    // "/LM:" followed by a directory adjusts that one directory.
    if (same_text(LEFT(word, 4), "/LM:") && !ALLTRIM(argument.substr(4)).empty()) {
      run_one_marker_adjustment(ALLTRIM(argument.substr(4)));
    }
    reject_argument(rs, argument);
  }
}

// Opens the configuration and reads its head, or ends the run when it is
// missing or cannot be opened.
void open_configuration(RunState& rs) {
  if (!file_exists(rs.CFG_PATH)) {
    rs.ER = 2;
    host::set_exit_note(ALLTRIM(rs.CFG_PATH).empty()
                            ? "vostrel: no configuration file: name it with /G:file"
                            : "vostrel: configuration file missing: " + rs.CFG_PATH);
    show_titles(rs, 2);
    write_at(6, 2, rs.CFG_PATH + " is missing! Aborting...");
    write_at(8, 2, "Exit Errorlevel " + number_text(rs.ER));
    exit_sequence(2);
  }
  // Only ever read, so read access is all it needs: a configuration the
  // sysop may read but not write still works.
  rs.HANDLECFG = FOPEN(rs.CFG_PATH, 0);
  ERRORCHK();
  read_config_head(rs);
}

[[noreturn]] void dispatch(RunState& rs) {
  if (same_text(rs.TEMP, "Export")) {
    write_at(5, 2, "Mode: EXPORT");
    check_configuration(rs, run_configuration(rs, true));
    EXPORT();
  } else if (same_text(rs.TEMP, "Import")) {
    write_at(5, 2, "Mode: IMPORT");
    check_configuration(rs, run_configuration(rs, false));
    IMPORT();
  } else {
    write_at(5, 2, "Invalid command line parameters!");
    write_at(8, 2, "Exit Errorlevel " + number_text(rs.ER));
    exit_sequence(static_cast<int>(rs.ER));
  }
  if (stop_requested()) end_interrupted();
  if (rs.PRESENT) rs.ER = 3;
  if (rs.WAITING) {
    rs.ER = 2;
    host::set_exit_note("vostrel: an area was not exported: its files wait for import (run /I first)");
  }
  write_at(13, 2, "Exit Errorlevel " + number_text(rs.ER));
  exit_sequence(static_cast<int>(rs.ER));
}

}  // namespace

bool asks_for_version(int argc, const char* const* argv) {
  if (argc != 2) return false;
  const Text word = argv[1];
  return word == "--version" || word == "-V";
}

Text version_line() {
  Text line = RunState().VERSION;
  if (!line.empty()) line[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(line[0])));
  return line;
}

void VOSTREL() {
  // The text comparison rule (trailing blanks ignored) is same_text, used
  // for every comparison below and in the runs.
  CLS();
  host::screen().set_cursor(0, 0);
  reset_run_state();
  RunState& rs = run_state();
  if (ARGC() == 0 || asks_for_help()) show_usage(rs);
  for (int16_t n = 1; n <= ARGC(); ++n) {
    if (is_check_word(ARGV(n))) check_mode(rs);
  }
  scan_arguments(rs);
  open_configuration(rs);
  show_titles(rs, 1);
  dispatch(rs);
}

}  // namespace vostrel
