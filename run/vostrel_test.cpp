/*
 * Runs the whole program inside the test process with given arguments and a temporary directory,
 * then looks at the exit code and at what is left in the run state. VOSTREL resets that state at
 * its start and not at its end, so the values of the finished run can still be read. How far a run
 * gets depends on the files present and on the switches.
 */
#include "run/vostrel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run/run_state.h"
#include "tests/support/test_support.h"

namespace vostrel {
namespace {

using testing::run_in_process;
using testing::TempDir;
using testing::write_file;

// The argument scan's effect on the run state, seen on the missing
// configuration path, which ends the run right after the scan.
TEST(ArgumentScan, SwitchesSetTheRunState) {
  struct Case {
    std::vector<std::string> args;
    const char* cfg_path;
    const char* temp;
    bool no_kludge, no_origin, no_seenby, no_tear;
  };
  // Each case has two arguments, since run switches are refused when there is only one. The last
  // /G:, /I or /E wins, while a repeated /T does not switch back. The path keeps its case because
  // it is cut from the argument as typed, and "/K " matches because trailing blanks are ignored.
  const Case kCases[] = {
      {{"/G:a.cfg", "/G:B.cfg"}, "B.cfg", "", true, true, true, true},
      {{"/g:Sub\\Fido.Cfg", "/k"}, "Sub\\Fido.Cfg", "", false, true, true, true},
      {{"/O", "/S"}, "", "", true, false, false, true},
      {{"/t", "/K", "/t"}, "", "", false, true, true, false},
      {{"/G:", "/K "}, "", "", false, true, true, true},
      {{"/I", "/E"}, "", "Export", true, true, true, true},
      {{"/e", "/i"}, "", "Import", true, true, true, true},
      {{"/G:x y.cfg", "/i", "/o"}, "x y.cfg", "Import", true, false, true, true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[1]);
    TempDir dir;
    EXPECT_EQ(run_in_process(c.args, dir.path()), 2);
    const RunState& rs = run_state();
    EXPECT_EQ(rs.ER, 2);
    EXPECT_EQ(rs.CFG_PATH, c.cfg_path);
    EXPECT_EQ(rs.TEMP, c.temp);
    EXPECT_EQ(rs.NO_KLUDGE, c.no_kludge);
    EXPECT_EQ(rs.NO_ORIGIN, c.no_origin);
    EXPECT_EQ(rs.NO_SEENBY, c.no_seenby);
    EXPECT_EQ(rs.NO_TEAR, c.no_tear);
  }
}

// Arguments before /LM have had their effect; those after it are never read
// (without /G: the run takes the default configuration).
TEST(ArgumentScan, MarkerRunSeesOnlyEarlierArguments) {
  struct Case {
    std::vector<std::string> args;
    const char* cfg_path;
  };
  // /LM ends the process from within the scan, so "/bogus" never gets as far as being rejected
  // with exit code 2.
  const Case kCases[] = {
      {{"/G:other.cfg", "/LM"}, "other.cfg"},
      {{"/LM", "/G:other.cfg"}, "vostrel.cfg"},
      {{"/G:a.cfg", "/lm", "/G:b.cfg", "/bogus"}, "a.cfg"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[1]);
    TempDir dir;
    for (const char* name : {"vostrel.cfg", "other.cfg", "a.cfg"}) {
      // Two head lines and no area: DOIT_TIMES is (2 - 2) / 3 = 0.
      write_file(dir / name, "2:250/8\r\nLOG\r\n");
    }
    EXPECT_EQ(run_in_process(c.args, dir.path()), 0);
    EXPECT_EQ(run_state().CFG_PATH, c.cfg_path);
    EXPECT_EQ(run_state().ER, 0);
  }
}

TEST(Configuration, HeadIsReadBeforeTheRun) {
  TempDir dir;
  write_file(dir / "vostrel.cfg", "2:250/8 ; address\r\nC:\\PCB\\VOSTREL.LOG\r\nT\r\nD\r\n");
  // /K is there to make two arguments, without which /G: would be rejected. With neither /I nor /E
  // the run stops after the head and exits with ER, still 0.
  EXPECT_EQ(run_in_process({"/G:vostrel.cfg", "/K"}, dir.path()), 0);
  EXPECT_EQ(run_state().NET_ADDRES, "2:250/8");
  EXPECT_EQ(run_state().LOG_PATH, "C:\\PCB\\VOSTREL.LOG");
  EXPECT_DOUBLE_EQ(run_state().DOIT_TIMES, 2.0 / 3);
}

}  // namespace
}  // namespace vostrel
