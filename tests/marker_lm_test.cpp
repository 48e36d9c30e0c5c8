// The /LM run from the command line: which configuration it walks, what it
// reports for each directory and what LASTMSG.PCB holds afterwards.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>

#include <cctype>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "run/run_state.h"
#include "tests/robust_fixture.h"
#include "tests/support/test_support.h"

namespace vostrel::testing {
namespace {

namespace fs = std::filesystem;

const std::string kCrLf = "\r\n";
const std::string kAskForConfig = "Use the /G: switch to define a config file!";

// A configuration with CR LF line ends: address and log file, then title,
// directory and message base for each directory given.
std::string config_text(const std::vector<std::string>& directories) {
  std::string text = "2:250/10" + kCrLf + "C:\\BBS\\FIDO.LOG" + kCrLf;
  for (size_t i = 0; i < directories.size(); ++i) {
    const std::string n = std::to_string(i + 1);
    text += "Echo area " + n + kCrLf + directories[i] + kCrLf + "bases\\area" + n + kCrLf;
  }
  return text;
}

// Rows 0 to 4 of every /LM screen: the titles on rows 1 to 3.
std::vector<std::string> title_rows() {
  reset_run_state();
  const RunState& rs = run_state();
  return {"", rs.TITLE1, rs.TITLE2, rs.TITLE3, ""};
}

void add_report(std::vector<std::string>& rows, const std::string& shown, int old_mark,
                int new_mark) {
  rows.push_back("FidoNet Area Path = " + shown);
  rows.push_back("Old High Message  = " + std::to_string(old_mark));
  rows.push_back("New High Message  = " + std::to_string(new_mark));
  rows.push_back("");
}

// The dump leaves out the blank rows below the last text.
std::vector<std::string> as_dumped(std::vector<std::string> rows) {
  while (!rows.empty() && rows.back().empty()) rows.pop_back();
  return rows;
}

// A directory with the message files 1.MSG to count.MSG.
void make_messages(const std::string& dir, int count) {
  make_dir(dir);
  for (int i = 1; i <= count; ++i) write_file(dir + "/" + std::to_string(i) + ".MSG", "msg");
}

// Every entry under root with its contents, to show that nothing was touched.
std::set<std::string> snapshot(const std::string& root) {
  std::set<std::string> entries;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    std::string entry = e.path().string();
    if (e.is_regular_file()) entry += " = " + hex(read_file(e.path().string()));
    entries.insert(entry);
  }
  return entries;
}

// One directory line and the files of its directory before and after the run.
struct DirectoryCase {
  const char* name;
  const char* line;          // the directory line as configured
  const char* shown;         // the path the report shows
  const char* dir;           // the directory on disk; nullptr: there is none
  int messages;              // 1.MSG to messages.MSG in it
  const char* marker;        // LASTMSG.PCB before the run (hex); nullptr: none
  bool marker_read_only;
  int old_mark;
  int new_mark;
  const char* marker_after;  // LASTMSG.PCB after the run; nullptr: none
};

const DirectoryCase kDirectoryCases[] = {
    {"mark 120, 57 messages", "fido\\echo\\", "FIDO\\ECHO\\", "fido/echo", 57, "78 00", false,
     120, 57, "39 00"},
    {"no marker yet", "fido\\echo\\", "FIDO\\ECHO\\", "fido/echo", 5, nullptr, false, 0, 5,
     "05 00"},
    {"empty marker", "fido\\echo\\", "FIDO\\ECHO\\", "fido/echo", 3, "", false, 0, 3, "03 00"},
    {"no messages", "fido\\echo\\", "FIDO\\ECHO\\", "fido/echo", 0, "0c 00", false, 12, 0,
     "00 00"},
    {"no trailing separator", "fido\\echo", "FIDO\\ECHO/", "fido/echo", 2, "01 00", false, 1,
     2, "02 00"},
    {"trailing slash kept", "fido/echo/", "FIDO/ECHO/", "fido/echo", 2, "01 00", false, 1, 2,
     "02 00"},
    {"letter case of the line", "Fido\\ECHO\\", "FIDO\\ECHO\\", "fido/echo", 4, "ff ff", false,
     65535, 4, "04 00"},
    {"4-byte marker keeps its tail", "fido\\echo\\", "FIDO\\ECHO\\", "fido/echo", 57,
     "78 00 ab cd", false, 120, 57, "39 00 ab cd"},
    {"1-byte marker", "fido\\echo\\", "FIDO\\ECHO\\", "fido/echo", 3, "07", false, 7, 3,
     "03 00"},
};

TEST(MarkerRun, AdjustsOneDirectory) {
  for (const DirectoryCase& c : kDirectoryCases) {
    SCOPED_TRACE(c.name);
    TempDir cwd;
    const std::string marker_path = c.dir ? cwd / (std::string(c.dir) + "/LASTMSG.PCB") : "";
    if (c.dir) make_messages(cwd / c.dir, c.messages);
    if (c.marker) write_file(marker_path, from_hex(c.marker));
    if (c.marker_read_only) set_read_only(marker_path, true);
    write_file(cwd / "vostrel.cfg", config_text({c.line}));

    RunResult r = run_vostrel({"/LM"}, cwd.path());

    EXPECT_EQ(r.exit_code, 0);
    std::vector<std::string> want = title_rows();
    add_report(want, c.shown, c.old_mark, c.new_mark);
    EXPECT_EQ(dump_lines(r.out), as_dumped(want));
    if (c.marker_after) {
      EXPECT_EQ(hex(read_file(marker_path)), c.marker_after);
    } else {
      const std::string config_entry = cwd / "vostrel.cfg" + " = " + hex(config_text({c.line}));
      EXPECT_EQ(snapshot(cwd.path()), std::set<std::string>{config_entry});
    }
  }
}

// A marker the run may not write ends it with File Error 5 naming the
// marker: exit code 2, the line on standard error, the marker as it was and
// no report of a count that was not stored. The areas before it stay
// adjusted. "As nobody" runs the program as that user on files of root, as
// when a first run by hand as root left them behind.
TEST(MarkerRun, MarkerItMayNotWriteEndsTheRun) {
  struct Case {
    const char* name;
    bool as_nobody;
    const char* marker;  // LASTMSG.PCB of fido/b (hex); nullptr: none
    bool read_only;
  };
  const Case kCases[] = {
      {"read-only marker", false, "78 00", true},
      {"marker of root, as nobody", true, "78 00", false},
      {"directory of root without a marker, as nobody", true, nullptr, false},
  };
  const passwd* nobody = getpwnam("nobody");
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // The cases as nobody come last: the skip leaves out only them.
    if (c.as_nobody && (getuid() != 0 || nobody == nullptr)) {
      GTEST_SKIP() << "the markers of root are tried as the user nobody, which takes a run as root";
    }
    TempDir cwd;
    make_messages(cwd / "fido/a", 2);
    make_messages(cwd / "fido/b", 3);
    const std::string marker = cwd / "fido/b/LASTMSG.PCB";
    if (c.marker) write_file(marker, from_hex(c.marker));
    if (c.read_only) set_read_only(marker, true);
    write_file(cwd / "vostrel.cfg", config_text({"fido/a/", "fido/b/"}));
    // Root's files, readable by all: nobody may look but not write, except
    // in fido/a.
    for (const char* d : {"", "/fido", "/fido/b"}) chmod((cwd.path() + d).c_str(), 0755);
    chmod((cwd / "fido/a").c_str(), 0777);
    const auto before_b = snapshot(cwd / "fido/b");

    const robust::BoundedRun r =
        robust::run_bounded({"/LM"}, cwd.path(), 60, 0, c.as_nobody ? nobody->pw_uid : 0,
                            c.as_nobody ? nobody->pw_gid : 0);

    ASSERT_NE(r.exit_code, 125) << "could not become nobody";
    EXPECT_EQ(r.exit_code, 2);
    std::vector<std::string> want = title_rows();
    add_report(want, "FIDO/A/", 0, 2);
    want.resize(11);
    want.push_back("  fido/b/LASTMSG.PCB");
    want.push_back("");
    want.push_back("  File Error 5 has occured. Aborting...");
    want.push_back("");
    want.push_back("  Exit Errorlevel 2");
    EXPECT_EQ(dump_lines(r.out), want);
    EXPECT_EQ(r.err, "vostrel: File Error 5 (access denied): fido/b/LASTMSG.PCB\n");
    EXPECT_EQ(snapshot(cwd / "fido/b"), before_b) << "nothing written";
    EXPECT_EQ(hex(read_file(cwd / "fido/a/LASTMSG.PCB")), "02 00");
  }
}

// Read-only message files count, hidden ones, directories and other names do
// not; the mask ignores letter case.
TEST(MarkerRun, CountsReadOnlyMessageFilesButNotHiddenOnes) {
  TempDir cwd;
  make_messages(cwd / "fido/echo", 2);
  write_file(cwd / "fido/echo/3.MSG", "msg");
  set_read_only(cwd / "fido/echo/3.MSG", true);
  write_file(cwd / "fido/echo/4.msg", "msg");
  write_file(cwd / "fido/echo/.5.MSG", "msg");
  write_file(cwd / "fido/echo/.MSG", "msg");
  make_dir(cwd / "fido/echo/6.MSG");
  write_file(cwd / "fido/echo/7.TXT", "msg");
  write_file(cwd / "fido/echo/8.MSG.BAK", "msg");
  write_file(cwd / "fido/echo/lastmsg.pcb", from_hex("09 00"));
  write_file(cwd / "vostrel.cfg", config_text({"fido\\echo\\"}));

  RunResult r = run_vostrel({"/LM"}, cwd.path());

  EXPECT_EQ(r.exit_code, 0);
  std::vector<std::string> want = title_rows();
  add_report(want, "FIDO\\ECHO\\", 9, 4);
  EXPECT_EQ(dump_lines(r.out), as_dumped(want));
  // The marker found under another letter case is the one rewritten.
  EXPECT_EQ(hex(read_file(cwd / "fido/echo/lastmsg.pcb")), "04 00");
  EXPECT_FALSE(exists(cwd / "fido/echo/LASTMSG.PCB"));
}

enum class Walked { kNothing, kAskedForConfig, kDefault, kOther };

// Which configuration the run walks. The default one names fido\a\ (2
// messages), the other one fido\b\ (3 messages); both markers hold 9.
struct ChoiceCase {
  const char* name;
  std::vector<std::string> args;
  bool default_present;
  bool other_present;
  bool read_only_configs;
  Walked walked;
};

const ChoiceCase kChoiceCases[] = {
    {"no configuration at all", {"/LM"}, false, false, false, Walked::kAskedForConfig},
    {"default in the current directory", {"/LM"}, true, false, false, Walked::kDefault},
    {"read-only default", {"/LM"}, true, false, true, Walked::kDefault},
    {"/G: names a missing file", {"/G:conf\\other.cfg", "/LM"}, true, false, false,
     Walked::kNothing},
    {"/G: before /LM", {"/G:conf\\other.cfg", "/LM"}, true, true, false, Walked::kOther},
    {"read-only /G: file", {"/G:conf\\other.cfg", "/LM"}, true, true, true, Walked::kOther},
    {"/G: after /LM", {"/LM", "/G:conf\\other.cfg"}, true, true, false, Walked::kDefault},
    {"/G: after /LM, no default", {"/LM", "/G:conf\\other.cfg"}, false, true, false,
     Walked::kAskedForConfig},
    {"/G: of blanks", {"/G:   ", "/LM"}, true, true, false, Walked::kDefault},
};

// Without a configuration the run ends with exit code 2.
std::vector<std::string> choice_screen(Walked walked) {
  std::vector<std::string> rows = title_rows();
  if (walked == Walked::kAskedForConfig) rows.push_back(kAskForConfig);
  if (walked == Walked::kNothing) rows.push_back("conf\\other.cfg is missing! Aborting...");
  if (walked == Walked::kAskedForConfig || walked == Walked::kNothing) {
    rows.insert(rows.end(), {"", "Exit Errorlevel 2"});
  }
  if (walked == Walked::kDefault) add_report(rows, "FIDO\\A\\", 9, 2);
  if (walked == Walked::kOther) add_report(rows, "FIDO\\B\\", 9, 3);
  return as_dumped(rows);
}

TEST(MarkerRun, ChoosesTheConfiguration) {
  for (const ChoiceCase& c : kChoiceCases) {
    SCOPED_TRACE(c.name);
    TempDir cwd;
    make_messages(cwd / "fido/a", 2);
    make_messages(cwd / "fido/b", 3);
    write_file(cwd / "fido/a/LASTMSG.PCB", from_hex("09 00"));
    write_file(cwd / "fido/b/LASTMSG.PCB", from_hex("09 00"));
    make_dir(cwd / "conf");
    const std::string default_cfg = cwd / "vostrel.cfg";
    const std::string other_cfg = cwd / "conf/other.cfg";
    if (c.default_present) write_file(default_cfg, config_text({"fido\\a\\"}));
    if (c.other_present) write_file(other_cfg, config_text({"fido\\b\\"}));
    if (c.read_only_configs && c.default_present) set_read_only(default_cfg, true);
    if (c.read_only_configs && c.other_present) set_read_only(other_cfg, true);
    const std::set<std::string> before = snapshot(cwd.path());

    RunResult r = run_vostrel(c.args, cwd.path());

    const bool walks = c.walked == Walked::kDefault || c.walked == Walked::kOther;
    EXPECT_EQ(r.exit_code, walks ? 0 : 2);
    EXPECT_EQ(dump_lines(r.out), choice_screen(c.walked));
    EXPECT_EQ(hex(read_file(cwd / "fido/a/LASTMSG.PCB")),
              c.walked == Walked::kDefault ? "02 00" : "09 00");
    EXPECT_EQ(hex(read_file(cwd / "fido/b/LASTMSG.PCB")),
              c.walked == Walked::kOther ? "03 00" : "09 00");
    if (c.walked == Walked::kNothing || c.walked == Walked::kAskedForConfig) {
      EXPECT_EQ(snapshot(cwd.path()), before);
    }
  }
}

// Directory lines that hold nothing are passed over without a report.
TEST(MarkerRun, SkipsBlankAndCommentDirectoryLines) {
  TempDir cwd;
  make_messages(cwd / "fido/a", 2);
  make_messages(cwd / "fido/b", 3);
  write_file(cwd / "vostrel.cfg",
             config_text({"fido\\a\\", "", "   ; retired area", "\t", "fido\\b\\ ; net mail"}));

  RunResult r = run_vostrel({"/LM"}, cwd.path());

  EXPECT_EQ(r.exit_code, 0);
  std::vector<std::string> want = title_rows();
  add_report(want, "FIDO\\A\\", 0, 2);
  add_report(want, "FIDO\\B\\", 0, 3);
  EXPECT_EQ(dump_lines(r.out), as_dumped(want));
  EXPECT_EQ(hex(read_file(cwd / "fido/a/LASTMSG.PCB")), "02 00");
  EXPECT_EQ(hex(read_file(cwd / "fido/b/LASTMSG.PCB")), "03 00");
}

// A last group with its title and directory but no message base line is
// adjusted too, with or without a line end after the directory.
TEST(MarkerRun, AdjustsTheDirectoryOfAnIncompleteLastGroup) {
  const std::string head = "2:250/10" + kCrLf + "C:\\BBS\\FIDO.LOG" + kCrLf + "Echo area 1" +
                           kCrLf + "fido\\a\\" + kCrLf + "bases\\area1" + kCrLf +
                           "Echo area 2" + kCrLf + "fido\\b\\";
  for (const std::string& text : {head + kCrLf, head}) {
    SCOPED_TRACE(hex(text.substr(text.size() - 3)));
    TempDir cwd;
    make_messages(cwd / "fido/a", 2);
    make_messages(cwd / "fido/b", 3);
    write_file(cwd / "vostrel.cfg", text);

    RunResult r = run_vostrel({"/LM"}, cwd.path());

    EXPECT_EQ(r.exit_code, 0);
    std::vector<std::string> want = title_rows();
    add_report(want, "FIDO\\A\\", 0, 2);
    add_report(want, "FIDO\\B\\", 0, 3);
    EXPECT_EQ(dump_lines(r.out), as_dumped(want));
    EXPECT_EQ(hex(read_file(cwd / "fido/b/LASTMSG.PCB")), "03 00");
  }
}

// Nine areas take 36 rows below the titles. The directories hold 1 to 9
// files and a marker of 100. The rows the report should show are added to
// want.
void nine_areas(const TempDir& cwd, std::vector<std::string>& want) {
  std::vector<std::string> lines;
  for (int i = 1; i <= 9; ++i) {
    const std::string n = std::to_string(i);
    make_messages(cwd / ("fido/area" + n), i);
    write_file(cwd / ("fido/area" + n + "/LASTMSG.PCB"), from_hex("64 00"));
    lines.push_back("fido\\area" + n + "\\");
    add_report(want, "FIDO\\AREA" + n + "\\", 100, i);
  }
  write_file(cwd / "vostrel.cfg", config_text(lines));
}

// The screen scrolls and the dump keeps every row.
TEST(MarkerRun, ReportScrollsPastTheLastRow) {
  TempDir cwd;
  std::vector<std::string> want = title_rows();
  nine_areas(cwd, want);

  RunResult r = run_vostrel({"/LM"}, cwd.path());

  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(dump_lines(r.out), as_dumped(want));
  for (int i = 1; i <= 9; ++i) {
    const std::string marker = cwd / ("fido/area" + std::to_string(i) + "/LASTMSG.PCB");
    EXPECT_EQ(read_file(marker), std::string(1, static_cast<char>(i)) + std::string(1, '\0'));
  }
}

// The rows an 80 x 25 terminal shows after the bytes: cursor moves (ESC [ r ;
// c H), clearing (ESC [ 2J), the scroll region (ESC [ 1;25 r, reset by ESC [
// r, both homing the cursor), CR, LF (scrolling at the bottom row), and one
// cell for each character (UTF-8); bells are ignored.
std::vector<std::string> terminal_rows(const std::string& out) {
  std::vector<std::string> rows(25, std::string(80, ' '));
  size_t row = 0, column = 0;
  for (size_t i = 0; i < out.size(); ++i) {
    const auto c = static_cast<unsigned char>(out[i]);
    if (c == 0x1b && i + 1 < out.size() && out[i + 1] == '[') {
      size_t j = i + 2;
      std::vector<int> numbers{0};
      for (; j < out.size() && (std::isdigit(static_cast<unsigned char>(out[j])) || out[j] == ';'); ++j) {
        if (out[j] == ';') numbers.push_back(0);
        else numbers.back() = numbers.back() * 10 + (out[j] - '0');
      }
      if (j >= out.size()) break;
      if (out[j] == 'H') {
        row = numbers[0] > 0 ? static_cast<size_t>(numbers[0] - 1) : 0;
        column = numbers.size() > 1 && numbers[1] > 0 ? static_cast<size_t>(numbers[1] - 1) : 0;
      } else if (out[j] == 'J') {
        rows.assign(25, std::string(80, ' '));
      } else if (out[j] == 'r') {
        row = column = 0;
      }
      i = j;
    } else if (c == '\r') {
      column = 0;
    } else if (c == '\n') {
      if (row == 24) {
        rows.erase(rows.begin());
        rows.push_back(std::string(80, ' '));
      } else {
        ++row;
      }
    } else if (c >= 32 && c != 127) {
      while (i + 1 < out.size() && (static_cast<unsigned char>(out[i + 1]) & 0xC0) == 0x80) ++i;
      if (column < 80) rows[row][column] = c < 0x80 ? static_cast<char>(c) : '?';
      ++column;
    }
  }
  for (std::string& r : rows) r.erase(r.find_last_not_of(' ') + 1);
  return rows;
}

// On a terminal the report scrolls as it is drawn: the terminal ends up
// showing the last rows of the report, the titles scrolled away.
TEST(MarkerRun, ReportScrollsOnALiveTerminal) {
  TempDir cwd;
  std::vector<std::string> want = title_rows();
  nine_areas(cwd, want);
  RunOptions on_terminal;
  on_terminal.terminal = true;

  RunResult r = run_vostrel({"/LM"}, cwd.path(), on_terminal);

  EXPECT_EQ(r.exit_code, 0);
  std::vector<std::string> shown = terminal_rows(r.out);
  while (!shown.empty() && shown.back().empty()) shown.pop_back();
  const std::vector<std::string> report = as_dumped(want);
  ASSERT_LE(shown.size(), report.size());
  EXPECT_EQ(shown, std::vector<std::string>(report.end() - static_cast<long>(shown.size()), report.end()));
  EXPECT_GT(shown.size(), 20u);
  EXPECT_EQ(shown.back(), "New High Message  = 9");
  EXPECT_EQ(read_file(cwd / "fido/area9/LASTMSG.PCB"), from_hex("09 00"));
}

}  // namespace
}  // namespace vostrel::testing
