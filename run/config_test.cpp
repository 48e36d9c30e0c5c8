#include "run/config.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/test_support.h"
#include "util/text_lines.h"

namespace vostrel {
namespace {

using testing::TempDir;
using testing::write_file;

// A configuration file in its own directory, open for reading in a fresh
// run state's HANDLECFG.
class ConfigFile {
 public:
  explicit ConfigFile(const std::string& bytes) {
    write_file(dir_ / "vostrel.cfg", bytes);
    rs_.HANDLECFG = FOPEN(dir_ / "vostrel.cfg", 0);
    EXPECT_GE(rs_.HANDLECFG, 0);
  }
  ~ConfigFile() {
    if (rs_.HANDLECFG >= 0) FCLOSE(rs_.HANDLECFG);
  }
  RunState& rs() { return rs_; }

 private:
  TempDir dir_;
  RunState rs_;
};

// Joins lines, each followed by CR LF.
std::string crlf_lines(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& line : lines) out += line + "\r\n";
  return out;
}

std::string repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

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
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < got.size(); ++i) {
    SCOPED_TRACE("area " + std::to_string(i + 1));
    EXPECT_EQ(got[i].title, want[i].title);
    EXPECT_EQ(got[i].directory, want[i].directory);
    EXPECT_EQ(got[i].base, want[i].base);
  }
}

const std::vector<std::string> kEightLines = {
    "2:250/8", "C:\\PCB\\VOSTREL.LOG",
    "Sysops",  "C:\\FIDO\\SYSOPS\\", "C:\\PCB\\MSGS\\SYSOPS",
    "Chat",    "C:\\FIDO\\CHAT\\",   "C:\\PCB\\MSGS\\CHAT"};

TEST(ConfigValue, CutsCommentAndTrimsBlanksOnly) {
  struct Case {
    const char* line;
    const char* want;
  };
  const Case kCases[] = {
      {"C:\\FIDO\\ECHO\\    ; the echo area", "C:\\FIDO\\ECHO\\"},
      {"; a remark only", ""},
      {"C:\\X\\\t; tab kept", "C:\\X\\\t"},
      {"\t lead tab ", "\t lead tab"},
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

TEST(ConfigHead, LastLineWithoutLineEndIsNotCounted) {
  std::string bytes = crlf_lines(kEightLines);
  bytes.resize(bytes.size() - 2);
  ConfigFile f(bytes);
  read_config_head(f.rs());
  EXPECT_DOUBLE_EQ(f.rs().DOIT_TIMES, 5.0 / 3);
}

TEST(ConfigHead, AreaCountKeepsItsFraction) {
  struct Case {
    int line_ends;
    double want;
  };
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
  f.rs().NET_ADDRES = "old";
  f.rs().LOG_PATH = "old";
  read_config_head(f.rs());
  EXPECT_EQ(f.rs().NET_ADDRES, "");
  EXPECT_EQ(f.rs().LOG_PATH, "");
}

TEST(ConfigHead, LineFeedOnlyFileHasNoLineEnds) {
  // Without CRs the first read takes 80 bytes of the file, line feeds dropped.
  std::string bytes;
  for (int i = 0; i < 12; ++i) bytes += "ABCDEFGHI\n";  // 10 bytes a line
  ConfigFile f(bytes);
  read_config_head(f.rs());
  EXPECT_DOUBLE_EQ(f.rs().DOIT_TIMES, -2.0 / 3);
  EXPECT_EQ(f.rs().NET_ADDRES, repeat("ABCDEFGHI", 8));
  EXPECT_EQ(f.rs().LOG_PATH, repeat("ABCDEFGHI", 4));
}

TEST(ConfigEntry, CommentsAndTabsInTheirPositions) {
  ConfigFile f(crlf_lines({"2:250/8 ; our address", "; no log", "; title left out",
                           "C:\\FIDO\\ECHO\\   ; echo area", "C:\\PCB\\ECHO\t;tab"}));
  read_config_head(f.rs());
  EXPECT_EQ(f.rs().NET_ADDRES, "2:250/8");
  EXPECT_EQ(f.rs().LOG_PATH, "");
  expect_areas(read_areas(f.rs(), 1), {{"", "C:\\FIDO\\ECHO\\", "C:\\PCB\\ECHO\t"}});
}

TEST(ConfigEntry, LongLineFourShiftsLaterLines) {
  // Each read of 80 bytes includes the line feed of the previous line end: a
  // line 4 of 79 characters leaves its CR as an empty extra line, one of 100
  // characters leaves its last 21 characters as the next line.
  const std::string l79(79, 'D');
  const std::string l100 = std::string(79, 'E') + std::string(21, 'F');
  struct Case {
    std::string line4;
    std::vector<Area> want;
  };
  const Case kCases[] = {
      {std::string(78, 'C'), {{"T1", std::string(78, 'C'), "B1"}, {"T2", "D2", "B2"}}},
      {l79, {{"T1", l79, ""}, {"B1", "T2", "D2"}}},
      {l100, {{"T1", std::string(79, 'E'), std::string(21, 'F')}, {"B1", "T2", "D2"}}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line4.size());
    ConfigFile f(crlf_lines({"2:250/8", "LOG", "T1", c.line4, "B1", "T2", "D2", "B2"}));
    read_config_head(f.rs());
    EXPECT_EQ(f.rs().DOIT_TIMES, 2);
    expect_areas(read_areas(f.rs(), 2), c.want);
  }
}

TEST(ConfigEntry, EightyCharacterLineOneLeavesLineTwoEmpty) {
  // Line 1 has no line feed before it, so 80 characters fit in its read and
  // only its CR is left for line 2.
  const std::string l80(80, 'A');
  ConfigFile f(crlf_lines({l80, "LOG"}));
  read_config_head(f.rs());
  EXPECT_EQ(f.rs().NET_ADDRES, l80);
  EXPECT_EQ(f.rs().LOG_PATH, "");
}

TEST(ConfigEntry, ElevenLinesLastThreeBlank) {
  std::vector<std::string> lines = kEightLines;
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
  expect_areas(read_areas(f.rs(), 2), {{"T", "", ""}, {"", "", ""}});
}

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
  no_final_end.resize(no_final_end.size() - 2);
  std::vector<std::string> ten = kEightLines;
  ten.insert(ten.end(), {"Third", "C:\\FIDO\\THIRD\\"});
  const std::string long_dir(100, 'L');
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<std::string> want;
  };
  const Case kCases[] = {
      {"eight lines", crlf_lines(kEightLines), {"C:\\FIDO\\SYSOPS\\", "C:\\FIDO\\CHAT\\"}},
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
      {"line limit 512", crlf_lines({"A", "L", "T", long_dir, "B"}), {long_dir}},
      {"head only", crlf_lines({"A", "L"}), {}},
      {"empty file", "", {}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(walk(c.bytes), c.want);
  }
}

// A handle whose reads all fail never reaches the end of the file: the walk
// stops instead of reading the same position for ever.
TEST(MarkerWalk, StopsWhenReadsTakeNothing) {
  TempDir dir;
  write_file(dir / "walk.cfg", crlf_lines(kEightLines));
  int16_t handle = FOPEN(dir / "walk.cfg", 1);  // open for writing only
  ASSERT_GE(handle, 0);
  std::vector<std::string> seen;
  marker_walk(handle, [&](const Text& d) { seen.push_back(d); });
  EXPECT_TRUE(seen.empty());
  EXPECT_FALSE(FCLOSE(handle)) << "the walk closes its handle";
}

}  // namespace
}  // namespace vostrel
