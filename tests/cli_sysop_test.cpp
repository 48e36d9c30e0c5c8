// The command line as a Linux sysop uses it: --help and --version, the line
// on standard error when a run fails, and /LM:path for one directory. Run
// through the built program; standard output and standard error apart.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run/run_state.h"
#include "tests/support/test_support.h"

namespace vostrel::testing {
namespace {

std::string joined(const std::vector<std::string>& args) {
  std::string out;
  for (const auto& a : args) out += (out.empty() ? "" : " ") + a;
  return out;
}

const char kInvalidTail[] = "]; vostrel --help shows the switches\n";

// The usage screen as the program shows it without arguments.
std::string usage_screen() {
  TempDir dir;
  return run_vostrel({}, dir.path()).out;
}

TEST(CliOptions, HelpAndVersion) {
  const std::string usage = usage_screen();
  ASSERT_NE(usage.find("Usage: Vostrel /g:pathname"), std::string::npos) << usage;
  struct Case {
    std::vector<std::string> args;
    int exit_code;
    std::string out;  // "" : the invalid-parameter screen
    std::string err;
  };
  const Case kCases[] = {
      {{"--help"}, 0, usage, ""},
      {{"-h"}, 0, usage, ""},
      {{"--version"}, 0, "vostrel 1.03\n", ""},
      {{"-V"}, 0, "vostrel 1.03\n", ""},
      // Only the exact forms, and only alone.
      {{"-v"}, 2, "", "vostrel: invalid command line parameter [-v"},
      {{"--HELP"}, 2, "", "vostrel: invalid command line parameter [--HELP"},
      {{"-help"}, 2, "", "vostrel: invalid command line parameter [-help"},
      {{"--help", "/I"}, 2, "", "vostrel: invalid command line parameter [--help"},
      {{"/G:vostrel.cfg", "--version"}, 2, "", "vostrel: invalid command line parameter [--version"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(joined(c.args));
    TempDir dir;
    RunResult r = run_vostrel(c.args, dir.path());
    EXPECT_EQ(r.exit_code, c.exit_code);
    if (c.out.empty()) {
      EXPECT_NE(r.out.find("Invalid command line parameter:"), std::string::npos) << r.out;
      EXPECT_EQ(r.err, c.err + kInvalidTail);
    } else {
      EXPECT_EQ(r.out, c.out);
      EXPECT_EQ(r.err, c.err);
    }
  }
  // On a terminal the version is the one line too, no screen drawn.
  TempDir dir;
  RunOptions on_terminal;
  on_terminal.terminal = true;
  RunResult r = run_vostrel({"--version"}, dir.path(), on_terminal);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, "vostrel 1.03\r\n");
}

// Every run that ends with 2 says why on standard error, one line; the others
// write nothing there.
TEST(CliOptions, StandardErrorLine) {
  struct Case {
    std::vector<std::string> args;
    int exit_code;
    std::string err;
  };
  const std::string bad = "vostrel: invalid command line parameter [";
  const Case kCases[] = {
      {{"/X"}, 2, bad + "/X" + kInvalidTail},
      {{"/I"}, 2, bad + "/I" + kInvalidTail},
      {{""}, 2, bad + kInvalidTail},
      {{"/G:vostrel.cfg", "/I", "/Kludge"}, 2, bad + "/Kludge" + kInvalidTail},
      {{"/LM:"}, 2, bad + "/LM:" + kInvalidTail},
      // Bytes a terminal would act on are written as \xNN; UTF-8 stays.
      {{"\x1b]0;owned\x07"}, 2, bad + "\\x1b]0;owned\\x07" + kInvalidTail},
      {{"/G:\x9b" "2J.cfg", "/E"}, 2, "vostrel: configuration file missing: \\x9b2J.cfg\n"},
      {{"/G:Z\u00fcrich.cfg", "/E"}, 2, "vostrel: configuration file missing: Z\u00fcrich.cfg\n"},
      {{"/G:NOSUCH.CFG", "/I"}, 2, "vostrel: configuration file missing: NOSUCH.CFG\n"},
      {{"/I", "/K"}, 2, "vostrel: no configuration file: name it with /G:file\n"},
      {{"/G:   ", "/E"}, 2, "vostrel: no configuration file: name it with /G:file\n"},
      {{"/G:export.cfg", "/E"}, 2, "vostrel: File Error 2 (file not found): bases\\a.NDX\n"},
      {{"/G:import.cfg", "/I"}, 2, "vostrel: File Error 2 (file not found): bases\\a\n"},
      {{}, 0, ""},
      {{"/G:empty.cfg", "/K"}, 0, ""},
      {{"/G:empty.cfg", "/I"}, 0, ""},
      {{"/LM"}, 2, "vostrel: no configuration file: name it with /G:file\n"},
      {{"/G:NOSUCH.CFG", "/LM"}, 2, "vostrel: configuration file missing: NOSUCH.CFG\n"},
      {{"/G:empty.cfg", "/LM"}, 0, ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(joined(c.args));
    TempDir dir;
    write_file(dir / "empty.cfg", "2:250/8\r\nLOG.TXT\r\n");
    // An area whose index and base are missing; its directory holds two
    // new message files for the import.
    const std::string area = "2:250/8\r\nLOG.TXT\r\nArea a\r\nfido\\a\\\r\nbases\\a\r\n";
    write_file(dir / "export.cfg", area);
    write_file(dir / "import.cfg", area);
    make_dir(dir / "fido/a");
    make_dir(dir / "bases");
    write_file(dir / "fido/a/1.MSG", std::string(190, '\0') + "Hi\r" + std::string(1, '\0'));
    write_file(dir / "fido/a/2.MSG", std::string(190, '\0') + "Hi\r" + std::string(1, '\0'));
    write_file(dir / "fido/a/LASTMSG.PCB", from_hex("00 00"));
    RunResult r = run_vostrel(c.args, dir.path());
    EXPECT_EQ(r.exit_code, c.exit_code);
    EXPECT_EQ(r.err, c.err);
  }
  // The line comes after the screen.
  TempDir dir;
  RunOptions merged;
  merged.errors_in_out = true;
  RunResult r = run_vostrel({"/G:NOSUCH.CFG", "/I"}, dir.path(), merged);
  const std::string tail = "  Exit Errorlevel 2\nvostrel: configuration file missing: NOSUCH.CFG\n";
  ASSERT_GE(r.out.size(), tail.size());
  EXPECT_EQ(r.out.substr(r.out.size() - tail.size()), tail);
}

// /LM:path adjusts the one directory as the /LM run adjusts each configured
// one, without reading any configuration.
TEST(CliOptions, MarkerOfOneDirectory) {
  reset_run_state();
  const RunState& rs = run_state();
  const std::vector<std::string> titles = {"", rs.TITLE1, rs.TITLE2, rs.TITLE3, ""};
  struct Case {
    std::vector<std::string> args;
    const char* shown;   // the report's path
    const char* marker_a;  // fido/a/LASTMSG.PCB afterwards (hex)
    const char* marker_b;
  };
  const Case kCases[] = {
      {{"/LM:fido/a/"}, "FIDO/A/", "03 00 ff", "09 00"},
      {{"/LM:fido/a"}, "FIDO/A/", "03 00 ff", "09 00"},
      {{"/lm:fido\\a\\"}, "FIDO\\A\\", "03 00 ff", "09 00"},
      {{"/Lm:fido/a/LASTMSG.PCB"}, "FIDO/A/", "03 00 ff", "09 00"},
      {{"/LM:fido/a/lastmsg.pcb"}, "FIDO/A/", "03 00 ff", "09 00"},
      {{"/LM:  fido/b/  "}, "FIDO/B/", "07 00 ff", "01 00"},
      // The configuration names a, and is not read; later arguments neither.
      {{"/G:vostrel.cfg", "/LM:fido/b/"}, "FIDO/B/", "07 00 ff", "01 00"},
      {{"/LM:fido/b/", "/bogus"}, "FIDO/B/", "07 00 ff", "01 00"},
  };
  auto make_board = [](const TempDir& dir) {
    write_file(dir / "vostrel.cfg", "2:250/8\r\nLOG.TXT\r\nArea a\r\nfido\\a\\\r\nbases\\a\r\n");
    make_dir(dir / "fido/a");
    make_dir(dir / "fido/b");
    for (const char* name : {"1.MSG", "2.msg", "7.MSG"}) write_file(dir / "fido/a/" + name, "x");
    write_file(dir / "fido/b/3.MSG", "x");
    write_file(dir / "fido/a/LASTMSG.PCB", from_hex("07 00 ff"));
    write_file(dir / "fido/b/LASTMSG.PCB", from_hex("09 00"));
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(joined(c.args));
    TempDir dir;
    make_board(dir);
    RunResult r = run_vostrel(c.args, dir.path());
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.err, "");
    const bool a = std::string(c.shown).find('A') != std::string::npos;
    std::vector<std::string> want = titles;
    want.push_back(std::string("FidoNet Area Path = ") + c.shown);
    want.push_back(a ? "Old High Message  = 7" : "Old High Message  = 9");
    want.push_back(a ? "New High Message  = 3" : "New High Message  = 1");
    EXPECT_EQ(dump_lines(r.out), want);
    EXPECT_EQ(hex(read_file(dir / "fido/a/LASTMSG.PCB")), c.marker_a);
    EXPECT_EQ(hex(read_file(dir / "fido/b/LASTMSG.PCB")), c.marker_b);
  }
  // A directory that is not there ends the run as in the /LM run, naming it.
  TempDir dir;
  make_board(dir);
  RunResult r = run_vostrel({"/LM:fido/nosuch/"}, dir.path());
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(r.err, "vostrel: File Error 3 (path not found): fido/nosuch/\n");
  EXPECT_FALSE(exists(dir / "fido/nosuch"));
  EXPECT_EQ(hex(read_file(dir / "fido/a/LASTMSG.PCB")), "07 00 ff");
}

}  // namespace
}  // namespace vostrel::testing
