// The /I run end to end: the built program (and, where a disk fault is
// needed, the entry function in this process with a failing file layer) on
// areas in temporary directories. Screens are compared row for row, message
// bases, indexes and markers byte for byte.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "host/dos_error.h"
#include "host/files.h"
#include "host/testing/forwarding_files.h"
#include "host/screen.h"
#include "tests/support/stored_files.h"
#include "run/run_state.h"
#include "tests/support/test_support.h"

namespace vostrel::testing {
namespace {

using Lines = std::vector<std::string>;

constexpr char kDate[] = "05 Jan 91  12:34:56";  // stored as 01-05-91, 12:34
const std::string kEnd = "\xE3";                  // the stored line end

// The stored form of lines, each followed by the line end.
std::string stored_text(const Lines& lines) {
  std::string out;
  for (const std::string& line : lines) out += line + kEnd;
  return out;
}

// A message as the import stores it, written out field by field.
struct Stored {
  double number;
  std::string to;
  std::string from;
  std::string subject;  // as it must stand in the 25-byte field
  std::string text;     // the stored text, without its fill
  std::string date = "01-05-91";
  std::string time = "12:34";
};

std::string stored_bytes(const Stored& m) {
  PcbMessage stored;
  stored.echo = ' ';
  stored.date = m.date;
  stored.time = m.time;
  stored.to = m.to;
  stored.from = m.from;
  stored.subject = m.subject;
  stored.text = m.text;
  return pcb_message(stored, m.number);
}

// An area in a temporary directory: FidoNet directory "fido", message base
// "msgs" with the index "msgs.ndx" (the configuration names them in DOS
// form, fido\ and msgs, so the index is looked up as MSGS.NDX).
class Area {
 public:
  Area() {
    make_dir(dir_ / "fido");
    write_file(dir_ / "v.cfg", config_text({{"Area one", "fido\\", "msgs"}}));
  }

  // n.MSG in the FidoNet directory.
  void message(int n, const std::string& from, const std::string& to, const std::string& subject,
               const std::string& body) {
    write_file(fido(std::to_string(n) + ".MSG"), fido_message(from, to, subject, kDate, body));
  }
  void message(int n, const std::string& body) {
    message(n, "Ann Smith", "Bob Jones", "Note " + std::to_string(n), body);
  }
  // Messages 1 to n, each with the body "Text n".
  void messages(int n) {
    for (int i = 1; i <= n; ++i) message(i, "Text " + std::to_string(i) + "\r");
  }

  // A base holding high / low / active and that many one-block messages, and
  // an index of 1024 entries of 7.
  void base(double high, double low, double active, int stored) {
    std::string file = base_header(high, low, active);
    for (int i = 1; i <= stored; ++i) file += stored_message(i, 1);
    write_file(dir_ / "msgs", file);
    write_file(dir_ / "msgs.ndx", old_index());
  }
  static std::string old_index() { return index_entries(std::vector<double>(1024, 7)); }
  // The marker file's bytes.
  void marker(const std::string& bytes) { write_file(fido("LASTMSG.PCB"), bytes); }

  std::string path(const std::string& name) const { return dir_ / name; }
  std::string fido(const std::string& name) const { return dir_ / ("fido/" + name); }
  std::string read(const std::string& name) const { return read_file(dir_ / name); }
  bool has(const std::string& name) const { return exists(dir_ / name); }

  RunResult run(std::vector<std::string> options = {}) const {
    options.insert(options.begin(), {"/G:v.cfg", "/I"});
    return run_vostrel(options, dir_.path());
  }
  // Every file and directory of the area made the user's (and group's).
  void hand_to(unsigned user) const {
    EXPECT_EQ(::chown(dir_.path().c_str(), user, user), 0);
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir_.path())) {
      EXPECT_EQ(::chown(e.path().c_str(), user, user), 0) << e.path();
    }
  }
  // The run as that user (0: as this process).
  RunResult run_as(unsigned user) const {
    RunOptions options;
    options.user = user;
    return run_vostrel({"/G:v.cfg", "/I"}, dir_.path(), options);
  }
  // The same run by the entry function in this process; the dump of its
  // screen goes to out.
  int run_here(Lines& out) const {
    int code = run_in_process({"/G:v.cfg", "/I"}, dir_.path());
    out = dump_lines(host::screen().dump());
    return code;
  }

 private:
  TempDir dir_;
};

// What the import stores for a message written by Area::messages().
Stored plain(double number, int n) {
  return {number, "BOB JONES", "ANN SMITH", "NOTE " + std::to_string(n),
          stored_text({"Text " + std::to_string(n)})};
}

// The screen of an import run up to its mode line.
ExpectedScreen banner() {
  reset_run_state();
  const RunState& fresh = run_state();
  ExpectedScreen s;
  s.at(1, 2, fresh.TITLE1).at(2, 2, fresh.TITLE2).at(3, 2, fresh.TITLE3);
  s.at(5, 2, "Mode: IMPORT");
  return s;
}

// The message shown on rows 7 and 9: n.MSG of the area, total counted.
ExpectedScreen& showing(ExpectedScreen& s, int n, int total) {
  s.at(7, 2, "FIDO\\" + std::to_string(n) + ".MSG  ->  MSGS");
  return s.at(9, 2, "Total Msgs Processed: " + std::to_string(total));
}

// The screen after a run whose last message was n.MSG, ending with code.
Lines screen_after(int n, int total, int code) {
  ExpectedScreen s = banner();
  showing(s, n, total).at(13, 2, "Exit Errorlevel " + std::to_string(code));
  return s.lines();
}

Lines nothing_to_do() {
  ExpectedScreen s = banner();
  s.at(7, 2, "No FIDO\\*.MSG to process").at(13, 2, "Exit Errorlevel 0");
  return s.lines();
}

// The screen of a run ended by the file-error check with DOS error code and
// the label naming the file, after n.MSG was shown (none when n is 0).
Lines aborted(int n, int code, const std::string& label) {
  ExpectedScreen s = banner();
  if (n > 0) showing(s, n, n);
  s.at(11, 2, label);
  s.at(13, 2, "File Error " + std::to_string(code) + " has occured. Aborting...");
  s.at(15, 2, "Exit Errorlevel 2");
  return s.lines();
}

// The index after a rebuild of messages at the given header blocks over an
// index of 1024 entries of 7.
std::string rebuilt_index(const std::vector<double>& blocks) {
  std::vector<double> entries(1024, 7);
  for (size_t i = 0; i < blocks.size(); ++i) entries[i] = blocks[i];
  return index_entries(entries);
}

// Header blocks 2, 3, ... of n one-block messages, then those of added
// two-block messages.
std::vector<double> one_block_each(int n, int added = 0) {
  std::vector<double> v;
  for (int i = 0; i < n; ++i) v.push_back(2 + i);
  for (int i = 0; i < added; ++i) v.push_back(2 + n + 2 * i);
  return v;
}

std::string count_bytes(int n) { return std::string(1, static_cast<char>(n)) + std::string(1, '\0'); }

// Which files are taken in, by what the marker holds and how many message
// files the area has.
TEST(ImportRun, MarkerDecidesWhatIsTakenIn) {
  struct Case {
    const char* name;
    bool has_marker;
    std::string marker;
    int files;
    std::vector<int> imported;  // message files stored, in order
    std::string marker_after;   // "" when there is no marker afterwards
  };
  const Case cases[] = {
      {"no marker, one file", false, "", 1, {}, ""},
      {"no marker, two files", false, "", 2, {1, 2}, count_bytes(2)},
      {"marker 5, five files", true, count_bytes(5), 5, {}, count_bytes(5)},
      {"marker 5, eight files", true, count_bytes(5), 8, {6, 7, 8}, count_bytes(8)},
      {"empty marker", true, "", 3, {1, 2, 3}, count_bytes(3)},
      {"marker above the count", true, count_bytes(9), 4, {}, count_bytes(9)},
      {"a 4-byte marker counts by its first 2 bytes", true, count_bytes(2) + "\x07\x07", 3, {3},
       count_bytes(3)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Area a;
    a.base(10, 1, 10, 10);
    const std::string before = a.read("msgs");
    a.messages(c.files);
    if (c.has_marker) a.marker(c.marker);

    RunResult r = a.run();

    const int stored = static_cast<int>(c.imported.size());
    std::string want = base_header(10 + stored, 1, 10 + stored) + before.substr(128);
    double number = 11;
    for (int n : c.imported) want += stored_bytes(plain(number++, n));
    EXPECT_EQ(hex(a.read("msgs")), hex(want));
    if (stored == 0) {
      // Nothing new, but an index that does not name the base's last
      // message is rebuilt.
      EXPECT_EQ(r.exit_code, 0);
      EXPECT_EQ(dump_lines(r.out), nothing_to_do());
      EXPECT_EQ(hex(a.read("msgs.ndx")), hex(rebuilt_index(one_block_each(10, 0))));
    } else {
      EXPECT_EQ(r.exit_code, 1);
      EXPECT_EQ(dump_lines(r.out), screen_after(c.files, stored, 1));
      EXPECT_EQ(hex(a.read("msgs.ndx")), hex(rebuilt_index(one_block_each(10, stored))));
    }
    ASSERT_EQ(a.has("fido/LASTMSG.PCB"), !c.marker_after.empty());
    if (!c.marker_after.empty()) {
      EXPECT_EQ(hex(a.read("fido/LASTMSG.PCB").substr(0, 2)), hex(c.marker_after));
    }
  }
}

// Files come in numeric order, and the base header grows by one per message:
// 10 / 1 / 10 becomes 12 / 1 / 12 with messages 11 and 12; bytes 12 to 127
// of block 1 stay as they were.
TEST(ImportRun, NumericOrderAndBaseHeader) {
  Area a;
  a.base(10, 1, 10, 10);
  const std::string before = a.read("msgs");
  for (int n : {10, 2, 9, 1, 11, 3, 4, 5, 6, 7, 8, 12}) a.message(n, "Text " + std::to_string(n) + "\r");
  a.marker(count_bytes(10));

  RunResult r = a.run();

  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(dump_lines(r.out), screen_after(12, 2, 1));
  const std::string want = base_header(12, 1, 12) + before.substr(128) +
                           stored_bytes(plain(11, 11)) + stored_bytes(plain(12, 12));
  EXPECT_EQ(hex(a.read("msgs")), hex(want));
  EXPECT_EQ(hex(a.read("msgs.ndx")), hex(rebuilt_index(one_block_each(10, 2))));
  EXPECT_EQ(hex(a.read("fido/LASTMSG.PCB").substr(0, 2)), hex(count_bytes(12)));
}

const std::string kSample =
    "\x01MSGID: 1:2/3 abcd\rHello there\r\r--- Editor 1.0\r * Origin: My BBS (1:2/3)\r"
    "SEEN-BY: 2/3 4\r\x01PATH: 2/3\r";

// The fixed name rules, the field widths, the skipped author (counted, not
// stored), an empty text, and the body conversion without options, marks out
// of order included.
TEST(ImportRun, NamesFieldsAndBodies) {
  Area a;
  a.base(0, 0, 0, 0);
  a.message(1, "  odell PRAYNE ", " Odell Prayne  ", "  hello world  ", kSample);
  a.message(2, "", "   ", "", "Two\r");
  a.message(3, "  qmail v1.00  ", "Sue", "Skipped", "Three\r");
  a.message(4, "\t", std::string(30, 'a'), std::string(30, 'b'), "Text\r * Origin: X\r--- Ed\r");
  a.message(5, "Ann", "Bob", "x" + std::string(23, ' ') + "yz", "");
  a.message(6, std::string(77, 'm') + "\r" + std::string(49, 'n') + "\r");  // 128 bytes stored

  RunResult r = a.run();

  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(dump_lines(r.out), screen_after(6, 6, 1));
  const Stored want[] = {
      {1, "TOBIAS VRELL", "TOBIAS VRELL", "HELLO WORLD", stored_text({"Hello there", "", " "})},
      {2, "ALL", "AUTHOR UNKNOWN", "???", stored_text({"Two"})},
      {3, std::string(25, 'A'), "AUTHOR UNKNOWN", std::string(24, 'B'),
       stored_text({"Text", " * Origin: X", "--- Ed"})},
      {4, "BOB", "ANN", "X", ""},
      {5, "BOB JONES", "ANN SMITH", "NOTE 6", stored_text({std::string(77, 'm'), std::string(49, 'n')})},
  };
  std::string file = base_header(5, 0, 5);
  for (const Stored& m : want) file += stored_bytes(m);
  EXPECT_EQ(hex(a.read("msgs")), hex(file));
  EXPECT_EQ(file.size(), 128u * 10);  // the 128-byte text has no fill
  // Low 0: entries for the numbers 0 to 5, each message at its number's.
  EXPECT_EQ(hex(a.read("msgs.ndx")), hex(rebuilt_index({0, 2, 4, 6, 8, 9})));
  EXPECT_EQ(hex(a.read("fido/LASTMSG.PCB").substr(0, 2)), hex(count_bytes(6)));
}

// The four switches keep the control, tear, origin and SEEN-BY lines.
TEST(ImportRun, SwitchesKeepTheLines) {
  Area a;
  a.base(0, 0, 0, 0);
  a.message(1, kSample);
  a.message(2, "--- Ed\r * Origin: X\r");

  RunResult r = a.run({"/k", "/T", "/o", "/S"});

  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(dump_lines(r.out), screen_after(2, 2, 1));
  Stored one = plain(1, 1), two = plain(2, 2);
  one.text = stored_text({"MSGID: 1:2/3 abcd", "Hello there", "", "--- Via Vostrel 1.03",
                          " * Origin: My BBS (1:2/3)", "SEEN-BY: 2/3 4", "PATH: 2/3"});
  two.text = stored_text({"", "--- Via Vostrel 1.03", " * Origin: X"});
  EXPECT_EQ(hex(a.read("msgs")), hex(base_header(2, 0, 2) + stored_bytes(one) + stored_bytes(two)));
}

// A body of about 100 KB is stored as consecutive messages of whole lines,
// each within 255 blocks, that together hold all of its text; the file counts
// once.
TEST(ImportRun, LongBodyIsStoredInParts) {
  Area a;
  a.base(10, 1, 10, 10);
  std::string body;
  Lines lines;
  for (int i = 0; i < 1300; ++i) {
    std::string line = "Line " + std::to_string(i) + " ";
    line += std::string(77 - line.size(), static_cast<char>('a' + i % 26));
    lines.push_back(line);
    body += line + "\r";
  }
  a.message(1, body);
  a.message(2, "Text 2\r");

  RunResult r = a.run();

  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(dump_lines(r.out), screen_after(2, 2, 1));
  const std::string file = a.read("msgs");
  const std::vector<StoredMessage> walked = walk_base(file);
  ASSERT_EQ(walked.size(), 10u + 4 + 1);
  // 416 lines of 78 bytes fit in 32,512 bytes: parts of 416, 416, 416, 52.
  const size_t part_lines[] = {416, 416, 416, 52};
  size_t next = 0;
  std::vector<double> blocks = one_block_each(10);
  for (size_t p = 0; p < 4; ++p) {
    SCOPED_TRACE(p);
    const StoredMessage& m = walked[10 + p];
    Stored want = plain(11.0 + p, 1);
    want.text = stored_text(Lines(lines.begin() + next, lines.begin() + next + part_lines[p]));
    next += part_lines[p];
    EXPECT_LE(m.blocks(), 255);
    EXPECT_EQ(hex(m.head + m.body), hex(stored_bytes(want)));
    blocks.push_back(m.block);
  }
  EXPECT_EQ(next, lines.size());
  EXPECT_EQ(hex(walked[14].head + walked[14].body), hex(stored_bytes(plain(15, 2))));
  blocks.push_back(walked[14].block);
  EXPECT_EQ(walked[14].block * 128 + 128, file.size());
  EXPECT_EQ(hex(file.substr(0, 12)), hex(mbf(15) + mbf(1) + mbf(15)));
  EXPECT_EQ(hex(a.read("msgs.ndx")), hex(rebuilt_index(blocks)));
}

// An area without work after one that stored messages keeps the exit code
// 1; row 7 then names the area, row 9 keeps the total.
TEST(ImportRun, LaterAreaWithoutWorkKeepsTheCode) {
  Area a;
  make_dir(a.path("fido2"));
  write_file(a.path("v.cfg"), config_text({{"One", "fido\\", "msgs"}, {"Two", "fido2\\", "base2"}}));
  a.base(0, 0, 0, 0);
  a.messages(2);

  RunResult r = a.run();

  EXPECT_EQ(r.exit_code, 1);
  ExpectedScreen s = banner();
  showing(s, 2, 2).clear(7, 2, 7, 78).at(7, 2, "No FIDO2\\*.MSG to process");
  s.at(13, 2, "Exit Errorlevel 1");
  EXPECT_EQ(dump_lines(r.out), s.lines());
  EXPECT_FALSE(a.has("fido2/LASTMSG.PCB"));
  EXPECT_FALSE(a.has("base2"));
}

// An area of three empty lines counts *.MSG in the current directory and has
// nothing to do there; its base is never looked for.
TEST(ImportRun, EmptyAreaLinesLookInTheCurrentDirectory) {
  Area a;
  write_file(a.path("v.cfg"), config_text({{"", "", ""}}));
  write_file(a.path("1.MSG"), fido_message("A", "B", "S", kDate, "x\r"));

  RunResult r = a.run();

  EXPECT_EQ(r.exit_code, 0);
  ExpectedScreen s = banner();
  s.at(7, 2, "No *.MSG to process").at(13, 2, "Exit Errorlevel 0");
  EXPECT_EQ(dump_lines(r.out), s.lines());
  EXPECT_FALSE(a.has("LASTMSG.PCB"));
}

// An area whose FidoNet directory is missing ends the run, naming the
// configuration's line and the directory as configured, before anything is
// written.
TEST(ImportRun, MissingDirectoryEndsTheRun) {
  Area a;
  write_file(a.path("v.cfg"), config_text({{"Gone", "nodir\\", "msgs"}}));
  a.base(0, 0, 0, 0);
  const std::string base = a.read("msgs");

  RunResult r = a.run();

  EXPECT_EQ(r.exit_code, 2);
  ExpectedScreen s = banner();
  s.at(11, 2, "v.cfg line 4 names no directory: nodir\\").at(13, 2, "File Error 3 has occured. Aborting...");
  s.at(15, 2, "Exit Errorlevel 2");
  EXPECT_EQ(dump_lines(r.out), s.lines());
  EXPECT_EQ(a.read("msgs"), base);
  EXPECT_EQ(a.read("msgs.ndx"), Area::old_index());
}

// The index rebuild's reports: a missing index in the first area and work in
// the second end the run with 3; a too-short index is lengthened.
TEST(ImportRun, IndexReportsEndWithThree) {
  Area a;
  make_dir(a.path("fido2"));
  write_file(a.path("v.cfg"), config_text({{"One", "fido\\", "msgs"}, {"Two", "fido2\\", "base2"}}));
  a.base(0, 0, 0, 0);
  std::filesystem::remove(a.path("msgs.ndx"));
  a.messages(2);
  write_file(a.path("base2"), base_header(0, 0, 0));
  write_file(a.path("base2.ndx"), "");
  write_file(a.path("fido2/1.MSG"), fido_message("A", "B", "S", kDate, "x\r"));
  write_file(a.path("fido2/2.MSG"), fido_message("A", "B", "S", kDate, "y\r"));

  RunResult r = a.run();

  EXPECT_EQ(r.exit_code, 3);
  ExpectedScreen s = banner();
  s.at(11, 2, "MSGS.NDX is missing. Run PCBPACK!");
  s.clear(11, 2, 13, 78).at(11, 2, "INCREASE INDEX BLOCK SIZE FOR BASE2.NDX");
  s.at(7, 2, "FIDO2\\2.MSG  ->  BASE2").at(9, 2, "Total Msgs Processed: 4");
  s.at(13, 2, "Exit Errorlevel 3");
  EXPECT_EQ(dump_lines(r.out), s.lines());
  EXPECT_FALSE(a.has("msgs.ndx"));
  EXPECT_FALSE(a.has("MSGS.NDX"));
  EXPECT_EQ(hex(a.read("msgs")),
            hex(base_header(2, 0, 2) + stored_bytes(plain(1, 1)) + stored_bytes(plain(2, 2))));
  EXPECT_EQ(hex(a.read("base2.ndx")),
            hex(index_entries({0, 2, 4}) + index_entries(std::vector<double>(1021, 0))));
  EXPECT_EQ(hex(a.read("fido/LASTMSG.PCB").substr(0, 2)), hex(count_bytes(2)));
  EXPECT_EQ(hex(a.read("fido2/LASTMSG.PCB").substr(0, 2)), hex(count_bytes(2)));
}

// A message file is only read: one the run may read but not write (another
// user's, the tosser's, or without write bits) is taken in, the last one of
// the area too, and stays as it was.
TEST(ImportRun, MessageFilesTheRunMayNotWrite) {
  if (::geteuid() != 0) GTEST_SKIP() << "files of another owner need a run as root";
  constexpr unsigned kNobody = 65534;
  constexpr unsigned kRunUser = 4242;  // owns the board, not the message files
  struct Case {
    const char* name;
    unsigned owner;  // of 2.MSG and 3.MSG
    mode_t mode;
    unsigned runs_as;
  };
  const Case kCases[] = {
      {"another user's, 0644", kNobody, 0644, kRunUser},
      {"another user's, 0444", kNobody, 0444, kRunUser},
      {"without write bits, 0444", 0, 0444, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Area a;
    a.base(10, 1, 10, 10);
    a.messages(3);
    a.marker(count_bytes(1));
    if (c.runs_as != 0) a.hand_to(c.runs_as);
    for (const char* name : {"2.MSG", "3.MSG"}) {
      ASSERT_EQ(::chown(a.fido(name).c_str(), c.owner, c.owner), 0);
      ASSERT_EQ(::chmod(a.fido(name).c_str(), c.mode), 0);
    }
    const std::string before = a.read("msgs");
    const std::string files_before = a.read("fido/2.MSG") + a.read("fido/3.MSG");

    RunResult r = a.run_as(c.runs_as);

    if (r.exit_code >= 125 && r.exit_code <= 127) {
      GTEST_SKIP() << "the built program cannot be run as user " << c.runs_as
                   << " (its path is closed to that user)";
    }
    EXPECT_EQ(r.exit_code, 1) << r.out << r.err;
    EXPECT_EQ(hex(a.read("msgs")), hex(base_header(12, 1, 12) + before.substr(128) +
                                       stored_bytes(plain(11, 2)) + stored_bytes(plain(12, 3))));
    EXPECT_EQ(hex(a.read("fido/LASTMSG.PCB").substr(0, 2)), hex(count_bytes(3)));
    EXPECT_EQ(a.read("fido/2.MSG") + a.read("fido/3.MSG"), files_before);
    struct stat st {};
    ASSERT_EQ(::stat(a.fido("3.MSG").c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, c.owner);
    EXPECT_EQ(st.st_mode & 07777, c.mode);
  }
}

// A file error during an area ends the run with 2 and leaves the area's
// marker and index as they were; a missing or damaged base ends it before
// anything is read or written.
TEST(ImportRun, FileErrorsEndTheRun) {
  enum Fault { kFifoMessage, kMissingBase, kReadOnlyMarker, kDamagedHeader };
  struct Case {
    const char* name;
    Fault fault;
    std::string header;  // the damaged base's first 12 bytes
    int code;
    int shown;  // the message file on rows 7 and 9 (0: none)
    const char* label;
  };
  const Case cases[] = {
      {"a message file that is a FIFO", kFifoMessage, "", 5, 2, "fido\\2.MSG"},
      {"a missing message base", kMissingBase, "", 2, 0, "msgs"},
      {"a read-only marker file", kReadOnlyMarker, "", 5, 0, "fido\\LASTMSG.PCB"},
      {"a high number that is not whole", kDamagedHeader, mbf(10.5) + mbf(1) + mbf(10), 13, 0,
       "msgs"},
      {"a negative low number", kDamagedHeader, mbf(10) + mbf(-1) + mbf(10), 13, 0, "msgs"},
      {"a high number of about 10^38", kDamagedHeader, mbf(1e38) + mbf(1) + mbf(10), 13, 0, "msgs"},
      {"a high number above 16,777,216", kDamagedHeader, mbf(16777218) + mbf(1) + mbf(10), 13, 0,
       "msgs"},
      {"a low number of -10^38", kDamagedHeader, mbf(10) + mbf(-1e38) + mbf(10), 13, 0, "msgs"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Area a;
    a.base(10, 1, 10, 10);
    a.messages(3);
    a.marker(count_bytes(0));
    if (c.fault == kFifoMessage) {
      std::filesystem::remove(a.fido("2.MSG"));
      ASSERT_EQ(::mkfifo(a.fido("2.MSG").c_str(), 0644), 0);
    }
    if (c.fault == kMissingBase) std::filesystem::remove(a.path("msgs"));
    if (c.fault == kReadOnlyMarker) set_read_only(a.fido("LASTMSG.PCB"), true);
    if (c.fault == kDamagedHeader) write_file(a.path("msgs"), c.header + a.read("msgs").substr(12));
    const std::string before = c.fault == kMissingBase ? "" : a.read("msgs");

    RunResult r = a.run();

    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(dump_lines(r.out), aborted(c.shown, c.code, c.label));
    // What was stored stays: the marker names it and the index covers it.
    const bool one_stored = c.fault == kFifoMessage;
    EXPECT_EQ(hex(a.read("fido/LASTMSG.PCB").substr(0, 2)), hex(count_bytes(one_stored ? 1 : 0)));
    EXPECT_EQ(a.read("msgs.ndx") == Area::old_index(), !one_stored);
    if (c.fault == kFifoMessage) {
      // The first message stays stored; the next run goes on after it.
      EXPECT_EQ(hex(a.read("msgs")),
                hex(base_header(11, 1, 11) + before.substr(128) + stored_bytes(plain(11, 1))));
    } else if (c.fault == kMissingBase) {
      EXPECT_FALSE(a.has("msgs"));
    } else {
      EXPECT_EQ(hex(a.read("msgs")), hex(before));
    }
  }
}

// A file layer that passes every call on, except the faults planned: the
// k-th write fails with an errno value or writes only some bytes; every
// truncate fails; every read of a file whose name ends in a given text
// fails.
class PlannedFaults : public host::ForwardingFiles {
 public:
  PlannedFaults() : ForwardingFiles(host::posix_files()) {}

  int fail_write = 0;  // 1-based; 0 none
  int write_error = ENOSPC;
  int short_bytes = -1;  // >= 0: the failing write writes that many bytes
  int truncate_error = 0;
  std::string unreadable;  // name ending whose reads fail with EIO
  int reads_before_failing = 0;  // reads of such a file that still work
  int writes = 0;

  host::Io write(int handle, const uint8_t* data, size_t n) override {
    if (++writes == fail_write) {
      if (short_bytes < 0) return {-1, host::dos_error_of(write_error)};
      return target().write(handle, data, std::min(n, static_cast<size_t>(short_bytes)));
    }
    return ForwardingFiles::write(handle, data, n);
  }

 protected:
  uint16_t fault(const host::CallSeen& call) override {
    const std::string& name = call.name;
    const bool match = !unreadable.empty() && name.size() >= unreadable.size() &&
                       name.compare(name.size() - unreadable.size(), unreadable.size(), unreadable) == 0;
    if (call.kind == host::Call::kRead && match && reads_of_unreadable_++ >= reads_before_failing) {
      return host::dos_error_of(EIO);
    }
    if (call.kind == host::Call::kTruncate && truncate_error != 0) {
      return host::dos_error_of(truncate_error);
    }
    return 0;
  }

 private:
  int reads_of_unreadable_ = 0;
};

// Two new messages into a base of ten, no marker: the writes a clean run
// makes are the new marker (1), the two messages (2, 3), the base header once
// (4), the index (5) and the marker's record naming both files (6).
struct TwoNew {
  Area area;
  std::string before;  // the base before the run
  std::string after_one;  // the base after the first message alone
  TwoNew() {
    area.base(10, 1, 10, 10);
    area.messages(2);
    before = area.read("msgs");
    after_one = base_header(11, 1, 11) + before.substr(128) + stored_bytes(plain(11, 1));
  }
};

TEST(ImportRunFaults, CleanRunWritesSixTimes) {
  TwoNew t;
  PlannedFaults counting;
  host::UseFiles use(counting);
  Lines screen;
  EXPECT_EQ(t.area.run_here(screen), 1);
  EXPECT_EQ(counting.writes, 6);
  EXPECT_EQ(screen, screen_after(2, 2, 1));
}

// The files a run of TwoNew leaves.
struct Outcome {
  std::string base, index, marker;
  bool operator==(const Outcome& o) const {
    return base == o.base && index == o.index && marker == o.marker;
  }
};

Outcome outcome_of(const Area& a) {
  return {a.read("msgs"), a.read("msgs.ndx"), a.read("fido/LASTMSG.PCB").substr(0, 2)};
}

const Outcome& clean_outcome() {
  static const Outcome clean = [] {
    TwoNew t;
    Lines screen;
    t.area.run_here(screen);
    return outcome_of(t.area);
  }();
  return clean;
}

// A run of the area with the planned faults, which ends it with an error
// (exit code 2); its screen.
Lines failed_run(const Area& a, PlannedFaults& faults) {
  Lines screen;
  host::UseFiles use(faults);
  EXPECT_EQ(a.run_here(screen), 2);
  return screen;
}

// A run after a failed one stores what the failed one did not, once: it
// leaves what a run that never failed leaves.
void expect_rerun_completes(const Area& a) {
  Lines screen;
  const int code = a.run_here(screen);
  EXPECT_TRUE(code == 0 || code == 1) << code;
  EXPECT_TRUE(outcome_of(a) == clean_outcome());
}

// A full disk, a refused write or a short write while a message is appended
// leaves the base exactly as it was before that message, walkable, with its
// header numbers restored; the marker names the last file stored and the
// index is rebuilt for it, so the rerun completes the area.
TEST(ImportRunFaults, FailedAppendIsRolledBack) {
  struct Case {
    const char* name;
    int k;
    int error;
    int short_bytes;
    int code;
  };
  const Case cases[] = {
      {"disk full at the first message", 2, ENOSPC, -1, 29},
      {"short first message", 2, 0, 100, 29},
      {"refused second message", 3, EACCES, -1, 5},
      {"input/output error at the second message", 3, EIO, -1, 29},
      {"second message written without a byte", 3, 0, 0, 29},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TwoNew t;
    PlannedFaults faults;
    faults.fail_write = c.k;
    faults.write_error = c.error;
    faults.short_bytes = c.short_bytes;
    const Lines screen = failed_run(t.area, faults);
    const int message = c.k <= 2 ? 1 : 2;
    EXPECT_EQ(screen, aborted(message, c.code, "msgs"));
    const std::string base = t.area.read("msgs");
    EXPECT_EQ(hex(base), hex(message == 1 ? t.before : t.after_one));
    EXPECT_EQ(base.size() % 128, 0u);
    EXPECT_EQ(walk_base(base).size(), message == 1 ? 10u : 11u);
    EXPECT_EQ(hex(t.area.read("fido/LASTMSG.PCB").substr(0, 2)), hex(count_bytes(message - 1)));
    EXPECT_NE(t.area.read("msgs.ndx"), Area::old_index());
    expect_rerun_completes(t.area);
  }
}

// A message stored in parts is rolled back as a whole.
TEST(ImportRunFaults, FailedPartRollsBackTheWholeMessage) {
  Area a;
  a.base(10, 1, 10, 10);
  std::string body;
  for (int i = 0; i < 1000; ++i) body += std::string(70, static_cast<char>('a' + i % 26)) + "\r";
  a.messages(1);
  a.message(2, body);
  const std::string before = a.read("msgs");
  const std::string after_one = base_header(11, 1, 11) + before.substr(128) + stored_bytes(plain(11, 1));
  // Write 3 is the whole second message, its three parts in one: refused,
  // or stopped inside the second part.
  for (int short_bytes : {-1, 40000}) {
    SCOPED_TRACE(short_bytes);
    write_file(a.path("msgs"), before);
    std::filesystem::remove(a.fido("LASTMSG.PCB"));
    PlannedFaults faults;
    faults.fail_write = 3;
    faults.short_bytes = short_bytes;
    EXPECT_EQ(failed_run(a, faults), aborted(2, 29, "msgs"));
    EXPECT_EQ(hex(a.read("msgs")), hex(after_one));
  }
}

// When the roll-back meets an error of its own, the run still ends with the
// error of the failed write.
TEST(ImportRunFaults, FailedRollBackShowsTheFirstError) {
  TwoNew t;
  PlannedFaults faults;
  faults.fail_write = 3;
  faults.truncate_error = EACCES;
  EXPECT_EQ(failed_run(t.area, faults), aborted(2, 29, "msgs"));
  EXPECT_EQ(hex(t.area.read("fido/LASTMSG.PCB").substr(0, 2)), hex(count_bytes(1)));
  EXPECT_EQ(hex(t.area.read("msgs").substr(0, 12)), hex(mbf(11) + mbf(1) + mbf(11)));
}

// The base header's numbers are written once, after the area's last message.
// When that write fails the run ends with its error and the area's messages
// are taken back out of the base: the header never counts part of them, and
// the marker still names none of the files.
TEST(ImportRunFaults, FailedBaseHeaderWriteTakesTheAreaBack) {
  for (int short_bytes : {-1, 5}) {
    SCOPED_TRACE(short_bytes);
    TwoNew t;
    PlannedFaults faults;
    faults.fail_write = 4;
    faults.short_bytes = short_bytes;
    EXPECT_EQ(failed_run(t.area, faults), aborted(2, 29, "msgs"));
    EXPECT_EQ(hex(t.area.read("msgs")), hex(t.before));
    EXPECT_EQ(hex(t.area.read("fido/LASTMSG.PCB").substr(0, 2)), hex(count_bytes(0)));
    expect_rerun_completes(t.area);
  }
}

// A failed or short index write ends the run after the messages and their
// header numbers: the marker is not raised, and the rerun recognises both
// messages as its own work instead of storing them again.
TEST(ImportRunFaults, FailedIndexWriteEndsTheRun) {
  for (int short_bytes : {-1, 6}) {
    SCOPED_TRACE(short_bytes);
    TwoNew t;
    PlannedFaults faults;
    faults.fail_write = 5;
    faults.short_bytes = short_bytes;
    EXPECT_EQ(failed_run(t.area, faults), aborted(2, 29, "msgs.NDX"));
    EXPECT_EQ(t.area.read("msgs").size(), 128u * (1 + 10 + 4));
    EXPECT_EQ(hex(t.area.read("fido/LASTMSG.PCB").substr(0, 2)), hex(count_bytes(0)));
    expect_rerun_completes(t.area);
  }
}

// A marker file that exists but cannot be read ends the run with the error
// of that read, before the base is touched; the marker keeps its bytes.
TEST(ImportRunFaults, UnreadableMarkerEndsTheRun) {
  TwoNew t;
  t.area.marker(count_bytes(1));
  PlannedFaults faults;
  faults.unreadable = "LASTMSG.PCB";
  EXPECT_EQ(failed_run(t.area, faults), aborted(0, 29, "fido\\LASTMSG.PCB"));
  EXPECT_EQ(hex(t.area.read("fido/LASTMSG.PCB").substr(0, 2)), hex(count_bytes(1)));
  EXPECT_EQ(hex(t.area.read("msgs")), hex(t.before));
  EXPECT_EQ(t.area.read("msgs.ndx"), Area::old_index());
}

// A message file that cannot be read ends the run before anything of it is
// stored: it is not taken in as an empty message. (The file is read in one
// call; a failure in a later piece of a long one is the read's own test.)
TEST(ImportRunFaults, UnreadableMessageEndsTheRun) {
  TwoNew t;
  PlannedFaults faults;
  faults.unreadable = "2.MSG";
  EXPECT_EQ(failed_run(t.area, faults), aborted(2, 29, "fido\\2.MSG"));
  EXPECT_EQ(hex(t.area.read("msgs")), hex(t.after_one));
  EXPECT_EQ(hex(t.area.read("fido/LASTMSG.PCB").substr(0, 2)), hex(count_bytes(1)));
  expect_rerun_completes(t.area);
}

// A failed or short write of the marker ends the run: made before the first
// message, a marker that cannot be written stops the run before anything is
// stored (a marker the run made is taken away again). Its record is written
// before the first message is appended (where it is not sound yet) and after
// the area; when the last one fails the messages stay in the base, counted
// by its header, and the rerun recognises them instead of storing them again.
TEST(ImportRunFaults, FailedMarkerWriteEndsTheRun) {
  struct Case {
    const char* name;
    bool has_marker;
    std::string marker;
    int k;  // the failing write
    int short_bytes;
    int code;
    int shown;   // messages shown when the run ends
    int stored;  // messages stored when the run ends
  };
  const Case cases[] = {
      {"no marker before, disk full when it is made", false, "", 1, -1, 29, 0, 0},
      {"a marker of 0, refused before the first message", true, count_bytes(0), 1, -1, 5, 1, 0},
      {"an empty marker, short write before the first message", true, "", 1, 1, 29, 1, 0},
      {"a marker of 0, short write after the area", true, count_bytes(0), 6, 1, 29, 2, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TwoNew t;
    if (c.has_marker) t.area.marker(c.marker);
    PlannedFaults faults;
    faults.fail_write = c.k;
    faults.write_error = c.code == 5 ? EACCES : ENOSPC;
    faults.short_bytes = c.short_bytes;
    const Lines screen = failed_run(t.area, faults);
    EXPECT_EQ(screen, aborted(c.shown, c.code, "fido\\LASTMSG.PCB"));
    ASSERT_EQ(t.area.has("fido/LASTMSG.PCB"), c.has_marker);
    if (c.has_marker) {
      EXPECT_EQ(hex(t.area.read("fido/LASTMSG.PCB").substr(0, 2)), hex(count_bytes(0)));
    }
    EXPECT_EQ(walk_base(t.area.read("msgs")).size(), 10u + c.stored);
    if (c.stored == 0) {
      EXPECT_EQ(hex(t.area.read("msgs")), hex(t.before));
    }
    expect_rerun_completes(t.area);
  }
}

// The messages a run stored past its marker (here the marker's last write
// failed) are its own work: the rerun compares them with the next message
// files and stores neither again; a message the board stored after them is
// kept and ends the comparing, and the next file goes after it.
TEST(ImportRecognition, OwnWorkIsNotStoredTwiceAndABoardMessageAfterItIsKept) {
  TwoNew t;
  PlannedFaults faults;
  faults.fail_write = 6;
  failed_run(t.area, faults);
  ASSERT_EQ(walk_base(t.area.read("msgs")).size(), 12u);
  const Stored board_message{13, "ALL", "SYSOP", "HELLO", stored_text({"Text 1"})};
  write_file(t.area.path("msgs"), base_header(13, 1, 13) + t.area.read("msgs").substr(128) +
                                      stored_bytes(board_message));
  t.area.message(3, "Text 3\r");
  Lines screen;
  EXPECT_EQ(t.area.run_here(screen), 1);
  const auto walked = walk_base(t.area.read("msgs"));
  ASSERT_EQ(walked.size(), 14u);
  EXPECT_EQ(hex(walked[10].head + walked[10].body), hex(stored_bytes(plain(11, 1))));
  EXPECT_EQ(hex(walked[11].head + walked[11].body), hex(stored_bytes(plain(12, 2))));
  EXPECT_EQ(hex(walked[12].head + walked[12].body), hex(stored_bytes(board_message)));
  EXPECT_EQ(hex(walked[13].head + walked[13].body), hex(stored_bytes(plain(14, 3))));
  EXPECT_EQ(hex(t.area.read("fido/LASTMSG.PCB").substr(0, 2)), hex(count_bytes(3)));
}

}  // namespace
}  // namespace vostrel::testing
