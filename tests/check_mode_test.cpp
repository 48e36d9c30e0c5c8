// The check mode through the built program: the report on a sound board and
// on each damaged state, that the check writes nothing (every entry's bytes,
// mode, size and times), that the damage it names is what an import mends,
// a board of version 15, a base another program holds locked.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tests/support/stored_files.h"
#include "tests/support/test_support.h"

namespace vostrel::testing {
namespace {

const std::string kDate = "05 Jan 91  12:34:56";

// Every entry under root with what a write would change: its bytes, mode,
// size and modification and change times (to the nanosecond). Access times
// are left out: a read may set them.
std::map<std::string, std::string> stat_tree(const std::string& root) {
  std::map<std::string, std::string> out;
  for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
    const std::string path = e.path().string();
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    std::string facts = std::to_string(st.st_mode) + " " + std::to_string(st.st_size) + " " +
                        std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec) +
                        " " + std::to_string(st.st_ctim.tv_sec) + "." +
                        std::to_string(st.st_ctim.tv_nsec);
    if (S_ISREG(st.st_mode)) facts += " " + hex(read_file(path));
    out[std::filesystem::relative(e.path(), root).string()] = facts;
  }
  return out;
}

// The report's lines (split at line feeds, the last one removed).
std::vector<std::string> lines_of(const std::string& out) { return dump_lines(out); }

// A board of one area, GENERAL: fido/ with two message files and a marker
// of 1 (one file waits for import), pcb/general holding messages 1 to 4 and
// its .NDX: 1 not flagged, 2 and 4 flagged for echo, 3 flagged but private.
struct Board {
  TempDir dir;
  PcbBase base;
  Board() {
    make_dir(dir / "fido");
    make_dir(dir / "pcb");
    write_file(dir / "area.cfg", config_text({{"GENERAL", "fido/", "pcb/general"}}));
    for (int n = 1; n <= 2; ++n) {
      write_file(dir / ("fido/" + std::to_string(n) + ".msg"),
                 fido_message("Ann", "All", "Subject " + std::to_string(n), kDate, "Text\r"));
    }
    marker(1);
    PcbMessage plain;
    plain.echo = ' ';
    PcbMessage flagged;
    PcbMessage kept = flagged;
    kept.status = '*';
    flagged.text = "Some text";
    base = build_base({plain, flagged, kept, flagged});
    write_base(dir / "pcb/general", base);
  }
  void marker(int count) {
    write_file(dir / "fido/LASTMSG.PCB",
               std::string{static_cast<char>(count & 0xFF), static_cast<char>(count >> 8)});
  }
  RunResult check() { return run_vostrel({"--check", "/G:area.cfg"}, dir.path()); }
  std::string& messages() { return base.messages; }
  void rewrite() { write_base(dir / "pcb/general", base); }
};

const std::string kSoundFacts =
    "GENERAL: 1 to import, 2 to export after /I (1 private, kept), base 1-4 (4 active), "
    ".NDX by number";

struct Case {
  const char* name;
  std::function<void(Board&)> make;
  int code;
  std::vector<std::string> report;
  bool import_mends;  // a check after an import finds nothing wrong
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class CheckReport : public ::testing::TestWithParam<Case> {};

TEST_P(CheckReport, NamesEachProblemAndWritesNothing) {
  const Case& c = GetParam();
  Board board;
  c.make(board);
  const auto before = stat_tree(board.dir.path());
  const RunResult r = board.check();
  EXPECT_EQ(r.exit_code, c.code) << r.out << r.err;
  EXPECT_EQ(lines_of(r.out), c.report) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(stat_tree(board.dir.path()), before);
  if (c.import_mends) {
    const RunResult import = run_vostrel({"/G:area.cfg", "/I"}, board.dir.path());
    ASSERT_NE(import.exit_code, 2) << import.out << import.err;
    const RunResult again = board.check();
    EXPECT_EQ(again.exit_code, 0) << again.out;
  }
}

INSTANTIATE_TEST_SUITE_P(
    States, CheckReport,
    ::testing::Values(
        Case{"Sound", [](Board&) {}, 0,
             {"area.cfg: 1 area", kSoundFacts, "check: no problem"}, true},
        Case{"NothingWaits",
             [](Board& b) { b.marker(2); }, 0,
             {"area.cfg: 1 area",
              "GENERAL: 0 to import, 2 to export (1 private, kept), base 1-4 (4 active), .NDX by "
              "number",
              "check: no problem"},
             false},
        Case{"TornTail",
             [](Board& b) {
               // Message 5 of 3 blocks cut off after its header and 10 bytes.
               b.messages() += stored_message(5, 3).substr(0, 138);
               b.rewrite();
             },
             2,
             {"area.cfg: 1 area", kSoundFacts,
              "GENERAL: problem: a message cut off by the end of the file at block 8 (a write that "
              "never ended): the next import cuts it off",
              "check: 1 problem"},
             true},
        Case{"MessageAfterHigh",
             [](Board& b) {
               // A run killed before it wrote the header: message 4 above high.
               b.messages().replace(0, 12, base_numbers(3, 1, 3));
               b.rewrite();
             },
             2,
             {"area.cfg: 1 area",
              "GENERAL: 1 to import, 1 to export after /I (1 private, kept), base 1-3 (3 active), "
              ".NDX by number",
              "GENERAL: problem: 1 message after the high number 3 (a run ended before it wrote the "
              "header): the next import sets high to 4",
              "check: 1 problem"},
             true},
        Case{"ShortIndex",
             [](Board& b) {
               b.base.index.resize(3 * 4);
               b.rewrite();
             },
             2,
             {"area.cfg: 1 area",
              "GENERAL: 1 to import, 1 to export after /I (1 private, kept), base 1-4 (4 active), "
              ".NDX not by number",
              "GENERAL: problem: the .NDX holds 3 entries for the 4 numbers of the base: the next "
              "import that stores messages lengthens it (exit 3)",
              "check: 1 problem"},
             true},
        Case{"IndexMissesAMessage",
             [](Board& b) {
               b.base.index.replace(4, 4, std::string(4, '\0'));
               b.rewrite();
             },
             2,
             {"area.cfg: 1 area",
              "GENERAL: 1 to import, 1 to export after /I (1 private, kept), base 1-4 (4 active), "
              ".NDX not by number",
              "GENERAL: problem: the .NDX does not name message 2 at its header (block 3) (the "
              "next import that stores messages rebuilds it)",
              "check: 1 problem"},
             true},
        Case{"IndexByPosition",
             [](Board& b) {
               b.base.index = b.base.index.substr(4, 4) + b.base.index.substr(0, 4) +
                              b.base.index.substr(8);
               b.rewrite();
             },
             2,
             {"area.cfg: 1 area", "GENERAL: 1 to import, base 1-4 (4 active), .NDX not by number",
              "GENERAL: problem: the .NDX does not name message 1 at its header (block 2), and 1 "
              "other entry differs (the next import that stores messages rebuilds it)",
              "GENERAL: problem: the export's walk of the index ends with File Error 13 (invalid "
              "data): pcb/general",
              "check: 2 problems"},
             true},
        Case{"MarkerAboveTheFiles",
             [](Board& b) { b.marker(9); }, 2,
             {"area.cfg: 1 area",
              "GENERAL: 0 to import, 2 to export (1 private, kept), base 1-4 (4 active), .NDX by "
              "number",
              "GENERAL: problem: LASTMSG.PCB holds 9, above the 2 message files: nothing is "
              "imported until there are more (vostrel /LM sets it to the count)",
              "check: 1 problem"},
             false},
        Case{"DamagedBase",
             [](Board& b) {
               // Message 3's block count 0: no header of a message.
               b.messages()[b.base.headers[2] + 9] = 0;
               b.rewrite();
             },
             2,
             {"area.cfg: 1 area", "GENERAL: 1 to import, base 1-4 (4 active)",
              "GENERAL: problem: the header at block 5 cannot be a message: the runs end with File "
              "Error 13 and leave the base as it is",
              "check: 1 problem"},
             false},
        Case{"ConfigurationMistake",
             [](Board& b) {
               write_file(b.dir / "area.cfg",
                          config_text({{"GENERAL", "fido2/", "pcb/general"}}, "Trial BBS"));
             },
             2,
             {"area.cfg: 1 area",
              "problem: area.cfg line 1 is not a FidoNet address (zone:net/node): Trial BBS",
              "problem: area.cfg line 4 names no directory: fido2/",
              "GENERAL: 2 to export (1 private, kept), base 1-4 (4 active), .NDX by number",
              "check: 2 problems"},
             false},
        Case{"MissingBase",
             [](Board& b) { std::filesystem::remove(b.dir / "pcb/general"); }, 2,
             {"area.cfg: 1 area", "GENERAL: 1 to import",
              "GENERAL: problem: message base pcb/general is missing: the runs end with File Error 2",
              "check: 1 problem"},
             false}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// A board of version 15: a .IDX with no .NDX beside it, made by an import;
// the check finds it as the import left it, and a record that differs.
TEST(CheckMode, IdxOfABoardOfVersion15) {
  Board board;
  std::filesystem::remove(board.dir / "pcb/general.NDX");
  write_file(board.dir / "pcb/general.IDX", "");
  ASSERT_EQ(run_vostrel({"/G:area.cfg", "/I"}, board.dir.path()).exit_code, 1);
  RunResult r = board.check();
  EXPECT_EQ(r.exit_code, 0) << r.out;
  EXPECT_EQ(lines_of(r.out),
            (std::vector<std::string>{
                "area.cfg: 1 area",
                "GENERAL: 0 to import, 2 to export (1 private, kept), base 1-5 (5 active), .IDX by "
                "number",
                "check: no problem"}));
  // The TO of number 2's record no longer the header's.
  std::string idx = read_file(board.dir / "pcb/general.IDX");
  idx[64 + 8] = 'X';
  write_file(board.dir / "pcb/general.IDX", idx);
  r = board.check();
  EXPECT_EQ(r.exit_code, 2) << r.out;
  EXPECT_EQ(lines_of(r.out)[2],
            "GENERAL: problem: the .IDX record of number 2 is not what the base holds (an import "
            "writes only new records while it names the last message)");
}

// A base another program holds locked (bytes 16 to 21, as the board locks
// them) is named after a short wait, and the check goes on.
TEST(CheckMode, LockedBaseIsNamed) {
  Board board;
  const std::string path = board.dir / "pcb/general";
  const int fd = ::open(path.c_str(), O_RDWR);
  ASSERT_GE(fd, 0);
  struct flock range {};
  range.l_type = F_WRLCK;
  range.l_whence = SEEK_SET;
  range.l_start = 16;
  range.l_len = 6;
  ASSERT_EQ(::fcntl(fd, F_OFD_SETLK, &range), 0);
  const RunResult r = board.check();
  ::close(fd);
  EXPECT_EQ(r.exit_code, 2) << r.out;
  EXPECT_EQ(lines_of(r.out),
            (std::vector<std::string>{"area.cfg: 1 area", "GENERAL: 1 to import",
                                      "GENERAL: problem: base is locked by another program",
                                      "check: 1 problem"}));
}

// The words of the check mode, an argument it does not take, and no
// configuration.
TEST(CheckMode, Arguments) {
  Board board;
  for (const char* word : {"-n", "--dry-run"}) {
    const RunResult r = run_vostrel({"/G:area.cfg", word, "/I"}, board.dir.path());
    EXPECT_EQ(r.exit_code, 0) << word;
    EXPECT_EQ(lines_of(r.out).back(), "check: no problem") << word;
  }
  // On a terminal too the report is lines, not the screen.
  RunOptions terminal;
  terminal.terminal = true;
  RunResult r = run_vostrel({"--check", "/G:area.cfg"}, board.dir.path(), terminal);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out.find('\x1b'), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\r\ncheck: no problem\r\n"), std::string::npos) << r.out;
  r = run_vostrel({"--check", "/G:area.cfg", "/LM"}, board.dir.path());
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(lines_of(r.out), std::vector<std::string>{"problem: invalid command line parameter [/LM]"});
  r = run_vostrel({"--check"}, board.dir.path());
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(lines_of(r.out), (std::vector<std::string>{
                                 "problem: no configuration file: name it with /G:file",
                                 "check: 1 problem"}));
}

}  // namespace
}  // namespace vostrel::testing
