/*
 * Checks how configuration text becomes run state: trimming one value, counting lines into
 * DOIT_TIMES, filling the two head fields and then the fields of an area. Apart from the table for
 * config_value, the tests write bytes to a temporary file through ConfigFile and call
 * read_config_head; those that look at areas go on with read_areas on the same handle. That order
 * matters, because the head counts the lines, rewinds and then consumes the first two. The values
 * land in the one process-wide run state, which ConfigFile resets.
 */
#include "run/config.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/process.h"
#include "host/screen.h"
#include "tests/support/test_support.h"
#include "util/text_lines.h"

namespace vostrel {
namespace {

using testing::crlf_lines;
using testing::exit_code_of;
using testing::TempDir;
using testing::write_file;

// A configuration file in its own directory, open for reading in a fresh
// run state's HANDLECFG.
class ConfigFile {
 public:
  explicit ConfigFile(const std::string& bytes) {
    // The reset assigns into the existing run state, so rs_, bound before this body runs, stays
    // valid. It has to come before CFG_PATH and HANDLECFG are set, or it would wipe them.
    reset_run_state();
    host::screen() = host::Screen();
    rs_.CFG_PATH = dir_ / "vostrel.cfg";
    write_file(rs_.CFG_PATH, bytes);
    rs_.HANDLECFG = FOPEN(rs_.CFG_PATH, 0);
    EXPECT_GE(rs_.HANDLECFG, 0);
  }
  ~ConfigFile() {
    // Runs before dir_ is destroyed, so the file is closed first. A failed open leaves a negative
    // handle and nothing to close.
    if (rs_.HANDLECFG >= 0) FCLOSE(rs_.HANDLECFG);
  }
  RunState& rs() { return rs_; }

 private:
  TempDir dir_;
  RunState& rs_ = run_state();
};

struct Area {
  std::string title, directory, base;
};

std::vector<Area> read_areas(RunState& rs, int count) {
  std::vector<Area> areas;
  for (int i = 0; i < count; ++i) {
    read_area_entry(rs);
    areas.push_back({rs.AREA_TITLE, rs.MSG_PATH, rs.MSGS_PATH});
  }
  return areas;
}

void expect_areas(const std::vector<Area>& got, const std::vector<Area>& want) {
  // A size mismatch returns from this helper only, not from the calling test; it keeps want[i]
  // below within bounds.
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < got.size(); ++i) {
    SCOPED_TRACE("area " + std::to_string(i + 1));
    EXPECT_EQ(got[i].title, want[i].title);
    EXPECT_EQ(got[i].directory, want[i].directory);
    EXPECT_EQ(got[i].base, want[i].base);
  }
}

// Two head lines and two areas of three lines: (8 - 2) / 3 = 2.
const std::vector<std::string> kEightLines = {
    "2:250/8", "C:\\PCB\\VOSTREL.LOG",
    "Sysops",  "C:\\FIDO\\SYSOPS\\", "C:\\PCB\\MSGS\\SYSOPS",
    "Chat",    "C:\\FIDO\\CHAT\\",   "C:\\PCB\\MSGS\\CHAT"};

TEST(ConfigValue, CutsCommentAndTrimsBlanksAndTabs) {
  struct Case {
    const char* line;
    const char* want;
  };
  // The cut comes before the trim, so blanks and tabs in front of a ";" go too. A tab inside the
  // value stays, and of "a;b;c" only the part before the first ";" is left.
  const Case kCases[] = {
      {"C:\\FIDO\\ECHO\\    ; the echo area", "C:\\FIDO\\ECHO\\"},
      {"; a remark only", ""},
      {"C:\\X\\\t; tab before the comment", "C:\\X\\"},
      {"\t lead tab \t", "lead tab"},
      {" a\tb ", "a\tb"},
      {"   ", ""},
      {"", ""},
      {"a;b;c", "a"},
      {"  2:250/8  ", "2:250/8"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(config_value(c.line), c.want);
  }
}

TEST(ConfigHead, EightLinesGiveTwoAreas) {
  ConfigFile f(crlf_lines(kEightLines));
  read_config_head(f.rs());
  EXPECT_EQ(f.rs().DOIT_TIMES, 2);
  EXPECT_EQ(f.rs().NET_ADDRES, "2:250/8");
  EXPECT_EQ(f.rs().LOG_PATH, "C:\\PCB\\VOSTREL.LOG");
  expect_areas(read_areas(f.rs(), 2),
               {{"Sysops", "C:\\FIDO\\SYSOPS\\", "C:\\PCB\\MSGS\\SYSOPS"},
                {"Chat", "C:\\FIDO\\CHAT\\", "C:\\PCB\\MSGS\\CHAT"}});
}

TEST(ConfigHead, LineEndsOfEveryKindReadAlike) {
  // CR LF, LF alone and CR alone, each with and without an end after the last
  // line: the same two areas.
  struct Case {
    const char* name;
    std::string end;
    bool last_end;
    std::string tail;
  };
  const Case kCases[] = {{"CR LF", "\r\n", true, ""},
                         {"LF", "\n", true, ""},
                         {"CR", "\r", true, ""},
                         {"CR LF, none last", "\r\n", false, ""},
                         {"LF, none last", "\n", false, ""},
                         {"CR LF and the DOS end mark", "\r\n", true, "\x1A"}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::string bytes;
    for (const auto& line : kEightLines) bytes += line + c.end;
    if (!c.last_end) bytes.resize(bytes.size() - c.end.size());
    // The end mark stands alone after the last CR LF, so the count stays at 8; counted as a ninth
    // line it would make DOIT_TIMES 7 / 3.
    ConfigFile f(bytes + c.tail);
    read_config_head(f.rs());
    EXPECT_EQ(f.rs().DOIT_TIMES, 2);
    EXPECT_EQ(f.rs().NET_ADDRES, "2:250/8");
    expect_areas(read_areas(f.rs(), 2),
                 {{"Sysops", "C:\\FIDO\\SYSOPS\\", "C:\\PCB\\MSGS\\SYSOPS"},
                  {"Chat", "C:\\FIDO\\CHAT\\", "C:\\PCB\\MSGS\\CHAT"}});
  }
}

TEST(ConfigHead, AreaCountKeepsItsFraction) {
  struct Case {
    int line_ends;
    double want;
  };
  // An empty file has 0 lines and gives (0 - 2) / 3, below zero; 10 lines give 8 / 3, two whole
  // areas and a part of a third.
  const Case kCases[] = {{0, -2.0 / 3}, {1, -1.0 / 3}, {2, 0},      {3, 1.0 / 3},
                         {4, 2.0 / 3},  {5, 1},        {10, 8.0 / 3}, {11, 3}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line_ends);
    ConfigFile f(crlf_lines(std::vector<std::string>(c.line_ends, "x")));
    read_config_head(f.rs());
    EXPECT_DOUBLE_EQ(f.rs().DOIT_TIMES, c.want);
  }
}

TEST(ConfigHead, MissingHeadLinesGiveEmptyValues) {
  ConfigFile f("");
  // Set after ConfigFile is built, since its constructor resets the run state. The old text shows
  // that a read past the end stores an empty value instead of leaving the field alone.
  f.rs().NET_ADDRES = "old";
  f.rs().LOG_PATH = "old";
  read_config_head(f.rs());
  EXPECT_EQ(f.rs().NET_ADDRES, "");
  EXPECT_EQ(f.rs().LOG_PATH, "");
}

TEST(ConfigEntry, CommentsAndTabsInTheirPositions) {
  ConfigFile f(crlf_lines({"2:250/8 ; our address", "; no log", "; title left out",
                           "C:\\FIDO\\ECHO\\   ; echo area", "C:\\PCB\\ECHO\t;tab"}));
  read_config_head(f.rs());
  EXPECT_EQ(f.rs().NET_ADDRES, "2:250/8");
  EXPECT_EQ(f.rs().LOG_PATH, "");
  expect_areas(read_areas(f.rs(), 1), {{"", "C:\\FIDO\\ECHO\\", "C:\\PCB\\ECHO"}});
}

TEST(ConfigEntry, DirectoryGetsItsSeparator) {
  struct Case {
    const char* line;
    const char* want;
  };
  // The separator is judged after the comment and the tab are gone, so "fido" becomes "fido/". The
  // empty value must stay empty, as an added "/" would name the root directory.
  const Case kCases[] = {{"/srv/fido/sysop", "/srv/fido/sysop/"},
                         {"/srv/fido/sysop/", "/srv/fido/sysop/"},
                         {"C:\\FIDO\\ECHO\\", "C:\\FIDO\\ECHO\\"},
                         {"fido\t; relative", "fido/"},
                         {"; none", ""}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    ConfigFile f(crlf_lines({"2:250/8", "LOG", "T", c.line, "/srv/pcb/base"}));
    read_config_head(f.rs());
    expect_areas(read_areas(f.rs(), 1), {{"T", c.want, "/srv/pcb/base"}});
  }
}

TEST(ConfigEntry, LongLinesReadWholeUpToTheLimit) {
  // 1 + 1021 + 1 = 1023 bytes, exactly the limit. It already ends in "/", so the value comes back
  // unchanged, and the second area shows that reading goes on at the right line.
  const std::string longest = "/" + std::string(kConfigLineMax - 2, 'd') + "/";
  ConfigFile f(crlf_lines({"2:250/8", "LOG", "T1", longest, "B1", "T2", "D2/", "B2"}));
  read_config_head(f.rs());
  EXPECT_EQ(f.rs().DOIT_TIMES, 2);
  expect_areas(read_areas(f.rs(), 2), {{"T1", longest, "B1"}, {"T2", "D2/", "B2"}});
}

TEST(ConfigHead, LineOverTheLimitEndsTheRun) {
  // Found by the head, before any area is read: the label names the file and
  // the line.
  const std::string over(kConfigLineMax + 1, 'x');
  for (const char* end : {"\r\n", "\n", ""}) {
    ConfigFile f("2:250/8\nLOG\nT1\nD1/\nB1\nT2\n" + over + end + "B2\n");
    EXPECT_EQ(exit_code_of([&] { read_config_head(f.rs()); }), 2);
    EXPECT_EQ(f.rs().ERROR_LINE, f.rs().CFG_PATH + " line 7 is longer than 1023 characters");
    // The expected text has 40 characters and 41 are taken, so anything written right behind it
    // would fail the comparison.
    EXPECT_EQ(host::screen().row_text(13).substr(0, 41), "  File Error 13 has occured. Aborting...");
  }
}

TEST(ConfigEntry, ElevenLinesLastThreeBlank) {
  std::vector<std::string> lines = kEightLines;
  // Blank lines count like others: (11 - 2) / 3 = 3, and the third area exists with three empty
  // values.
  lines.insert(lines.end(), {"", "   ", ""});
  ConfigFile f(crlf_lines(lines));
  read_config_head(f.rs());
  EXPECT_EQ(f.rs().DOIT_TIMES, 3);
  auto areas = read_areas(f.rs(), 3);
  expect_areas({areas[2]}, {{"", "", ""}});
}

TEST(ConfigEntry, ReadsPastTheEndGiveEmptyValues) {
  ConfigFile f(crlf_lines({"A", "L", "T"}));
  read_config_head(f.rs());
  // The file ends after the first title. Further reads give empty lines rather than an error, and
  // an empty directory gets no separator.
  expect_areas(read_areas(f.rs(), 2), {{"T", "", ""}, {"", "", ""}});
}

}  // namespace
}  // namespace vostrel
