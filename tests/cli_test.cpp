// The screens and exit codes of the command line, run through the built
// program in temporary directories.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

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
      "",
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
      {{"/G:vostrel.cfg"}, "/G:vostrel.cfg"},
      {{"/X"}, "/X"},
      {{"/G:vostrel.cfg", "/I", "/Kludge", "/E"}, "/Kludge"},
      {{"/i", "extra"}, "extra"},
      {{"/LM:C:\\X\\"}, "/LM:C:\\X\\"},
      {{"/lm:c:\\fido\\area1\\"}, "/lm:c:\\fido\\area1\\"},
      {{"/LMX"}, "/LMX"},
      {{"/G:vostrel.cfg", "/LM:"}, "/LM:"},
      {{"/G"}, "/G"},
      {{""}, ""},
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
      {{"/g:VOSTREL.CFG", "/o", "/s", "/t", "/k"}},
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
// abort before the banner.
TEST(Cli, UnreadableConfigurationEndsWithFileError) {
  if (geteuid() == 0) GTEST_SKIP() << "every file is readable to root";
  TempDir dir;
  write_head_only_config(dir / "vostrel.cfg");
  std::filesystem::permissions(dir / "vostrel.cfg", std::filesystem::perms::none);
  RunResult r = run_vostrel({"/G:vostrel.cfg", "/I"}, dir.path());
  EXPECT_EQ(r.exit_code, 2);
  Lines want(13, "");
  want.insert(want.end(), {"  File Error 5 has occured. Aborting...", "", "  Exit Errorlevel 2"});
  EXPECT_EQ(dump_lines(r.out), want);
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

// The marker run ends with exit code 0 and writes no exit line; arguments
// after /LM are never looked at.
TEST(Cli, MarkerRunForms) {
  const std::vector<std::vector<std::string>> kCases = {
      {"/LM"},
      {"/lm"},
      {"/Lm "},
      {"/LM", "C:\\FIDO\\AREA1\\"},
      {"/LM", "/G:nosuch.cfg"},
      {"/G:nosuch.cfg", "/LM"},
      {"/K", "/LM", "/bogus"},
  };
  for (const auto& args : kCases) {
    SCOPED_TRACE(joined(args));
    TempDir dir;
    RunResult r = run_vostrel(args, dir.path());
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out.find("rrorlevel"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("Invalid"), std::string::npos) << r.out;
  }
}

}  // namespace
}  // namespace vostrel::testing
