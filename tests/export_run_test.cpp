// The /E run through the built program in temporary directories: which
// messages leave the board, the FidoNet files they become byte for byte,
// LASTMSG.PCB, the log, the echo flags left behind and every screen row.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/support/stored_files.h"
#include "host/files.h"
#include "host/screen.h"
#include "host/testing/faulty_files.h"
#include "run/run_state.h"
#include "tests/support/test_support.h"

namespace vostrel::testing {
namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;
using Tree = std::map<std::string, std::string>;

const std::string kNul(1, '\0');
const std::string kDate = "05 Jan 91  12:34:00";
const std::string kDefaultOrigin =
    " * Origin: This Space Reserved For Origin Line (1:234/5)";

// The screen rows 0 to 15: the titles, the mode line and the rows given, as
// the dump shows them (no blank rows below the last text).
Lines screen(const std::map<int, std::string>& rows) {
  reset_run_state();
  const RunState& rs = run_state();
  Lines out(16);
  out[1] = "  " + rs.TITLE1;
  out[2] = "  " + rs.TITLE2;
  out[3] = "  " + rs.TITLE3;
  out[5] = "  Mode: EXPORT";
  for (const auto& [row, text] : rows) out[static_cast<size_t>(row)] = text;
  while (!out.empty() && out.back().empty()) out.pop_back();
  return out;
}

// An export that wrote files; row 7 shows the last one.
Lines exported(const std::string& row7) {
  return screen({{7, "  " + row7}, {13, "  Exit Errorlevel 1"}});
}

Lines nothing_exported() {
  return screen({{7, "  No messages to EXPORT"}, {13, "  Exit Errorlevel 0"}});
}

Lines aborted(const std::string& row7, const std::string& label, int error) {
  std::map<int, std::string> rows{
      {11, "  " + label},
      {13, "  File Error " + std::to_string(error) + " has occured. Aborting..."},
      {15, "  Exit Errorlevel 2"}};
  if (!row7.empty()) rows[7] = "  " + row7;
  return screen(rows);
}

// Row n of a dump, "" past its end.
std::string row(const Lines& lines, size_t n) { return n < lines.size() ? lines[n] : ""; }

// A file name as row 7 shows it: a to z upper-cased.
std::string upper_name(std::string name) {
  for (char& ch : name) {
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
  }
  return name;
}

// The count LASTMSG.PCB holds for every program: its first 2 bytes (the
// runs' record after them has tests of its own).
std::string count_of(const std::string& marker_bytes) { return marker_bytes.substr(0, 2); }

// Every file under root with its bytes, LASTMSG.PCB by its count.
Tree snapshot(const std::string& root) {
  Tree tree;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    if (!e.is_regular_file()) continue;
    std::string bytes = read_file(e.path());
    if (e.path().filename() == "LASTMSG.PCB") bytes = count_of(bytes);
    tree[e.path().string().substr(root.size())] = bytes;
  }
  return tree;
}

// The base's message file with the echo flags of the messages given blanked.
std::string with_flags_cleared(const PcbBase& base, const std::vector<size_t>& cleared) {
  std::string bytes = base.messages;
  for (size_t k : cleared) bytes[base.echo_at(k)] = ' ';
  return bytes;
}

// The exported file of a message left at the fixture's defaults: from
// SYSOP to ALL, subject HELLO, 01-05-91 12:34.
std::string default_file(const std::string& body, const std::string& origin_line = kDefaultOrigin) {
  return fido_file("Sysop", "All", "HELLO", kDate, body + fido_tail(origin_line));
}

std::string marker(int count) {
  return std::string(1, static_cast<char>(count & 0xFF)) +
         std::string(1, static_cast<char>(count >> 8));
}

// A board in a temporary directory: areas k = 1, 2, ... with the FidoNet
// directory fidok\ and the base pcb\areak, configured with DOS paths
// relative to the working directory.
class ExportRun : public ::testing::Test {
 protected:
  void SetUp() override { make_dir(dir_ / "pcb"); }

  std::string fido(int k) const { return dir_ / ("fido" + std::to_string(k)); }
  std::string base_path(int k) const { return dir_ / ("pcb/area" + std::to_string(k)); }
  // Row 7's text for the new file n.msg of area k.
  static std::string shown(int k, int n) {
    return "PCB\\AREA" + std::to_string(k) + "  ->  FIDO" + std::to_string(k) + "\\" +
           std::to_string(n) + ".MSG";
  }

  // Configures areas 1 to bases.size(), stores their bases and makes their
  // directories.
  void board(const std::vector<PcbBase>& bases) {
    std::vector<AreaConfig> areas;
    for (size_t i = 0; i < bases.size(); ++i) {
      const int k = static_cast<int>(i) + 1;
      areas.push_back({"Echo " + std::to_string(k), "fido" + std::to_string(k) + "\\",
                       "pcb\\area" + std::to_string(k)});
      if (!exists(fido(k))) make_dir(fido(k));
      write_base(base_path(k), bases[i]);
    }
    write_file(dir_ / "vostrel.cfg", config_text("1:234/5", "fido.log", areas));
  }
  PcbBase one_area(const std::vector<PcbMessage>& messages) {
    const PcbBase base = build_base(messages);
    board({base});
    return base;
  }

  RunResult run(const std::string& mode = "/E") {
    return run_vostrel({"/G:vostrel.cfg", mode}, dir_.path());
  }
  // The run, its exit code and its whole screen.
  void expect_run(int code, const Lines& rows) {
    const RunResult r = run();
    EXPECT_EQ(r.exit_code, code);
    EXPECT_EQ(dump_lines(r.out), rows);
  }

  TempDir dir_;
};

TEST_F(ExportRun, WritesTheFlaggedMessageByteForByte) {
  PcbMessage m;
  m.from = "ALPHA MCBETA";
  m.to = "TOBIAS VRELL";
  m.subject = "Re: Mixed Case";
  m.text = "First line\xE3" "Second line\xE3";
  const PcbBase base = one_area({m});
  expect_run(1, exported(shown(1, 2)));
  // Author first, every field filled to its width, the date text and its
  // NUL, six zero words, eight blanks, reply link 0, Local, next reply 0;
  // then the body, the blanks of its last block as a line of their own, the
  // tail and the final NUL.
  const std::string want = "Alpha McBeta" + std::string(24, '\0') +
                           "Odell Prayne" + std::string(24, '\0') +
                           "Re: Mixed Case" + std::string(58, '\0') +
                           "05 Jan 91  12:34:00" + kNul + std::string(12, '\0') +
                           "        " + std::string("\0\0\0\x01\0\0", 6) +
                           "First line\rSecond line\r" + std::string(105, ' ') +
                           "\r \r \r--- Vostrel 1.03\r" + kDefaultOrigin + "\r" + kNul;
  EXPECT_EQ(hex(read_file(fido(1) + "/2.msg")), hex(want));
  EXPECT_EQ(read_file(base_path(1)), with_flags_cleared(base, {0}));
  EXPECT_EQ(count_of(read_file(fido(1) + "/LASTMSG.PCB")), marker(1));
  EXPECT_EQ(read_file(dir_ / "fido.log"), "Echo 1\r\n");
}

// A log that is a FIFO (a sysop's logger reading it) cannot be positioned:
// the area's line goes out in order all the same. Without a reader the line
// cannot go anywhere: the run ends with File Error 5 naming the log, after
// the message was sent and counted, so nothing but the log line is lost.
TEST_F(ExportRun, LogThatIsAFifo) {
  struct Case {
    const char* name;
    bool reader;
    int exit_code;
  };
  const Case kCases[] = {{"with its reader", true, 1}, {"without a reader", false, 2}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string log = dir_ / "fido.log";
    fs::remove_all(fido(1));
    fs::remove(log);
    ASSERT_EQ(mkfifo(log.c_str(), 0600), 0);
    const int reader = c.reader ? open(log.c_str(), O_RDONLY | O_NONBLOCK) : -1;
    ASSERT_EQ(reader >= 0, c.reader);
    const PcbBase base = one_area({PcbMessage()});
    const RunResult r = run();
    EXPECT_EQ(r.exit_code, c.exit_code);
    if (c.reader) {
      char got[64];
      const ssize_t n = read(reader, got, sizeof got);
      close(reader);
      EXPECT_EQ(std::string(got, n > 0 ? static_cast<size_t>(n) : 0), "Echo 1\r\n");
      EXPECT_EQ(dump_lines(r.out), exported(shown(1, 2)));
    } else {
      const std::vector<std::string> rows = dump_lines(r.out);
      ASSERT_GT(rows.size(), 13u);
      EXPECT_EQ(rows[11], "  fido.log");
      EXPECT_EQ(rows[13], "  File Error 5 has occured. Aborting...");
      EXPECT_EQ(r.err, "vostrel: File Error 5 (access denied): fido.log\n");
    }
    EXPECT_EQ(read_file(fido(1) + "/2.msg"), default_file(""));
    EXPECT_EQ(read_file(base_path(1)), with_flags_cleared(base, {0}));
    EXPECT_EQ(count_of(read_file(fido(1) + "/LASTMSG.PCB")), marker(1));
  }
}

TEST_F(ExportRun, NamesInBothFields) {
  struct Case {
    const char* from;
    const char* to;
    const char* from_written;
    const char* to_written;
  };
  const Case kCases[] = {
      {"TOBIAS VRELL", "", "Odell Prayne", ""},
      {"Tobias Vrell", "TOBIAS VRELL", "Tobias Vrell", "Odell Prayne"},
      {"ALPHA X MCBETA", "ALPHA-GAMMA BETA", "Alpha X Mcbeta", "Alpha-Gamma Beta"},
      {"Alpha McBeta", "MCBETA", "Alpha Mcbeta", "Mcbeta"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.from);
    PcbMessage m;
    m.from = c.from;
    m.to = c.to;
    fs::remove_all(fido(1));
    one_area({m});
    expect_run(1, exported(shown(1, 2)));
    EXPECT_EQ(read_file(fido(1) + "/2.msg"),
              fido_file(c.from_written, c.to_written, "HELLO", kDate, fido_tail(kDefaultOrigin)));
  }
}

TEST_F(ExportRun, BodyEdges) {
  struct Case {
    const char* what;
    std::string text;
    int block_count;
    std::string body;
  };
  const Case kCases[] = {
      {"block count 1: the tail alone", "", 1, ""},
      {"a NUL inside the body ends it", std::string("Up to\0here\xE3", 11), -1, "Up to"},
      {"a full block, no fill", std::string(127, 'x') + "\xE3", -1, std::string(127, 'x') + "\r"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    PcbMessage m;
    m.text = c.text;
    m.block_count = c.block_count;
    fs::remove_all(fido(1));
    one_area({m});
    expect_run(1, exported(shown(1, 2)));
    EXPECT_EQ(read_file(fido(1) + "/2.msg"), default_file(c.body));
  }
}

TEST_F(ExportRun, TakesOnlyAnUpperCaseE) {
  PcbMessage lower;
  lower.echo = 'e';
  PcbMessage blank;
  blank.echo = ' ';
  PcbMessage taken;
  taken.text = "Taken\xE3";
  const PcbBase base = one_area({lower, blank, taken});
  expect_run(1, exported(shown(1, 2)));
  EXPECT_EQ(read_file(base_path(1)), with_flags_cleared(base, {2}));
  EXPECT_EQ(snapshot(fido(1)),
            (Tree{{"/2.msg", default_file("Taken\r" + std::string(122, ' '))},
                  {"/LASTMSG.PCB", marker(1)}}));
}

TEST_F(ExportRun, RefusedMessagesLoseTheirFlagAndNothingElseHappens) {
  PcbMessage tilde;
  tilde.status = '~';
  PcbMessage grave;
  grave.status = '`';
  PcbMessage killed;
  killed.active = 226;
  const PcbBase base = one_area({tilde, grave, killed});
  write_file(dir_ / "fido.log", "Earlier area\r\n");
  write_file(fido(1) + "/LASTMSG.PCB", marker(7));
  expect_run(0, nothing_exported());
  EXPECT_EQ(read_file(base_path(1)), with_flags_cleared(base, {0, 1, 2}));
  EXPECT_EQ(snapshot(fido(1)), (Tree{{"/LASTMSG.PCB", marker(7)}}));
  EXPECT_EQ(read_file(dir_ / "fido.log"), "Earlier area\r\n");
}

TEST_F(ExportRun, TwoAreasLeaveTheLastTitleInTheLog) {
  PcbMessage m;
  const PcbBase first = build_base({m});
  const PcbBase second = build_base({m, m});
  board({first, second});
  write_file(dir_ / "fido.log", "An old log line that is longer\r\nand a second\r\n");
  expect_run(1, exported(shown(2, 3)));
  EXPECT_EQ(read_file(dir_ / "fido.log"), "Echo 2\r\n");
  EXPECT_EQ(snapshot(fido(1)), (Tree{{"/2.msg", default_file("")}, {"/LASTMSG.PCB", marker(1)}}));
  EXPECT_EQ(snapshot(fido(2)), (Tree{{"/2.msg", default_file("")},
                                     {"/3.msg", default_file("")},
                                     {"/LASTMSG.PCB", marker(2)}}));
  EXPECT_EQ(read_file(base_path(2)), with_flags_cleared(second, {0, 1}));
}

TEST_F(ExportRun, AreasWithoutFlaggedMessagesChangeNothing) {
  PcbMessage m;
  m.echo = ' ';
  board({build_base({m}), build_base({})});
  write_file(dir_ / "fido.log", "Earlier area\r\n");
  write_file(fido(1) + "/LASTMSG.PCB", marker(3));
  const Tree before = snapshot(dir_.path());
  expect_run(0, nothing_exported());
  EXPECT_EQ(snapshot(dir_.path()), before);
}

TEST_F(ExportRun, NoAreaAtAll) {
  write_file(dir_ / "vostrel.cfg", "1:234/5\r\nfido.log\r\n");
  expect_run(0, nothing_exported());
  EXPECT_FALSE(exists(dir_ / "fido.log"));
}

TEST_F(ExportRun, HighBelowLowReadsNothing) {
  PcbBase base = build_base({PcbMessage{}, PcbMessage{}}, 3);
  base.messages.replace(0, 4, mbf(2));  // high 2, low 3
  board({base});
  const Tree before = snapshot(dir_.path());
  expect_run(0, nothing_exported());
  EXPECT_EQ(snapshot(dir_.path()), before);
}

TEST_F(ExportRun, WalkStopsAtTheEndOfTheIndex) {
  PcbBase base = build_base({PcbMessage{}, PcbMessage{}, PcbMessage{}});
  base.messages.replace(0, 4, mbf(1000000));  // far more messages than entries
  base.index.resize(8);                       // the third message has none
  board({base});
  expect_run(1, exported(shown(1, 3)));
  EXPECT_EQ(read_file(base_path(1)), with_flags_cleared(base, {0, 1}));
  EXPECT_EQ(count_of(read_file(fido(1) + "/LASTMSG.PCB")), marker(2));
}

TEST_F(ExportRun, EntriesThatNameNoMessageArePassedOver) {
  const PcbMessage m;
  PcbBase base = build_base({m, m, m, m});  // headers at 128, 256, 384, 512
  // 0, a block past the end of the file, and a block whose flag lies 505
  // bytes past 4 GiB: taken modulo 2^32 it would be the third message's flag.
  base.index = mbf(0) + mbf(1000) + mbf(33554436) + mbf(2);
  board({base});
  expect_run(1, exported(shown(1, 2)));
  EXPECT_EQ(read_file(base_path(1)), with_flags_cleared(base, {0}));
  EXPECT_EQ(snapshot(fido(1)), (Tree{{"/2.msg", default_file("")}, {"/LASTMSG.PCB", marker(1)}}));
}

// Who may read a message decides whether it goes out: anyone (blank, "-"
// read) and sender-password messages ("%", "^") are sent; receiver-only
// ("*", "+") and group-password ("!", "#", "$") messages are private and, as
// comments to the sysop ("~", "`"), stay on the board. Every flag is cleared;
// one line on standard error counts the area's private ones.
TEST_F(ExportRun, EachStatusByteSentOrKept) {
  struct Case {
    char status;
    bool sent;
  };
  const Case kCases[] = {{' ', true},  {'-', true},  {'%', true},  {'^', true},
                         {'*', false}, {'+', false}, {'!', false}, {'#', false},
                         {'$', false}, {'~', false}, {'`', false}};
  std::vector<PcbMessage> messages;
  for (const Case& c : kCases) {
    PcbMessage m;
    m.status = c.status;
    m.subject = "STATUS " + std::to_string(c.status);
    messages.push_back(m);
  }
  const PcbBase base = one_area(messages);
  const RunResult r = run();
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err, "vostrel: Echo 1: 5 private messages not sent\n");
  std::vector<std::string> sent;
  for (const auto& [name, bytes] : snapshot(fido(1))) {
    if (name != "/LASTMSG.PCB") sent.push_back(bytes.substr(72, bytes.find('\0', 72) - 72));
  }
  std::vector<std::string> want;
  for (const Case& c : kCases) {
    if (c.sent) want.push_back("STATUS " + std::to_string(c.status));
  }
  std::sort(sent.begin(), sent.end());
  std::sort(want.begin(), want.end());
  EXPECT_EQ(sent, want);
  std::vector<size_t> all;
  for (size_t k = 0; k < messages.size(); ++k) all.push_back(k);
  EXPECT_EQ(read_file(base_path(1)), with_flags_cleared(base, all));
}

// An index that names one header under two numbers: the message goes out
// once.
TEST_F(ExportRun, HeaderNamedTwiceIsSentOnce) {
  PcbBase base = build_base({PcbMessage{}, PcbMessage{}});
  base.messages.replace(0, 4, mbf(3));  // high 3
  base.index = mbf(2) + mbf(2) + mbf(3);
  board({base});
  expect_run(1, exported(shown(1, 3)));
  EXPECT_EQ(read_file(base_path(1)), with_flags_cleared(base, {0, 1}));
  EXPECT_EQ(count_of(read_file(fido(1) + "/LASTMSG.PCB")), marker(2));
}

TEST_F(ExportRun, DamagedBaseHeaderEndsTheRunBeforeAnythingIsWritten) {
  const std::string kCases[] = {mbf(1.5), mbf(-3), mbf(1e38), mbf(16777217.0 + 1)};
  for (const std::string& bad : kCases) {
    for (size_t at : {size_t{0}, size_t{4}}) {
      SCOPED_TRACE(hex(bad) + " at " + std::to_string(at));
      PcbBase base = build_base({PcbMessage{}});
      base.messages.replace(at, 4, bad);
      board({base});
      write_file(dir_ / "pcb/area1.NDX", base.index);
      const Tree before = snapshot(dir_.path());
      expect_run(2, aborted("", "pcb\\area1", 13));
      EXPECT_EQ(snapshot(dir_.path()), before);
    }
  }
}

// A header that the index names and that cannot be a message means a
// damaged base or index: the run ends with invalid data naming the base
// before anything is written, also for the flagged messages before it.
TEST_F(ExportRun, DamagedBaseOrIndexEndsTheRunBeforeAnythingIsWritten) {
  struct Case {
    const char* what;
    std::function<void(PcbBase&)> damage;
  };
  const Case kCases[] = {
      {"a block count of 0", [](PcbBase& b) { b.messages[b.headers[1] + 9] = 0; }},
      {"a number below the one before",
       [](PcbBase& b) { b.messages.replace(b.headers[2] + 1, 4, mbf(1)); }},
      {"a number that is no whole number",
       [](PcbBase& b) { b.messages.replace(b.headers[1] + 1, 4, mbf(2.5)); }},
      {"an entry naming the base header's block", [](PcbBase& b) { b.index.replace(4, 4, mbf(1)); }},
      {"a message running past the end before the last one named",
       [](PcbBase& b) { b.messages[b.headers[1] + 9] = 100; }},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(fido(1));
    PcbBase base = build_base({PcbMessage{}, PcbMessage{}, PcbMessage{}});
    c.damage(base);
    board({base});
    const Tree before = snapshot(dir_.path());
    expect_run(2, aborted("", "pcb\\area1", 13));
    EXPECT_EQ(snapshot(dir_.path()), before);
  }
}

TEST_F(ExportRun, OriginText) {
  struct Case {
    const char* what;
    const char* origin_file;  // nullptr: none
    std::string origin_line;
  };
  const Case kCases[] = {
      {"no ORIGIN file: the default text", nullptr, kDefaultOrigin},
      {"blanks around the first line removed", "   Board of Tests   \r\nSecond line\r\n",
       " * Origin: Board of Tests (1:234/5)"},
      {"an empty ORIGIN file", "", " * Origin:  (1:234/5)"},
      {"LF line ends", "Board of Tests\nSecond line\n", " * Origin: Board of Tests (1:234/5)"},
      {"one line without a line end", "Board of Tests", " * Origin: Board of Tests (1:234/5)"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(fido(1));
    make_dir(fido(1));
    if (c.origin_file != nullptr) write_file(fido(1) + "/ORIGIN", c.origin_file);
    one_area({PcbMessage{}});
    expect_run(1, exported(shown(1, 2)));
    EXPECT_EQ(read_file(fido(1) + "/2.msg"), default_file("", c.origin_line));
  }
}

TEST_F(ExportRun, ReadOnlyIndexAndOriginAreEnough) {
  make_dir(fido(1));
  write_file(fido(1) + "/ORIGIN", "  Kept Board\r\n");
  one_area({PcbMessage{}});
  set_read_only(fido(1) + "/ORIGIN", true);
  set_read_only(base_path(1) + ".NDX", true);
  expect_run(1, exported(shown(1, 2)));
  EXPECT_EQ(read_file(fido(1) + "/2.msg"), default_file("", " * Origin: Kept Board (1:234/5)"));
}

TEST_F(ExportRun, MissingIndexShowsItsPathAsConfigured) {
  one_area({PcbMessage{}});
  fs::remove(base_path(1) + ".NDX");
  const Tree before = snapshot(dir_.path());
  expect_run(2, aborted("", "pcb\\area1.NDX", 2));
  EXPECT_EQ(snapshot(dir_.path()), before);
}

TEST_F(ExportRun, TenFilesReceiveElevenToThirteen) {
  make_dir(fido(1));
  Tree want;
  for (int n = 1; n <= 10; ++n) {
    const std::string name = "/" + std::to_string(n) + ".MSG";
    write_file(fido(1) + name, "old message " + std::to_string(n));
    want[name] = "old message " + std::to_string(n);
  }
  write_file(fido(1) + "/LASTMSG.PCB", marker(10));  // all ten imported
  PcbMessage m;
  one_area({m, m, m});
  expect_run(1, exported(shown(1, 13)));
  for (int n = 11; n <= 13; ++n) want["/" + std::to_string(n) + ".msg"] = default_file("");
  want["/LASTMSG.PCB"] = marker(13);
  EXPECT_EQ(snapshot(fido(1)), want);
}

// Files waiting for import in an area (more message files than the marker
// counts, or two or more without a marker): that area is left alone, its
// flags kept and its marker as it was; the other areas go on; exit code 2.
TEST_F(ExportRun, AreaWithFilesWaitingForImportIsLeftAlone) {
  struct Case {
    const char* what;
    const char* marker;  // nullptr: none
    int files;
  };
  const Case kCases[] = {{"marker 1, two files", "\x01", 2}, {"no marker, two files", nullptr, 2}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(fido(1));
    fs::remove_all(fido(2));
    const PcbBase first = build_base({PcbMessage{}});
    const PcbBase second = build_base({PcbMessage{}});
    board({first, second});
    for (int n = 1; n <= c.files; ++n) write_file(fido(1) + "/" + std::to_string(n) + ".MSG", "tossed");
    if (c.marker != nullptr) write_file(fido(1) + "/LASTMSG.PCB", std::string(c.marker, 1) + '\0');
    const Tree before = snapshot(fido(1));
    const RunResult r = run();
    EXPECT_EQ(r.exit_code, 2);
    const std::vector<std::string> rows = dump_lines(r.out);
    ASSERT_GT(rows.size(), 13u);
    EXPECT_EQ(rows[9], "  FIDO1\\*.MSG waits for import: run /I first");
    EXPECT_EQ(rows[13], "  Exit Errorlevel 2");
    EXPECT_EQ(snapshot(fido(1)), before);
    EXPECT_EQ(read_file(base_path(1)), first.messages);
    EXPECT_EQ(read_file(base_path(2)), with_flags_cleared(second, {0}));
    EXPECT_EQ(count_of(read_file(fido(2) + "/LASTMSG.PCB")), marker(1));
  }
}

TEST_F(ExportRun, SecondRunExportsNothing) {
  PcbMessage m;
  one_area({m, m});
  expect_run(1, exported(shown(1, 3)));
  const Tree after_first = snapshot(dir_.path());
  expect_run(0, nothing_exported());
  EXPECT_EQ(snapshot(dir_.path()), after_first);
}

TEST_F(ExportRun, ImportAfterwardsDoesNotTakeTheFilesBackIn) {
  PcbMessage m;
  m.text = "Going out\xE3";
  make_dir(fido(1));
  write_file(fido(1) + "/1.MSG", "the tosser's own");
  one_area({m, m});
  expect_run(1, exported(shown(1, 3)));
  const Tree after_export = snapshot(dir_.path());
  const RunResult r = run("/I");
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(row(dump_lines(r.out), 7), "  No FIDO1\\*.MSG to process");
  EXPECT_EQ(snapshot(dir_.path()), after_export);
}

TEST_F(ExportRun, ExistingFilesAreNeverOverwritten) {
  struct Case {
    const char* what;
    std::vector<const char*> files;
    const char* read_only;  // nullptr: none
    std::vector<const char*> new_files;
    int marker;
  };
  const Case kCases[] = {
      {"a gap: 3 files, 4.MSG taken", {"1.MSG", "2.MSG", "4.MSG"}, nullptr,
       {"5.msg", "6.msg"}, 5},
      {"a read-only file, counted as the import counts it", {"1.MSG", "2.MSG", "3.MSG"}, "3.MSG",
       {"4.msg", "5.msg"}, 5},
      {"another letter case", {"1.MSG", "2.msg", "3.Msg"}, nullptr, {"4.msg", "5.msg"}, 5},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(fido(1));
    make_dir(fido(1));
    Tree want;
    for (const char* name : c.files) {
      write_file(fido(1) + "/" + name, std::string("kept ") + name);
      want[std::string("/") + name] = std::string("kept ") + name;
    }
    if (c.read_only != nullptr) set_read_only(fido(1) + "/" + c.read_only, true);
    write_file(fido(1) + "/LASTMSG.PCB", marker(3));  // nothing waits for import
    PcbMessage m;
    one_area({m, m});
    expect_run(1, exported("PCB\\AREA1  ->  FIDO1\\" + upper_name(c.new_files.back())));
    for (const char* name : c.new_files) want[std::string("/") + name] = default_file("");
    want["/LASTMSG.PCB"] = marker(c.marker);
    EXPECT_EQ(snapshot(fido(1)), want);
  }
}

// A new name has at most eight digits, as the import's *.MSG mask counts
// them: the message that would need a ninth keeps its flag, no file is made
// for it, the marker counts only the files made, and the run ends naming the
// directory.
TEST_F(ExportRun, NoNameTheImportCannotCount) {
  struct Case {
    const char* what;
    const char* highest;              // the directory's one message file
    std::vector<const char*> made;    // the new files
    std::vector<size_t> cleared;      // the messages whose flag goes
    int code;
  };
  const Case kCases[] = {
      {"room for both", "99999997.MSG", {"99999998.msg", "99999999.msg"}, {0, 1}, 1},
      {"room for one", "99999998.MSG", {"99999999.msg"}, {0}, 2},
      {"room for none", "99999999.MSG", {}, {}, 2},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(fido(1));
    make_dir(fido(1));
    write_file(fido(1) + "/" + c.highest, "kept");
    write_file(fido(1) + "/LASTMSG.PCB", marker(1));  // nothing waits for import
    PcbMessage m;
    const PcbBase base = one_area({m, m});
    const RunResult r = run();
    EXPECT_EQ(r.exit_code, c.code);
    if (c.code == 2) {
      const std::string row7 = c.made.empty() ? "" : shown(1, 99999999);
      EXPECT_EQ(dump_lines(r.out), aborted(row7, "fido1\\", 13));
    }
    Tree want{{std::string("/") + c.highest, "kept"},
              {"/LASTMSG.PCB", marker(1 + static_cast<int>(c.made.size()))}};
    for (const char* name : c.made) want[std::string("/") + name] = default_file("");
    EXPECT_EQ(snapshot(fido(1)), want);
    EXPECT_EQ(read_file(base_path(1)), with_flags_cleared(base, c.cleared));
  }
}

// Found before the walk: no flag is cleared and no file written.
TEST_F(ExportRun, MissingDirectoryKeepsTheFlag) {
  const PcbBase base = build_base({PcbMessage{}});
  board({base});
  fs::remove_all(fido(1));
  expect_run(2, aborted("", "vostrel.cfg line 4 names no directory: fido1\\", 3));
  EXPECT_EQ(read_file(base_path(1)), base.messages);
  EXPECT_FALSE(exists(fido(1)));
}

// Failures the host makes: a refused create (what a read-only directory
// gives), a full disk and a short write of the new file. The second message
// meets the failure; the first is committed before the run ends. Creates:
// the marker (1), the files (2, 3). Writes: the marker's first record (1),
// the first file (2), the second file (3); the flags and the marker's count
// follow at the commit.
TEST_F(ExportRun, FailedFileKeepsTheFlagAndLeavesNothingBehind) {
  struct Case {
    const char* what;
    host::Call kind;
    int k;
    int error;
    bool short_write;
    int dos_error;
  };
  const Case kCases[] = {
      {"create refused", host::Call::kCreate, 3, EACCES, false, 5},
      {"create on a full disk", host::Call::kCreate, 3, ENOSPC, false, 29},
      {"disk full", host::Call::kWrite, 3, ENOSPC, false, 29},
      {"I/O error", host::Call::kWrite, 3, EIO, false, 29},
      {"short write", host::Call::kWrite, 3, 0, true, 29},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(fido(1));
    PcbMessage m;
    m.text = "Some text\xE3";
    const PcbBase base = one_area({m, m});
    host::FaultyFiles faulty(host::posix_files());
    if (c.short_write) {
      faulty.short_write(c.k, 100);
    } else {
      faulty.fail_call(c.k, c.error, c.kind);
    }
    int code;
    {
      host::UseFiles use(faulty);
      code = run_in_process({"/G:vostrel.cfg", "/E"}, dir_.path());
    }
    EXPECT_TRUE(faulty.fired());
    EXPECT_EQ(code, 2);
    EXPECT_EQ(dump_lines(host::screen().dump()),
              aborted(shown(1, 3), "fido1\\3.msg", c.dos_error));
    EXPECT_EQ(read_file(base_path(1)), with_flags_cleared(base, {0}));
    EXPECT_EQ(snapshot(fido(1)), (Tree{{"/2.msg", default_file("Some text\r" +
                                                               std::string(118, ' '))},
                                       {"/LASTMSG.PCB", marker(1)}}));
  }
}

// The process may have no more files open when the second file is made:
// the first is committed (which closes it) and the second made again, under
// the next number.
TEST_F(ExportRun, TooManyOpenFilesCommitsTheBatchAndGoesOn) {
  PcbMessage m;
  m.text = "Some text\xE3";
  const PcbBase base = one_area({m, m});
  host::FaultyFiles faulty(host::posix_files());
  faulty.fail_call(3, EMFILE, host::Call::kCreate);
  int code;
  {
    host::UseFiles use(faulty);
    code = run_in_process({"/G:vostrel.cfg", "/E"}, dir_.path());
  }
  EXPECT_TRUE(faulty.fired());
  EXPECT_EQ(code, 1);
  EXPECT_EQ(read_file(base_path(1)), with_flags_cleared(base, {0, 1}));
  const std::string file = default_file("Some text\r" + std::string(118, ' '));
  EXPECT_EQ(snapshot(fido(1)), (Tree{{"/2.msg", file}, {"/3.msg", file}, {"/LASTMSG.PCB", marker(2)}}));
}

// Fails the k-th read of exactly `size` bytes, or the k-th positioning to
// byte `offset` from the start, with an I/O error (DOS 29).
class FailMatching : public host::FaultyFiles {
 public:
  FailMatching() : FaultyFiles(host::posix_files()) {}
  void fail_read(size_t size, int k) { read_size_ = size, k_ = k; }
  void fail_seek(int64_t offset, int k) { seek_to_ = offset, k_ = k; }
  host::Io read(int handle, uint8_t* data, size_t n) override {
    if (n == read_size_ && ++seen_ == k_) return hit();
    return FaultyFiles::read(handle, data, n);
  }
  host::Io seek(int handle, int64_t offset, int origin) override {
    if (origin == 0 && offset == seek_to_ && ++seen_ == k_) return hit();
    return FaultyFiles::seek(handle, offset, origin);
  }
  bool hit_once() const { return hits_ == 1; }

 private:
  host::Io hit() {
    ++hits_;
    return host::Io{-1, 29};
  }
  size_t read_size_ = static_cast<size_t>(-1);
  int64_t seek_to_ = -1;
  int k_ = 0;
  int seen_ = 0;
  int hits_ = 0;
};

// Two messages of two body blocks each: headers at 128 and 512, bodies at
// 256 and 640, echo flags at 249 and 633. The message file is read 64 KiB at
// a time from a header on, so one read holds both. When that read fails, the
// run ends before anything is written (the flags stay "E"); when the second
// flag cannot be blanked, the commit of both is undone (their files removed,
// the first flag "E" again) and the run ends: the marker counts no file.
TEST_F(ExportRun, FailedReadOrPositioningInTheBaseLosesNothing) {
  struct Case {
    const char* what;
    size_t read_size;  // 0: a positioning fails
    int64_t seek_to;
    bool aborted;
  };
  const Case kCases[] = {
      {"read of the base", 65536, -1, false},
      {"positioning for the read", 0, 128, false},
      {"positioning to blank the flag", 0, 633, true},
  };
  const std::string file = default_file(std::string(200, 'x') + "\r" + std::string(55, ' '));
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(fido(1));
    PcbMessage m;
    m.text = std::string(200, 'x') + "\xE3";
    const PcbBase base = one_area({m, m});
    FailMatching faulty;
    if (c.read_size != 0) {
      faulty.fail_read(c.read_size, 1);
    } else {
      faulty.fail_seek(c.seek_to, 1);
    }
    int code;
    {
      host::UseFiles use(faulty);
      code = run_in_process({"/G:vostrel.cfg", "/E"}, dir_.path());
    }
    EXPECT_TRUE(faulty.hit_once());
    EXPECT_EQ(code, 2);
    if (c.aborted) {
      EXPECT_EQ(dump_lines(host::screen().dump()), aborted(shown(1, 3), "pcb\\area1", 29));
      EXPECT_EQ(read_file(base_path(1)), base.messages);
      EXPECT_EQ(snapshot(fido(1)), (Tree{{"/LASTMSG.PCB", marker(0)}}));
    } else {
      EXPECT_EQ(dump_lines(host::screen().dump()), aborted("", "pcb\\area1", 29));
      EXPECT_EQ(read_file(base_path(1)), base.messages);
      EXPECT_EQ(snapshot(fido(1)), Tree{});
    }
  }
}

// The marker and the log: a write that fails or comes up short ends the run
// with that file's label. Writes: the marker's first record (1), which holds
// the count of the files there (none: an old longer file is rewritten
// whole), the files (2, 3), the flags (4, 5), the marker's count (6), the
// log (7). A marker that cannot take its first record stops the area before
// anything is sent; one that cannot take the count undoes the batch (files
// removed, flags "E" again).
TEST_F(ExportRun, FailedMarkerOrLogWriteEndsTheRun) {
  struct Case {
    const char* what;
    int k;
    bool short_write;
    const char* label;
    std::string marker_left;
    int sent;  // messages done
  };
  const Case kCases[] = {
      {"marker's first record, disk full", 1, false, "fido1\\LASTMSG.PCB", marker(7), 0},
      {"marker's count, short write", 6, true, "fido1\\LASTMSG.PCB", marker(0), 0},
      {"log, disk full", 7, false, "fido.log", marker(2), 2},
      {"log, short write", 7, true, "fido.log", marker(2), 2},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(fido(1));
    PcbMessage m;
    const PcbBase base = one_area({m, m});
    write_file(fido(1) + "/LASTMSG.PCB", marker(7) + "xy");
    host::FaultyFiles faulty(host::posix_files());
    if (c.short_write) {
      faulty.short_write(c.k, 1);
    } else {
      faulty.fail_call(c.k, ENOSPC);
    }
    int code;
    {
      host::UseFiles use(faulty);
      code = run_in_process({"/G:vostrel.cfg", "/E"}, dir_.path());
    }
    EXPECT_TRUE(faulty.fired());
    EXPECT_EQ(code, 2);
    EXPECT_EQ(dump_lines(host::screen().dump()),
              aborted(c.k == 1 ? "" : shown(1, 3), c.label, 29));
    std::vector<size_t> cleared;
    for (int i = 0; i < c.sent; ++i) cleared.push_back(static_cast<size_t>(i));
    EXPECT_EQ(read_file(base_path(1)), with_flags_cleared(base, cleared));
    EXPECT_EQ(count_of(read_file(fido(1) + "/LASTMSG.PCB")), c.marker_left);
    EXPECT_EQ(exists(fido(1) + "/3.msg"), c.sent == 2);
  }
}

}  // namespace
}  // namespace vostrel::testing
