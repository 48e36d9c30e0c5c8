/*
 * Checks the console utilities against a real temporary directory and the host's in-memory screen.
 * The directory tests share a fixture whose entries differ in kind, so that each search rule
 * changes a count or a list of names. The screen tests start from a blank screen with the cursor
 * at a known place, then read back rows and the cursor. Injected search errors and a bell-counting
 * observer stand in for what the directory and the screen text cannot show.
 */
#include "util/console.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>

#include "host/files.h"
#include "host/process.h"
#include "host/testing/seams.h"
#include "host/screen.h"
#include "host/testing/faulty_files.h"
#include "tests/support/test_support.h"

namespace vostrel {
namespace {

using testing::make_dir;
using testing::set_read_only;
using testing::TempDir;
using testing::write_file;

TEST(Console, ArgumentsAreTheCommandLineWords) {
  host::set_arguments({"/usr/bin/vostrel", "/I", "/G:C:\\BBS\\A.CFG"});
  EXPECT_EQ(ARGC(), 2);
  EXPECT_EQ(ARGV(0), "/usr/bin/vostrel");
  EXPECT_EQ(ARGV(1), "/I");
  EXPECT_EQ(ARGV(2), "/G:C:\\BBS\\A.CFG");
  // Word 3 is one past the last argument; the calls after it try a negative index and the lowest
  // 16-bit value.
  EXPECT_EQ(ARGV(3), "");
  EXPECT_EQ(ARGV(-1), "");
  EXPECT_EQ(ARGV(-32768), "");
  host::set_arguments({"/usr/bin/vostrel"});
  EXPECT_EQ(ARGC(), 0);
  EXPECT_EQ(ARGV(1), "");
}

// A message directory: 1.MSG and 2.MSG plain, 3.MSG read-only, a
// subdirectory 4.MSG, a hidden .5.MSG and NOTE.TXT.
class MessageDir : public ::testing::Test {
 protected:
  MessageDir() {
    write_file(dir_ / "1.MSG", "a");
    // The lower-case name shows that a mask matches without regard to case, and that listings keep
    // the name as it is stored.
    write_file(dir_ / "2.msg", "b");
    write_file(dir_ / "3.MSG", "c");
    set_read_only(dir_ / "3.MSG", true);
    make_dir(dir_ / "4.MSG");
    write_file(dir_ / ".5.MSG", "e");
    write_file(dir_ / "NOTE.TXT", "f");
  }
  std::string mask(const char* pattern) const { return dir_.path() + "/" + pattern; }
  TempDir dir_;
};

TEST_F(MessageDir, FilecountCountsByAttribute) {
  struct Case {
    const char* pattern;
    int16_t attribute;
    int32_t want;
  };
  // For *.MSG, attribute 0 counts 1.MSG and 2.msg, 1 counts the read-only 3.MSG, 16 the directory
  // 4.MSG, and 17 the last two together. *.* with 0 adds NOTE.TXT, which makes three.
  const Case kCases[] = {
      {"*.MSG", 0, 2}, {"*.msg", 0, 2},  {"*.MSG", 1, 1},  {"*.MSG", 16, 1},
      {"*.MSG", 17, 2}, {"*.*", 0, 3},   {"*.ZIP", 0, 0},  {"1.MSG", 0, 1},
      {"3.MSG", 0, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.pattern) + " attribute " + std::to_string(c.attribute));
    // The close is refused; a code it left pending would show in the FERROR check below if
    // FILECOUNT did not clear it.
    EXPECT_FALSE(FCLOSE(999));
    EXPECT_EQ(FILECOUNT(mask(c.pattern), c.attribute), c.want);
    EXPECT_EQ(FERROR(), 0);
  }
  EXPECT_EQ(FILECOUNT(mask("*.MSG")), 2);
}

TEST_F(MessageDir, FilecountOfAMissingDirectoryIsMinusOne) {
  EXPECT_EQ(FILECOUNT(mask("NODIR/*.MSG")), -1);
  EXPECT_EQ(FERROR(), 3);
  // The same missing directory with the DOS separator, which must give the same error.
  EXPECT_EQ(FILECOUNT(mask("NODIR\\*.MSG")), -1);
  EXPECT_EQ(FERROR(), 3);
}

// A search that fails for another reason than a missing directory records
// that reason.
TEST_F(MessageDir, FilecountRecordsAFailedSearch) {
  struct Case {
    int error;
    uint16_t dos;
  };
  const Case kCases[] = {{EACCES, 5}, {EMFILE, 4}, {EIO, 29}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.error);
    host::FaultyFiles faulty(host::posix_files());
    // The first list call fails and later ones go through, so the second FILECOUNT below also
    // shows that a good search clears the recorded error.
    faulty.fail_call(1, c.error, host::Call::kList);
    // Declared after faulty, so it is destroyed first, while the object it refers to still exists.
    host::UseFiles use(faulty);
    EXPECT_EQ(FILECOUNT(mask("*.MSG")), -1);
    EXPECT_EQ(FERROR(), c.dos);
    EXPECT_EQ(FILECOUNT(mask("*.MSG")), 2);
    EXPECT_EQ(FERROR(), 0);
  }
}

TEST_F(MessageDir, ListNamesGivesOrdinaryAndReadOnlyFiles) {
  std::vector<Text> names = list_names(mask("*.MSG"));
  // The names come in directory order, which the file system decides, so they are sorted before
  // comparing.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<Text>{"1.MSG", "2.msg", "3.MSG"}));
  EXPECT_TRUE(list_names(mask("*.ZIP")).empty());
  EXPECT_TRUE(list_names(mask("NODIR/*.MSG")).empty());
}

// One search giving both the listing and its count, read-only files
// included.
TEST_F(MessageDir, ListNamesWithTheirCount) {
  // A starting value that no search here returns, so a count left unset would be noticed.
  int32_t count = 7;
  std::vector<Text> names = list_names(mask("*.MSG"), count);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<Text>{"1.MSG", "2.msg", "3.MSG"}));
  EXPECT_EQ(count, 3);
  EXPECT_TRUE(list_names(mask("*.ZIP"), count).empty());
  EXPECT_EQ(count, 0);
  EXPECT_EQ(FERROR(), 0);
  EXPECT_TRUE(list_names(mask("NODIR/*.MSG"), count).empty());
  EXPECT_EQ(count, -1);
  EXPECT_EQ(FERROR(), 3);
}

TEST_F(MessageDir, FileExistsForPlainFilesOnly) {
  struct Case {
    std::string name;
    bool want;
  };
  const Case kCases[] = {
      {mask("1.MSG"), true},  {mask("1.msg"), true},   {mask("3.MSG"), true},
      {mask("4.MSG"), false}, {mask(".5.MSG"), false}, {mask("9.MSG"), false},
      {mask("NODIR/1.MSG"), false}, {"", false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(file_exists(c.name), c.want);
  }
}

// Counts the bells the screen sounds.
class BellCounter : public host::ScreenObserver {
 public:
  void cell_changed(int, int, uint8_t) override {}
  void scrolled() override {}
  void beep() override { ++beeps; }
  int beeps = 0;
};

class ConsoleScreen : public ::testing::Test {
 protected:
  ConsoleScreen() {
    host::screen().clear_all();
    // A position away from the origin, so that a PRINT that moved the cursor would fail
    // expect_cursor(3, 7).
    host::screen().set_cursor(3, 7);
  }
  // The screen outlives the fixture; blanking it keeps this test's text from the next one.
  ~ConsoleScreen() override { host::screen().clear_all(); }
  static std::string row(int r) { return host::screen().row_text(r); }
  static void expect_cursor(int r, int c) {
    EXPECT_EQ(host::screen().cursor_row(), r);
    EXPECT_EQ(host::screen().cursor_column(), c);
  }
};

TEST_F(ConsoleScreen, ClsBlanksAndKeepsTheCursor) {
  write_at(0, 0, "text");
  host::screen().set_cursor(10, 20);
  CLS();
  for (int r = 0; r < host::kRows; ++r) EXPECT_EQ(row(r), "");
  expect_cursor(10, 20);
}

TEST_F(ConsoleScreen, PrintWrapsAndStopsAtTheLastCell) {
  // Ten cells remain from column 70 of the last row, so A to J are written and the other ten
  // letters are dropped, not wrapped to row 0.
  PRINT(24, 70, "ABCDEFGHIJKLMNOPQRST");
  EXPECT_EQ(row(24), std::string(70, ' ') + "ABCDEFGHIJ");
  EXPECT_EQ(row(0), "");
  PRINT(0, 78, "wxyz");
  EXPECT_EQ(row(0), std::string(78, ' ') + "wx");
  EXPECT_EQ(row(1), "yz");
  expect_cursor(3, 7);
}

TEST_F(ConsoleScreen, PrintFillsExactlyCountCells) {
  PRINT(0, 0, std::string(20, '#'));
  // Three letters and seven blanks make up the ten cells; the ten # after them must survive.
  PRINT(0, 0, "abc", 7, 10);
  EXPECT_EQ(row(0), "abc" + std::string(7, ' ') + std::string(10, '#'));
  PRINT(1, 0, std::string(20, '#'));
  // The length of 5 counts the NUL and what follows it: a and b are written, then three blanks,
  // and cd does not appear.
  PRINT(1, 0, std::string("ab\0cd", 5));
  EXPECT_EQ(row(1), "ab   " + std::string(15, '#'));
  PRINT(2, 0, std::string(20, '#'));
  PRINT(2, 0, "abcdef", 7, 3);
  EXPECT_EQ(row(2), "abc" + std::string(17, '#'));
  PRINT(2, 0, "zz", 7, 0);
  EXPECT_EQ(row(2), "abc" + std::string(17, '#'));
  expect_cursor(3, 7);
}

TEST_F(ConsoleScreen, PrintOutsideTheScreenWritesNothing) {
  PRINT(-1, 0, "neg");
  PRINT(0, -5, "neg");
  PRINT(25, 0, "low");
  // As an unsigned 16-bit count -1 is 65535, but a single cell is left on the screen, so x alone
  // is written.
  PRINT(24, 79, "xyz", 7, -1);
  for (int r = 0; r < host::kRows - 1; ++r) EXPECT_EQ(row(r), "");
  EXPECT_EQ(row(24), std::string(79, ' ') + "x");
}

TEST_F(ConsoleScreen, BeepSoundsNTimes) {
  struct Case {
    int16_t n;
    int want;
  };
  const Case kCases[] = {{1, 1}, {3, 3}, {2, 2}, {0, 0}, {-4, 0}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.n);
    BellCounter bells;
    host::screen().set_observer(&bells);
    BEEP(c.n);
    // Detached before bells goes out of scope, or the screen would keep a pointer to a destroyed
    // observer.
    host::screen().set_observer(nullptr);
    EXPECT_EQ(bells.beeps, c.want);
  }
  BellCounter bells;
  host::screen().set_observer(&bells);
  BEEP();
  host::screen().set_observer(nullptr);
  EXPECT_EQ(bells.beeps, 1);
}

TEST_F(ConsoleScreen, PositionedAndConsoleWrites) {
  write_at(5, 2, "mode");
  expect_cursor(5, 6);
  // The break moves from row 5 to the start of row 6, and four letters then leave the cursor at
  // column 4.
  console_line("next");
  EXPECT_EQ(row(6), "next");
  expect_cursor(6, 4);
  line_break();
  expect_cursor(7, 0);
  // Both corners are cleared, so columns 3 to 79 go blank in rows 5 and 6: mode began at column 2
  // and keeps its m, next began at column 0 and keeps nex.
  clear_cells(5, 3, 6, 79);
  EXPECT_EQ(row(5), "  m");
  EXPECT_EQ(row(6), "nex");
}

}  // namespace
}  // namespace vostrel
