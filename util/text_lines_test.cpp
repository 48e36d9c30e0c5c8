/*
 * Runs the line routines on real temporary files and checks three things together: the result, the
 * file position left behind and the pending error code. Positions are asked of the host directly,
 * so looking at them does not disturb the code that FERROR reports. Failures are produced by
 * putting a faulty layer over the host's file calls, or by using a handle that is not open. The
 * newline character is a global of the routines, so the test that changes it has to set it back to
 * 13 for the others.
 */
#include "util/text_lines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "host/files.h"
#include "host/testing/faulty_files.h"
#include "tests/support/test_support.h"
#include "util/testing/open_file.h"

namespace vostrel {
namespace {

using host::Call;
using host::FaultyFiles;
using testing::OpenFile;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

// One FREADLINE call and what it must leave.
struct LineStep {
  std::string line;
  // Offset from the start of the file after the call, the line end included: 5 after reading
  // "ABC\r\n".
  int64_t position;
};

// Makes the calls one after another on the same open file, so each step starts where the one
// before stopped. The error code must be 0 after each step, which limits this helper to reads that
// succeed.
void expect_lines(const std::string& file, int32_t max, const std::vector<LineStep>& steps) {
  OpenFile f(file);
  for (size_t i = 0; i < steps.size(); ++i) {
    SCOPED_TRACE("call " + std::to_string(i + 1));
    EXPECT_EQ(FREADLINE(f.handle(), max), steps[i].line);
    EXPECT_EQ(FERROR(), 0);
    EXPECT_EQ(f.position(), steps[i].position);
  }
}

TEST(TextLines, ReadlineTakesCrLfLines) {
  OpenFile f("ABC\r\nDEF\r\n");
  EXPECT_FALSE(FEOF(f.handle()));
  EXPECT_EQ(FREADLINE(f.handle(), 80), "ABC");
  EXPECT_EQ(f.position(), 5);
  EXPECT_EQ(FREADLINE(f.handle(), 80), "DEF");
  EXPECT_EQ(f.position(), 10);
  EXPECT_TRUE(FEOF(f.handle()));
  // At the end of the file the result is the same empty text that an empty line gives, with no
  // error code; FEOF is what tells the two apart.
  EXPECT_EQ(FREADLINE(f.handle(), 80), "");
  EXPECT_EQ(f.position(), 10);
  EXPECT_EQ(FERROR(), 0);
}

TEST(TextLines, ReadlineEdges) {
  std::string hundred(100, 'h');
  std::string eighty(80, 'e');
  struct Case {
    const char* name;
    std::string file;
    int32_t max;
    std::vector<LineStep> steps;
  };
  // Each call reads max + 2 bytes and seeks back over those it did not take. With 100 h and max
  // 80, 82 bytes are read and 2 given back, leaving 80; the next call takes the other 20 and the
  // CR LF, ending at 102. The two extra bytes also let a line of exactly 80 take its CR LF at once
  // and end at 82. In "\r\r\n" the first CR ends a line alone and the second pairs with the LF.
  const Case kCases[] = {
      {"long line in pieces", hundred + "\r\nX", 80,
       {{std::string(80, 'h'), 80}, {std::string(20, 'h'), 102}, {"X", 103}, {"", 103}}},
      {"line of exactly max bytes", eighty + "\r\nNEXT\r\n", 80, {{eighty, 82}, {"NEXT", 88}}},
      {"max bytes and a lone CR", eighty + "\rNEXT", 80, {{eighty, 81}, {"NEXT", 85}}},
      {"NUL", std::string("a\0b\r\nd", 6), 80, {{"a b", 5}, {"d", 6}}},
      {"Ctrl-Z", "AB\x1A" "CD\r\n", 80, {{"AB", 3}, {"CD", 7}}},
      {"LF alone ends a line", "ab\ncd\n\nef", 80, {{"ab", 3}, {"cd", 6}, {"", 7}, {"ef", 9}}},
      {"CR alone ends a line", "ab\rcd\r\r\nef", 80, {{"ab", 3}, {"cd", 6}, {"", 8}}},
      {"LF CR is two line ends", "ab\n\rcd", 80, {{"ab", 3}, {"", 4}, {"cd", 6}}},
      {"last line without an end", "ab\r\ncd", 80, {{"ab", 4}, {"cd", 6}, {"", 6}}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    expect_lines(c.file, c.max, c.steps);
  }
  SCOPED_TRACE("default max");
  OpenFile f(std::string(700, 'w'));
  EXPECT_EQ(FREADLINE(f.handle()), std::string(512, 'w'));
  EXPECT_EQ(f.position(), 512);
}

TEST(TextLines, ReadTextLineTellsHowTheLineEnded) {
  struct Case {
    std::string file;
    int32_t max;
    bool cut, end_mark;
  };
  // A text of exactly max bytes is cut only when another text byte follows. A line end, Ctrl-Z or
  // the end of the file right after it leaves cut false.
  const Case kCases[] = {
      {"abcd\r\n", 4, false, false}, {"abcd", 4, false, false},  {"abcde", 4, true, false},
      {"abcde\n", 4, true, false},   {"abcd\x1A", 4, false, true}, {"\x1A", 4, false, true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.file);
    OpenFile f(c.file);
    const TextLine line = read_text_line(f.handle(), c.max);
    // The expected text runs to the first line end byte, or to 4 bytes if that comes sooner; with
    // no such byte find_first_of gives npos and the minimum is 4.
    EXPECT_EQ(line.text, c.file.substr(0, std::min<size_t>(4, c.file.find_first_of("\r\n\x1A"))));
    EXPECT_EQ(line.cut, c.cut);
    EXPECT_EQ(line.end_mark, c.end_mark);
  }
}

TEST(TextLines, ReadlineOfNothing) {
  expect_lines("", 80, {{"", 0}});
  // With max 0 no text byte can be taken, so the position stays at 0 however often the call is
  // repeated. A negative max is treated as 0.
  expect_lines("abc", 0, {{"", 0}});
  expect_lines("abc", -3, {{"", 0}});
}

TEST(TextLines, ReadlineFailureSetsTheCode) {
  // Declared before the faulty layer, so the file is opened before that layer exists and closed
  // after it is gone.
  OpenFile f("ABC\r\n");
  FaultyFiles faulty(host::posix_files());
  host::UseFiles use(faulty);
  faulty.fail_call(1, EIO, Call::kRead);
  EXPECT_EQ(FREADLINE(f.handle(), 80), "");
  EXPECT_EQ(FERROR(), 29);
  // The failed read left the position alone, so the same line can be read again, and the new call
  // clears the old code.
  EXPECT_EQ(FREADLINE(f.handle(), 80), "ABC");
  EXPECT_EQ(FERROR(), 0);
}

TEST(TextLines, WritelineAddsCrLf) {
  OpenFile f("");
  EXPECT_TRUE(FWRITELINE(f.handle(), ""));
  // A NUL is written unchanged, although FREADLINE would give it back as a blank.
  EXPECT_TRUE(FWRITELINE(f.handle(), std::string("a\0b", 3)));
  EXPECT_EQ(f.bytes(), std::string("\r\na\0b\r\n", 7));
  EXPECT_EQ(FERROR(), 0);
}

TEST(TextLines, WritelineFailures) {
  OpenFile f("");
  FaultyFiles faulty(host::posix_files());
  host::UseFiles use(faulty);
  faulty.fail_call(1, ENOSPC);
  EXPECT_FALSE(FWRITELINE(f.handle(), "log"));
  EXPECT_EQ(FERROR(), 29);
  // "log" with its CR LF is 5 bytes and only 4 are written. This counts as a failure with code 29,
  // yet the bytes already written stay in the file.
  faulty.short_write(2, 4);
  EXPECT_FALSE(FWRITELINE(f.handle(), "log"));
  EXPECT_EQ(FERROR(), 29);
  EXPECT_EQ(f.bytes(), "log\r");
  EXPECT_FALSE(FWRITELINE(999, "x"));
  EXPECT_EQ(FERROR(), 6);
}

TEST(TextLines, LinecountCountsNewlinesAndKeepsThePosition) {
  struct Case {
    std::string file;
    int64_t from;
    int32_t want;
  };
  // Newline characters are counted, not lines: the unfinished GHI adds nothing, and LF alone gives
  // 0 while the newline character is 13. Starting at 4 skips the first CR, leaving one. The long
  // case puts its newlines in different search blocks.
  const Case kCases[] = {
      {"ABC\r\nDEF\r\n", 0, 2},
      {"ABC\r\nDEF\r\nGHI", 0, 2},
      {"ABC\r\nDEF\r\nGHI", 4, 1},
      {"\r\r\r", 0, 3},
      {"ab\ncd\n", 0, 0},
      {"", 0, 0},
      {std::string(5000, 'x') + "\r" + std::string(5000, 'y') + "\r", 0, 2},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.file.substr(0, 16));
    OpenFile f(c.file);
    host::files().seek(f.handle(), c.from, 0);
    EXPECT_EQ(FLINECOUNT(f.handle()), c.want);
    EXPECT_EQ(f.position(), c.from);
  }
  OpenFile f("ABC\r\nDEF\r\nGHI");
  FLINECOUNT(f.handle());
  EXPECT_EQ(FREADLINE(f.handle(), 80), "ABC");
  EXPECT_EQ(FREADLINE(f.handle(), 80), "DEF");
  EXPECT_EQ(FREADLINE(f.handle(), 80), "GHI");
}

TEST(TextLines, LocateFindsMatchesAcrossBlockBorders) {
  // For a needle of 2 bytes each block starts 4094 after the last, at 0, 4094, 8188 and 12282. A
  // match at 4095 straddles the end of the first block and is found at offset 1 of the second;
  // 8189 does the same one block on. 12298 is the last place where two bytes fit.
  for (int64_t at : {0, 100, 4094, 4095, 4096, 8189, 8190, 8191, 12000, 12286, 12298}) {
    SCOPED_TRACE(at);
    std::string file(12300, '.');
    file[at] = 'X';
    file[at + 1] = 'Y';
    OpenFile f(file);
    EXPECT_EQ(FLOCATE(f.handle(), "XY"), at);
    EXPECT_EQ(FERROR(), 0);
    EXPECT_EQ(f.position(), at);
  }
}

TEST(TextLines, LocateNotFoundRestoresThePosition) {
  std::string file(9000, 'a');
  file[10] = 'N';
  OpenFile f(file);
  host::files().seek(f.handle(), 20, 0);
  EXPECT_EQ(FLOCATE(f.handle(), "N"), -2);
  EXPECT_EQ(f.position(), 20);
  EXPECT_EQ(FLOCATE(f.handle(), ""), -2);
  EXPECT_EQ(FLOCATE(f.handle(), std::string(4096, 'a')), -2);
  EXPECT_EQ(f.position(), 20);
  // One byte short of a block is the longest needle searched for; the 4096 above is turned down
  // before any read.
  EXPECT_EQ(FLOCATE(f.handle(), std::string(4095, 'a')), 20);
  host::files().seek(f.handle(), 9000, 0);
  EXPECT_EQ(FLOCATE(f.handle(), "a"), -2);
  // The position is compared as unsigned 32-bit, so -7 becomes 4294967289, far past the end, and
  // there is nothing to search.
  host::files().seek(f.handle(), -7, 0);
  EXPECT_EQ(FLOCATE(f.handle(), "a"), -2);
  EXPECT_EQ(f.position(), -7);
  EXPECT_EQ(FERROR(), 0);
}

TEST(TextLines, LocateFoldsTheBlockNotTheNeedle) {
  struct Case {
    const char* needle;
    int fold;  // -1 absent, 0 false, 1 true
    int32_t want;
  };
  // Folding changes only the file's bytes, so a needle in the other case can never match: with
  // fold true the block holds HELLO and "hello" gives -2.
  const Case kCases[] = {
      {"Hello", -1, 4}, {"HELLO", -1, -2}, {"HELLO", 1, 4},  {"hello", 1, -2},
      {"hello", 0, 4},  {"HELLO", 0, -2},  {"LO, W", 1, 7},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.needle) + " fold " + std::to_string(c.fold));
    OpenFile f("ab, Hello, World");
    int32_t got = c.fold < 0 ? FLOCATE(f.handle(), c.needle)
                             : FLOCATE(f.handle(), c.needle, c.fold == 1);
    EXPECT_EQ(got, c.want);
    EXPECT_EQ(f.position(), c.want < 0 ? 0 : c.want);
  }
}

TEST(TextLines, LocateFailedReadIsMinusOne) {
  OpenFile f(std::string(100, 'z'));
  FaultyFiles faulty(host::posix_files());
  host::UseFiles use(faulty);
  faulty.fail_call(1, EIO, Call::kRead);
  EXPECT_EQ(FLOCATE(f.handle(), "q"), -1);
  EXPECT_EQ(FERROR(), 29);
  // A handle that is not open fails at the first seek, before any read, and so gives code 6
  // instead of 29.
  EXPECT_EQ(FLOCATE(999, "q"), -1);
  EXPECT_EQ(FERROR(), 6);
}

TEST(TextLines, EofAndTell) {
  OpenFile f("abc");
  EXPECT_EQ(FTELL(f.handle()), 0);
  EXPECT_FALSE(FEOF(f.handle()));
  host::files().seek(f.handle(), 3, 0);
  EXPECT_TRUE(FEOF(f.handle()));
  EXPECT_EQ(f.position(), 3);
  host::files().seek(f.handle(), 50, 0);
  EXPECT_TRUE(FEOF(f.handle()));
  EXPECT_EQ(FTELL(f.handle()), 50);
  host::files().seek(f.handle(), -7, 0);
  EXPECT_TRUE(FEOF(f.handle()));
  // A negative result is not in itself a failure: -7 is a real position here and the code stays 0.
  // Only -1 comes with a code.
  EXPECT_EQ(FTELL(f.handle()), -7);
  EXPECT_EQ(FERROR(), 0);
  // On a bad handle FEOF answers false, the same as for a file with bytes left, so the code has to
  // be checked to tell them apart.
  EXPECT_FALSE(FEOF(999));
  EXPECT_EQ(FERROR(), 6);
  EXPECT_EQ(FTELL(999), -1);
  EXPECT_EQ(FERROR(), 6);
}

// A new file has position 0 and length 0, so it is at its end from the start.
TEST(TextLines, TellAfterCreateIsZero) {
  TempDir dir;
  int16_t h = FCREATE(dir / "NEW.LOG");
  EXPECT_EQ(FTELL(h), 0);
  EXPECT_TRUE(FEOF(h));
  FCLOSE(h);
}

TEST(TextLines, NewlineCharacterGovernsReadAndCount) {
  EXPECT_EQ(NEWLINE(), 13);
  // Only the low byte is kept: 0x10A becomes 0x0A, which is 10.
  EXPECT_EQ(NEWLINE(0x10A), 10);
  EXPECT_EQ(NEWLINE(), 10);
  {
    OpenFile f("ab\ncd\r\nef");
    EXPECT_EQ(FLINECOUNT(f.handle()), 2);
    EXPECT_EQ(FREADLINE(f.handle(), 80), "ab");
    EXPECT_EQ(FREADLINE(f.handle(), 80), "cd");
  }
  // Restores the start value, which the count tests and the first check of this test rely on.
  EXPECT_EQ(NEWLINE(13), 13);
}

}  // namespace
}  // namespace vostrel
