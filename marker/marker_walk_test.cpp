/*
 * Feeds configurations to marker_walk through real files and records the directories handed to the
 * callback. One table covers the grouping of lines and the trimming of values; two further tests
 * check that an overlong line or a failed read ends the run with code 2 before anything is handed
 * on.
 */
#include "marker/marker_walk.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run/config.h"
#include "tests/support/test_support.h"

namespace vostrel {
namespace {

using testing::crlf_lines;
using testing::exit_code_of;
using testing::TempDir;
using testing::write_file;

const std::vector<std::string> kEightLines = {
    "2:250/8", "C:\\PCB\\VOSTREL.LOG",
    "Sysops",  "C:\\FIDO\\SYSOPS\\", "C:\\PCB\\MSGS\\SYSOPS",
    "Chat",    "C:\\FIDO\\CHAT\\",   "C:\\PCB\\MSGS\\CHAT"};

// The directories the walk hands on, in order.
std::vector<std::string> walk(const std::string& bytes) {
  TempDir dir;
  write_file(dir / "walk.cfg", bytes);
  int16_t handle = FOPEN(dir / "walk.cfg", 0);
  EXPECT_GE(handle, 0);
  std::vector<std::string> seen;
  marker_walk(handle, [&](const Text& d) { seen.push_back(d); });
  EXPECT_FALSE(FCLOSE(handle)) << "the walk closes its handle";
  return seen;
}

TEST(MarkerWalk, HandsOnEveryDirectoryLine) {
  std::string no_final_end = crlf_lines(kEightLines);
  // Drops the CR LF of the last line, which is then ended by the end of the file alone.
  no_final_end.resize(no_final_end.size() - 2);
  std::vector<std::string> ten = kEightLines;
  ten.insert(ten.end(), {"Third", "C:\\FIDO\\THIRD\\"});
  // Exactly the limit, so still accepted; the next test goes one character over.
  const std::string long_dir(kConfigLineMax, 'L');
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<std::string> want;
  };
  const Case kCases[] = {
      {"eight lines", crlf_lines(kEightLines), {"C:\\FIDO\\SYSOPS\\", "C:\\FIDO\\CHAT\\"}},
      {"LF line ends", "A\nL\nT1\nD1\nB1\nT2\nD2", {"D1", "D2"}},
      {"no final line end", no_final_end, {"C:\\FIDO\\SYSOPS\\", "C:\\FIDO\\CHAT\\"}},
      {"ten lines", crlf_lines(ten),
       {"C:\\FIDO\\SYSOPS\\", "C:\\FIDO\\CHAT\\", "C:\\FIDO\\THIRD\\"}},
      {"incomplete group without line end", crlf_lines({"A", "L", "T1", "D1", "B1", "T2"}) + "D2",
       {"D1", "D2"}},
      {"blank and comment directories skipped",
       crlf_lines({"A", "L", "T1", " \t ", "B1", "T2", "; none", "B2", "T3", "D3", "B3"}),
       {"D3"}},
      {"value trimmed", crlf_lines({"A", "L", "T", "  C:\\FIDO\\  ; remark", "B"}),
       {"C:\\FIDO\\"}},
      {"line of the longest length", crlf_lines({"A", "L", "T", long_dir, "B"}), {long_dir}},
      {"head only", crlf_lines({"A", "L"}), {}},
      {"empty file", "", {}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(walk(c.bytes), c.want);
  }
}

// A line over the limit, even after the last area, ends the walk before the
// first directory is handed on.
TEST(MarkerWalk, LineOverTheLimitEndsTheRunFirst) {
  // The run state is shared by the whole process, so an ERROR_LINE left by an earlier test must be
  // cleared first.
  reset_run_state();
  TempDir dir;
  run_state().CFG_PATH = dir / "walk.cfg";
  // The overlong line is the ninth, after two complete areas that would otherwise be handed on.
  write_file(run_state().CFG_PATH,
             crlf_lines(kEightLines) + std::string(kConfigLineMax + 1, 'x') + "\n");
  int16_t handle = FOPEN(run_state().CFG_PATH, 0);
  ASSERT_GE(handle, 0);
  std::vector<std::string> seen;
  EXPECT_EQ(exit_code_of([&] { marker_walk(handle, [&](const Text& d) { seen.push_back(d); }); }),
            2);
  EXPECT_TRUE(seen.empty());
  EXPECT_EQ(run_state().ERROR_LINE,
            run_state().CFG_PATH + " line 9 is longer than 1023 characters");
}

// A refused read would give the same empty line for ever: it ends the run,
// naming the configuration.
TEST(MarkerWalk, RefusedReadEndsTheRun) {
  reset_run_state();
  TempDir dir;
  run_state().CFG_PATH = dir / "walk.cfg";
  write_file(run_state().CFG_PATH, crlf_lines(kEightLines));
  int16_t handle = FOPEN(run_state().CFG_PATH, 1);  // open for writing only
  ASSERT_GE(handle, 0);
  std::vector<std::string> seen;
  EXPECT_EQ(exit_code_of([&] { marker_walk(handle, [&](const Text& d) { seen.push_back(d); }); }),
            2);
  EXPECT_TRUE(seen.empty());
  // The path stands alone, without the line number that an overlong line adds.
  EXPECT_EQ(run_state().ERROR_LINE, run_state().CFG_PATH);
}

}  // namespace
}  // namespace vostrel
