// The screens and exit codes of the command line, run through the built
// program in temporary directories.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "host/files.h"
#include "host/screen.h"
#include "host/testing/faulty_files.h"
#include "tests/support/stored_files.h"
#include "tests/support/test_support.h"

namespace vostrel::testing {
namespace {

using Lines = std::vector<std::string>;

const char kTitle1[] = "  Vostrel 1.03";
const char kTitle2[] = "  Copyright (c) 2026 The vostrel developers. Free software.";
const char kTitle3[] = "  Written by the vostrel developers for sysops of echo-mail boards.";

std::string joined(const std::vector<std::string>& args) {
  std::string out;
  for (const auto& a : args) out += (out.empty() ? "" : " ") + a;
  return out;
}

// Row n of a dump, "" past its end.
std::string row(const Lines& lines, size_t n) { return n < lines.size() ? lines[n] : ""; }

// A two-line configuration: no areas, so the runs have nothing to do.
void write_head_only_config(const std::string& path) { write_file(path, "2:250/8\r\nLOG.TXT\r\n"); }

TEST(Cli, NoArgumentsShowUsage) {
  TempDir dir;
  RunResult r = run_vostrel({}, dir.path());
  EXPECT_EQ(r.exit_code, 0);
  const Lines want = {
      "",
      "",
      kTitle1,
      kTitle2,
      kTitle3,
      "",
      "  Usage: Vostrel /g:pathname /i or /e",
      "",
      "         /g:pathname  = full path + file name for vostrel.cfg",
      "         /i           = import to PCBoard",
      "         /e           = export from PCBoard",
      "         /k           = Kludge ON (displays msg EID numbers)",
      "         /o           = Origin ON (displays msg Origin Lines)",
      "         /s           = Seen-By Line ON (displays msg Seen-By Lines)",
      "         /t           = Tear Line ON (displays msg Tear Lines)",
      "         /8           = 8-Bit ON (keeps national letters, as code page 437)",
      "         --check      = check only: reads every area, writes nothing (or -n)",
      "         Vostrel /lm:pathname",
      "",
      "         /lm:pathname = full path + file name of lastmsg.pcb to adjust (option)",
      "                        use this option after renumbering FidoNet msg areas",
      "",
      "  Exit Errorlevel 0",
  };
  EXPECT_EQ(dump_lines(r.out), want);
}

// The invalid-parameter screen names the first argument no switch takes.
TEST(Cli, RejectedArgumentShowsInvalidParameterScreen) {
  struct Case {
    std::vector<std::string> args;
    const char* named;
  };
  const Case kCases[] = {
      {{"/I"}, "/I"},
      {{"/E"}, "/E"},
      {{"/k"}, "/k"},
      {{"/8"}, "/8"},
      {{"/G:vostrel.cfg"}, "/G:vostrel.cfg"},
      {{"/X"}, "/X"},
      {{"/G:vostrel.cfg", "/I", "/Kludge", "/E"}, "/Kludge"},
      {{"/G:vostrel.cfg", "/I", "/88"}, "/88"},
      {{"/i", "extra"}, "extra"},
      {{"/LMX"}, "/LMX"},
      {{"/G:vostrel.cfg", "/LM:"}, "/LM:"},
      {{"/LM:   "}, "/LM:   "},
      {{"/G"}, "/G"},
      {{""}, ""},
      // The scan stops at the rejected argument: a /LM or a mode after it is
      // never looked at.
      {{"/bogus", "/LM"}, "/bogus"},
      {{"/X", "/G:vostrel.cfg", "/I"}, "/X"},
      {{"/G:vostrel.cfg", "/lm:", "/LM"}, "/lm:"},
      {{"/K", "/I/E", "/E"}, "/I/E"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(joined(c.args));
    TempDir dir;
    write_head_only_config(dir / "vostrel.cfg");
    RunResult r = run_vostrel(c.args, dir.path());
    EXPECT_EQ(r.exit_code, 2);
    const Lines want = {"",
                        "",
                        kTitle1,
                        kTitle2,
                        kTitle3,
                        "",
                        std::string("  Invalid command line parameter:   [") + c.named + "]",
                        "",
                        "  Exit errorlevel: 2"};
    EXPECT_EQ(dump_lines(r.out), want);
  }
}

TEST(Cli, MissingConfigurationScreen) {
  struct Case {
    std::vector<std::string> args;
    const char* row6;
  };
  const Case kCases[] = {
      {{"/G:NOSUCH.CFG", "/I"}, "  NOSUCH.CFG is missing! Aborting..."},
      {{"/g:Sub\\Fido.Cfg", "/e"}, "  Sub\\Fido.Cfg is missing! Aborting..."},
      {{"/I", "/K"}, "   is missing! Aborting..."},
      {{"/K", "/O"}, "   is missing! Aborting..."},
      {{"/G:", "/E"}, "   is missing! Aborting..."},
      {{"/G:adir", "/E"}, "  adir is missing! Aborting..."},
      {{"/G:LOG.TXT/x.cfg", "/E"}, "  LOG.TXT/x.cfg is missing! Aborting..."},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(joined(c.args));
    TempDir dir;
    make_dir(dir / "adir");
    write_file(dir / "LOG.TXT", "");
    RunResult r = run_vostrel(c.args, dir.path());
    EXPECT_EQ(r.exit_code, 2);
    const Lines want = {"", "", kTitle1, kTitle2, kTitle3, "", c.row6, "", "  Exit Errorlevel 2"};
    EXPECT_EQ(dump_lines(r.out), want);
  }
}

TEST(Cli, NoModeShowsInvalidParametersWithExitZero) {
  struct Case {
    std::vector<std::string> args;
  };
  const Case kCases[] = {
      {{"/G:vostrel.cfg", "/K"}},
      {{"/g:VOSTREL.CFG", "/o", "/s", "/t", "/k", "/8"}},
      {{"/G:sub\\vostrel.cfg", "/G:vostrel.cfg"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(joined(c.args));
    TempDir dir;
    write_head_only_config(dir / "vostrel.cfg");
    RunResult r = run_vostrel(c.args, dir.path());
    EXPECT_EQ(r.exit_code, 0);
    const Lines want = {"",  kTitle1, kTitle2, kTitle3, "", "  Invalid command line parameters!",
                        "", "",      "  Exit Errorlevel 0"};
    EXPECT_EQ(dump_lines(r.out), want);
  }
}

// A configuration the sysop may read but not write is enough for a run.
TEST(Cli, ReadOnlyConfigurationIsAccepted) {
  TempDir dir;
  write_head_only_config(dir / "vostrel.cfg");
  set_read_only(dir / "vostrel.cfg", true);
  RunResult r = run_vostrel({"/G:vostrel.cfg", "/K"}, dir.path());
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(row(dump_lines(r.out), 5), "  Invalid command line parameters!");
}

// A configuration that exists but cannot be opened ends in the file-error
// abort, exit code 2: before the banner in the import and export runs, after
// the titles in the marker run, with no file touched. The open is made to fail
// in-process, so this holds also where every file is readable (as for root).
TEST(Cli, UnreadableConfigurationEndsWithFileError) {
  const Lines kAbort = {"  File Error 5 has occured. Aborting...", "", "  Exit Errorlevel 2"};
  Lines run_abort(13, "");
  run_abort.insert(run_abort.end(), kAbort.begin(), kAbort.end());
  Lines marker_abort = {"", "Vostrel 1.03", kTitle2 + 2, kTitle3 + 2};
  marker_abort.resize(13, "");
  marker_abort.insert(marker_abort.end(), kAbort.begin(), kAbort.end());
  struct Case {
    std::vector<std::string> args;
    const Lines& want;
  };
  const Case kCases[] = {
      {{"/G:vostrel.cfg", "/I"}, run_abort},
      {{"/g:VOSTREL.CFG", "/e"}, run_abort},
      {{"/LM"}, marker_abort},
      {{"/G:vostrel.cfg", "/lm"}, marker_abort},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(joined(c.args));
    TempDir dir;
    write_file(dir / "vostrel.cfg", "2:250/8\r\nLOG.TXT\r\nArea\r\nfido\\\r\nbase\r\n");
    make_dir(dir / "fido");
    write_file(dir / "fido/LASTMSG.PCB", from_hex("07 00"));
    write_file(dir / "fido/1.MSG", "x");
    host::FaultyFiles faulty(host::posix_files());
    faulty.fail_call(1, EACCES, host::Call::kOpen);
    host::UseFiles use(faulty);
    EXPECT_EQ(run_in_process(c.args, dir.path()), 2);
    EXPECT_TRUE(faulty.fired());
    EXPECT_EQ(dump_lines(host::screen().dump()), c.want);
    EXPECT_EQ(faulty.calls(host::Call::kCreate) + faulty.calls(host::Call::kWrite), 0);
    EXPECT_EQ(hex(read_file(dir / "fido/LASTMSG.PCB").substr(0, 2)), "07 00");
  }
  // Where the mode bits are enforced, the built program meets the same.
  if (geteuid() != 0) {
    TempDir dir;
    write_head_only_config(dir / "vostrel.cfg");
    std::filesystem::permissions(dir / "vostrel.cfg", std::filesystem::perms::none);
    RunResult r = run_vostrel({"/G:vostrel.cfg", "/I"}, dir.path());
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(dump_lines(r.out), run_abort);
  }
}

// Bytes of a file name that would be controls on a terminal are cells like
// any other: the dump shows their code page 437 glyphs.
TEST(Cli, FileNameBytesShowAsGlyphs) {
  TempDir dir;
  RunResult r = run_vostrel({"/G:\x1b[2J\x07\x9b" "31m.cfg", "/I"}, dir.path());
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(row(dump_lines(r.out), 6),
            "  \u2190[2J\u2022\u00a231m.cfg is missing! Aborting...");
  r = run_vostrel({"\x1b]0;owned\x07"}, dir.path());
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(row(dump_lines(r.out), 6),
            "  Invalid command line parameter:   [\u2190]0;owned\u2022]");
}

// Every ESC the terminal receives starts a cursor move, a clear or the scroll
// region ("ESC [ digits ; digits H", "J", "r"); no other byte below 32 but
// CR, LF and the bell, no DEL, and everything else valid UTF-8.
bool only_screen_sequences(const std::string& out) {
  for (size_t i = 0; i < out.size(); ++i) {
    const auto c = static_cast<unsigned char>(out[i]);
    if (c == 0x1b) {
      size_t j = i + 1;
      if (j >= out.size() || out[j] != '[') return false;
      ++j;
      while (j < out.size() && (std::isdigit(static_cast<unsigned char>(out[j])) || out[j] == ';')) {
        ++j;
      }
      if (j >= out.size() || std::string("HJr").find(out[j]) == std::string::npos) return false;
      i = j;
    } else if (c < 32) {
      if (c != '\r' && c != '\n' && c != '\a') return false;
    } else if (c == 127) {
      return false;
    } else if (c >= 0x80) {
      // A UTF-8 lead byte and its continuation bytes; a lone 0x80-0xBF byte
      // would be a raw C1 control to many terminals.
      size_t more = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC2 ? 1 : 0;
      if (more == 0 || i + more >= out.size()) return false;
      for (size_t k = 1; k <= more; ++k) {
        const auto d = static_cast<unsigned char>(out[i + k]);
        if ((d & 0xC0) != 0x80) return false;
      }
      i += more;
    }
  }
  return true;
}

// On a terminal the screen is drawn live: only the screen's own sequences
// reach it, the bell only for the marker run's missing configuration, and the
// terminal's cursor ends where the screen's cursor stands.
TEST(Cli, TerminalGetsOnlyTheScreensOwnSequences) {
  struct Case {
    std::vector<std::string> args;
    int exit_code;
    const char* shown;   // a piece of the screen without blanks
    long bells;
    const char* cursor;  // the last sequence: the final cursor position
  };
  const Case kCases[] = {
      {{}, 0, "/g:pathname", 0, "\x1b[25;1H"},
      {{"/G:\x1b]0;owned\x07\x9b" "2J.cfg", "/I"}, 2, "\u2190]0;owned\u2022\u00a22J.cfg", 0,
       "\x1b[11;1H"},
      {{"\x1b[2J\x0d\x0a"}, 2, "[\u2190[2J\u266a\u25d9]", 0, "\x1b[11;1H"},
      {{"/LM"}, 2, "/G:", 2, "\x1b[7;1H"},
      {{"/G:vostrel.cfg", "/K"}, 0, "parameters!", 0, "\x1b[11;1H"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(hex(joined(c.args)));
    TempDir dir;
    if (c.args.size() == 2 && c.args[1] == "/K") write_head_only_config(dir / "vostrel.cfg");
    RunOptions on_terminal;
    on_terminal.terminal = true;
    RunResult r = run_vostrel(c.args, dir.path(), on_terminal);
    EXPECT_EQ(r.exit_code, c.exit_code);
    EXPECT_TRUE(only_screen_sequences(r.out)) << hex(r.out);
    EXPECT_NE(r.out.find(c.shown), std::string::npos) << r.out;
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\a'), c.bells);
    const std::string tail = std::string("\x1b[r") + c.cursor;
    ASSERT_GE(r.out.size(), tail.size());
    EXPECT_EQ(r.out.substr(r.out.size() - tail.size()), tail);
  }
}

// The mode line and the exit line of a run over a configuration without
// areas.
TEST(Cli, ModeDispatch) {
  struct Case {
    std::vector<std::string> args;
    const char* mode;
  };
  const Case kCases[] = {
      {{"/G:vostrel.cfg", "/E"}, "  Mode: EXPORT"},
      {{"/g:vostrel.cfg", "/e"}, "  Mode: EXPORT"},
      {{"/G:vostrel.cfg", "/I"}, "  Mode: IMPORT"},
      {{"/i", "/G:vostrel.cfg", "/K"}, "  Mode: IMPORT"},
      {{"/G:vostrel.cfg", "/I", "/E"}, "  Mode: EXPORT"},
      {{"/G:vostrel.cfg", "/E", "/I"}, "  Mode: IMPORT"},
      {{"/G:Sub\\Vostrel.Cfg", "/E"}, "  Mode: EXPORT"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(joined(c.args));
    TempDir dir;
    write_head_only_config(dir / "vostrel.cfg");
    make_dir(dir / "Sub");
    write_head_only_config(dir / "Sub/Vostrel.Cfg");
    RunResult r = run_vostrel(c.args, dir.path());
    EXPECT_EQ(r.exit_code, 0);
    const Lines lines = dump_lines(r.out);
    EXPECT_EQ(row(lines, 0), "");
    EXPECT_EQ(row(lines, 1), kTitle1);
    EXPECT_EQ(row(lines, 2), kTitle2);
    EXPECT_EQ(row(lines, 3), kTitle3);
    EXPECT_EQ(row(lines, 5), c.mode);
    EXPECT_EQ(row(lines, 13), "  Exit Errorlevel 0");
    EXPECT_EQ(lines.size(), 14u);
  }
}

// The marker run over a configuration ends with exit code 0 and writes no
// exit line; arguments after /LM are never looked at.
TEST(Cli, MarkerRunForms) {
  const std::vector<std::vector<std::string>> kCases = {
      {"/LM"},
      {"/lm"},
      {"/Lm "},
      {"/LM", "C:\\FIDO\\AREA1\\"},
      {"/LM", "/G:nosuch.cfg"},
      {"/K", "/LM", "/bogus"},
  };
  for (const auto& args : kCases) {
    SCOPED_TRACE(joined(args));
    TempDir dir;
    write_head_only_config(dir / "vostrel.cfg");
    RunResult r = run_vostrel(args, dir.path());
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out.find("rrorlevel"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("Invalid"), std::string::npos) << r.out;
  }
}

// A stored message without body blocks, echo flag "E".
std::string flagged_message(double number) {
  PcbMessage m;
  m.subject = "Hello";
  return pcb_header_block(m, number);
}

// One configured area: FidoNet directory fido/<name>/, base bases/<name>.
struct AreaFiles {
  std::string name;
  int messages;            // 1.MSG to messages.MSG
  bool index = true;       // bases/<name>.NDX of 1024 empty entries
  int fifo = 0;            // the number of a message file that is a FIFO
  bool flagged = false;    // the base holds one message flagged for export
};

std::string make_areas(const TempDir& dir, const std::vector<AreaFiles>& areas) {
  std::string config = "2:250/8\r\nLOG.TXT\r\n";
  make_dir(dir / "bases");
  for (const AreaFiles& a : areas) {
    config += "Area " + a.name + "\r\nfido\\" + a.name + "\\\r\nbases\\" + a.name + "\r\n";
    make_dir(dir / ("fido/" + a.name));
    for (int i = 1; i <= a.messages; ++i) {
      const std::string path = dir / ("fido/" + a.name + "/" + std::to_string(i) + ".MSG");
      if (i == a.fifo) {
        EXPECT_EQ(::mkfifo(path.c_str(), 0644), 0) << path;
        continue;
      }
      write_file(path, fido_message("Ann Author", "All", "Hello", "05 Jan 91  12:34:00", "Hi there\r"));
    }
    const std::string base = dir / ("bases/" + a.name);
    if (a.flagged) {
      write_file(base, base_numbers(1, 1, 1) + std::string(116, ' ') + flagged_message(1));
      if (a.index) write_file(base + ".NDX", mbf(2));
    } else {
      write_file(base, base_numbers(0, 0, 0) + std::string(116, ' '));
      if (a.index) write_file(base + ".NDX", std::string(4096, '\0'));
    }
  }
  return config;
}

// The exit code of each kind of run, as the last screen line shows it.
TEST(Cli, ExitCodeOfEachRun) {
  struct Case {
    const char* name;
    const char* mode;
    std::vector<AreaFiles> areas;
    int exit_code;
    std::vector<std::pair<size_t, std::string>> rows;
  };
  const Case kCases[] = {
      {"import, nothing new", "/I", {{"a", 1}}, 0, {{13, "  Exit Errorlevel 0"}}},
      {"import moves messages", "/I", {{"a", 2}}, 1, {{13, "  Exit Errorlevel 1"}}},
      {"index missing, later area imports", "/I", {{"a", 2, false}, {"b", 3}}, 3,
       {{11, "  BASES\\A.NDX is missing. Run PCBPACK!"}, {13, "  Exit Errorlevel 3"}}},
      // The second message file is a FIFO, which no run opens.
      {"import writes, then a file error", "/I", {{"a", 4, true, 2}}, 2,
       {{13, "  File Error 5 has occured. Aborting..."}, {15, "  Exit Errorlevel 2"}}},
      {"export, nothing flagged", "/E", {{"a", 0}}, 0,
       {{7, "  No messages to EXPORT"}, {13, "  Exit Errorlevel 0"}}},
      {"export writes a message", "/E", {{"a", 0, true, 0, true}}, 1,
       {{13, "  Exit Errorlevel 1"}}},
      {"export, index missing", "/E", {{"a", 0, false, 0, true}}, 2,
       {{11, "  bases\\a.NDX"}, {13, "  File Error 2 has occured. Aborting..."},
        {15, "  Exit Errorlevel 2"}}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    write_file(dir / "vostrel.cfg", make_areas(dir, c.areas));
    RunResult r = run_vostrel({"/G:vostrel.cfg", c.mode}, dir.path());
    EXPECT_EQ(r.exit_code, c.exit_code);
    const Lines lines = dump_lines(r.out);
    EXPECT_EQ(row(lines, 1), kTitle1);
    EXPECT_EQ(row(lines, 5), std::string(c.mode) == "/I" ? "  Mode: IMPORT" : "  Mode: EXPORT");
    for (const auto& [n, text] : c.rows) EXPECT_EQ(row(lines, n), text) << "row " << n;
    EXPECT_EQ(lines.size(), c.rows.back().first + 1) << r.out;
    if (c.exit_code == 2 && std::string(c.mode) == "/I") {
      // The message before the failure stays appended; the marker names it.
      EXPECT_GT(read_file(dir / "bases/a").size(), 128u);
      EXPECT_EQ(hex(read_file(dir / "fido/a/LASTMSG.PCB").substr(0, 2)), "01 00");
    }
  }
}

}  // namespace
}  // namespace vostrel::testing
