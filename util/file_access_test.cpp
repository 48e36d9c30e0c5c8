/*
 * These tests run the file routines on real temporary files and check each result together with
 * the pending code that FERROR reports. The check has to come right after the call, because the
 * next file routine clears the code on entry. Failures that a healthy disk won't give, such as a
 * full disk, a short write or a refused later read, come from FaultyFiles, which wraps the POSIX
 * files and is put in place by UseFiles for the rest of a scope. It picks the failing call by
 * number, so the order of calls inside those tests matters.
 */
#include "util/file_access.h"

#include <gtest/gtest.h>

#include <cerrno>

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
using testing::set_read_only;
using testing::TempDir;
using testing::write_file;

// A missing file (2), a missing directory on the way to it (3) and a directory opened as a file
// (5) are told apart.
TEST(FileAccess, OpenFailuresCarryDosNumbers) {
  TempDir dir;
  EXPECT_EQ(FOPEN(dir / "NOFILE.TXT"), -1);
  EXPECT_EQ(FERROR(), 2);
  // Asked a second time because reading the code must not clear it.
  EXPECT_EQ(FERROR(), 2);
  EXPECT_EQ(FOPEN(dir / "NODIR/NOFILE.TXT"), -1);
  EXPECT_EQ(FERROR(), 3);
  EXPECT_EQ(FOPEN(dir.path()), -1);
  EXPECT_EQ(FERROR(), 5);
}

// Only the low three bits of the mode are the access; 3 to 7 are no access
// DOS knows (12). Origins other than 0, 1 and 2 are refused (1).
TEST(FileAccess, ModeAndOriginOutsideTheirRanges) {
  OpenFile f("abc");
  struct Case {
    int16_t mode;
    int16_t want_error;
  };
  // The access is mode & 7, so 0x42 opens as 2 and 0x100 as 0, while 3 and 7 stay out of range.
  const Case kCases[] = {{0, 0}, {1, 0}, {2, 0}, {3, 12}, {7, 12}, {0x42, 0}, {0x100, 0}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.mode);
    int16_t h = FOPEN(f.path(), c.mode);
    EXPECT_EQ(FERROR(), c.want_error);
    EXPECT_EQ(h >= 0, c.want_error == 0);
    if (h >= 0) FCLOSE(h);
  }
  EXPECT_EQ(FSEEK(f.handle(), 1, 3), -1);
  EXPECT_EQ(FERROR(), 1);
  // The low byte of 0x101 is 1, from the current position. The refused seek before it left the
  // position at 0, so the result is 0 + 1 = 1.
  EXPECT_EQ(FSEEK(f.handle(), 1, 0x101), 1);  // the low byte is the method
  EXPECT_EQ(FERROR(), 0);
}

// Writing alone is refused just like reading and writing, so only access 0 gets a handle.
TEST(FileAccess, ReadOnlyFileOpensOnlyForReading) {
  TempDir dir;
  write_file(dir / "RO.TXT", "abc");
  set_read_only(dir / "RO.TXT", true);
  EXPECT_EQ(FOPEN(dir / "RO.TXT"), -1);
  EXPECT_EQ(FERROR(), 5);
  EXPECT_EQ(FOPEN(dir / "RO.TXT", 1), -1);
  EXPECT_EQ(FERROR(), 5);
  int16_t h = FOPEN(dir / "RO.TXT", 0);
  ASSERT_GE(h, 0);
  EXPECT_EQ(FERROR(), 0);
  EXPECT_EQ(FREADSTR(h, 10), "abc");
  EXPECT_TRUE(FCLOSE(h));
  // Only the access bits of the mode count.
  h = FOPEN(dir / "RO.TXT", 0x40);
  EXPECT_GE(h, 0);
  FCLOSE(h);
  // Creating would empty the file, so the read-only mark has to stop FCREATE as well.
  EXPECT_EQ(FCREATE(dir / "RO.TXT"), -1);
  EXPECT_EQ(FERROR(), 5);
}

TEST(FileAccess, CreateEmptiesAnExistingFile) {
  TempDir dir;
  write_file(dir / "BIG.DAT", std::string(1000, 'x'));
  int16_t h = FCREATE(dir / "BIG.DAT");
  // DOS keeps handles 0 to 4 for the standard devices, so a file's handle starts at 5.
  ASSERT_GE(h, 5);
  // The end lies at 0, which shows that the 1000 old bytes went at creation and not at the first
  // write.
  EXPECT_EQ(FSEEK(h, 0, 2), 0);
  EXPECT_EQ(FWRITE(h, "new"), 3);
  FCLOSE(h);
  EXPECT_EQ(read_file(dir / "BIG.DAT"), "new");
}

TEST(FileAccess, SuccessClearsTheCode) {
  OpenFile f("data");
  struct Step {
    const char* name;
    void (*call)(int16_t);
  };
  const Step kSteps[] = {
      {"FSEEK", [](int16_t h) { FSEEK(h, 0); }},
      {"FWRITE", [](int16_t h) { FWRITE(h, "x"); }},
      {"FREADSTR", [](int16_t h) { FREADSTR(h, 1); }},
  };
  for (const Step& s : kSteps) {
    SCOPED_TRACE(s.name);
    // Closing a handle that isn't open plants code 6 before each step, so the 0 read afterwards
    // can only come from the step itself.
    EXPECT_FALSE(FCLOSE(999));
    EXPECT_EQ(FERROR(), 6);
    s.call(f.handle());
    EXPECT_EQ(FERROR(), 0);
  }
  FOPEN(f.path() + ".MISSING");
  int16_t h = FOPEN(f.path());
  EXPECT_EQ(FERROR(), 0);
  // Another failed open, so that FCLOSE too has a code to clear.
  FOPEN(f.path() + ".MISSING");
  EXPECT_TRUE(FCLOSE(h));
  EXPECT_EQ(FERROR(), 0);
}

TEST(FileAccess, CloseOfABadHandleIsSix) {
  OpenFile f("x");
  int16_t h = FOPEN(f.path());
  EXPECT_TRUE(FCLOSE(h));
  // Nothing may be opened between the two closes: a new file could be given the freed number, and
  // the second close would then succeed.
  EXPECT_FALSE(FCLOSE(h));
  EXPECT_EQ(FERROR(), 6);
  EXPECT_EQ(FSEEK(h, 0), -1);
  EXPECT_EQ(FERROR(), 6);
}

TEST(FileAccess, SeekReturnsTheNewPosition) {
  OpenFile f(std::string(300, 'p'));
  EXPECT_EQ(FSEEK(f.handle(), 0, 2), 300);
  // Seeking past the end is allowed: 300 + 10 gives 310. The later steps go 5 - 2 = 3 and 300 -
  // 300 = 0.
  EXPECT_EQ(FSEEK(f.handle(), 10, 1), 310);
  EXPECT_EQ(FSEEK(f.handle(), 5), 5);
  EXPECT_EQ(FSEEK(f.handle(), -2, 1), 3);
  EXPECT_EQ(FSEEK(f.handle(), -300, 2), 0);
  EXPECT_EQ(FERROR(), 0);
}

TEST(FileAccess, SeekBeforeTheStartReadsNothing) {
  OpenFile f("abcdef");
  // The target is kept as an unsigned 32-bit position far past the end and comes back as -7. A
  // target of -1 would look the same as the failure value, which is why FERROR is checked too.
  EXPECT_EQ(FSEEK(f.handle(), -7), -7);
  EXPECT_EQ(FERROR(), 0);
  EXPECT_EQ(FREADSTR(f.handle(), 1), "");
  EXPECT_EQ(FERROR(), 0);
  // The read delivered no bytes, so the position hasn't moved.
  EXPECT_EQ(FSEEK(f.handle(), 0, 1), -7);
  EXPECT_EQ(f.bytes(), "abcdef");
}

TEST(FileAccess, WriteTakesTheCountUnsigned) {
  struct Case {
    std::string text;
    int32_t count;
    int32_t want;
    std::string file;
  };
  // A count above the length is cut to it (10 becomes 2), and -1 taken as unsigned exceeds any
  // length, so the whole text goes out. NUL and 0xFF are written like other bytes.
  const Case kCases[] = {
      {"ABCDEF", 3, 3, "ABC"},
      {"AB", 10, 2, "AB"},
      {"AB", -1, 2, "AB"},
      {std::string("A\0\xFF", 3), 3, 3, std::string("A\0\xFF", 3)},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text + " count " + std::to_string(c.count));
    OpenFile f("");
    EXPECT_EQ(FWRITE(f.handle(), c.text, c.count), c.want);
    EXPECT_EQ(FERROR(), 0);
    EXPECT_EQ(f.bytes(), c.file);
    EXPECT_EQ(f.position(), c.want);
  }
  OpenFile f("");
  EXPECT_EQ(FWRITE(f.handle(), "whole"), 5);
  EXPECT_EQ(f.bytes(), "whole");
}

TEST(FileAccess, WriteOfNothingEndsTheFileAtThePosition) {
  struct Case {
    int32_t at;
    std::string text;
    int32_t count;
    std::string file;
  };
  // An empty text and a count of 0 act alike. From position 4 the ten bytes are cut to four; from
  // 12 the file grows by two zero bytes.
  const Case kCases[] = {
      {4, "", -1, "0123"},
      {4, "xyz", 0, "0123"},
      {0, "", -1, ""},
      {10, "", -1, "0123456789"},
      {12, "", -1, std::string("0123456789\0\0", 12)},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.at);
    OpenFile f("0123456789");
    FSEEK(f.handle(), c.at);
    EXPECT_EQ(FWRITE(f.handle(), c.text, c.count), 0);
    EXPECT_EQ(FERROR(), 0);
    EXPECT_EQ(f.bytes(), c.file);
    EXPECT_EQ(f.position(), c.at);
  }
}

TEST(FileAccess, WriteFailuresAreReported) {
  // Opened with access 0, so the write is refused. Only a nonzero code is required here, not a
  // particular number.
  OpenFile ro("keep", 0);
  EXPECT_EQ(FWRITE(ro.handle(), "xx"), 0);
  EXPECT_NE(FERROR(), 0);
  EXPECT_EQ(ro.bytes(), "keep");

  // Opened before the faulty files are installed, so opening it doesn't pass through them.
  OpenFile f("");
  FaultyFiles faulty(host::posix_files());
  host::UseFiles use(faulty);
  faulty.fail_call(1, ENOSPC);
  EXPECT_EQ(FWRITE(f.handle(), "abc"), 0);
  EXPECT_EQ(FERROR(), 29);
  // The second write delivers only 2 of 6 bytes. They stay in the file and the position moves past
  // them, so "gh" lands behind "ab" and the file ends as "abgh".
  faulty.short_write(2, 2);
  EXPECT_EQ(FWRITE(f.handle(), "abcdef"), 2);
  EXPECT_EQ(FERROR(), 29);
  EXPECT_EQ(FWRITE(f.handle(), "gh"), 2);
  EXPECT_EQ(FERROR(), 0);
  EXPECT_EQ(f.bytes(), "abgh");
}

TEST(FileAccess, ReadstrCutsAtNulAndMovesByBytesRead) {
  struct Case {
    std::string file;
    int32_t count;
    std::string want;
    int64_t position;
  };
  // The position counts the bytes read, not those returned: "AB", NUL, "CD" gives back 2 bytes but
  // moves by 5.
  const Case kCases[] = {
      {std::string("AB\0CD", 5), 5, "AB", 5},
      {"xyz", 8, "xyz", 3},
      {std::string("x\0z", 3), 8, "x", 3},
      {"abc", 0, "", 0},
      {"abc", 2, "ab", 2},
      {std::string(65534, 'q'), 65534, std::string(65534, 'q'), 65534},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.file.substr(0, 8) + " count " + std::to_string(c.count));
    OpenFile f(c.file);
    EXPECT_EQ(FREADSTR(f.handle(), c.count), c.want);
    EXPECT_EQ(FERROR(), 0);
    EXPECT_EQ(f.position(), c.position);
  }
  OpenFile f("abc");
  FREADSTR(f.handle(), 8);
  // Reading at the end of the file gives an empty text and no error, so callers can't take ""
  // alone as a failure.
  EXPECT_EQ(FREADSTR(f.handle(), 8), "");
  EXPECT_EQ(FERROR(), 0);
}

TEST(FileAccess, ReadstrFailureIsEmptyWithTheCode) {
  // Access 1 is write only, so the read itself is refused.
  OpenFile f("abc", 1);
  EXPECT_EQ(FREADSTR(f.handle(), 3), "");
  EXPECT_NE(FERROR(), 0);
  OpenFile g("abc");
  FaultyFiles faulty(host::posix_files());
  host::UseFiles use(faulty);
  faulty.fail_call(1, EIO, Call::kRead);
  EXPECT_EQ(FREADSTR(g.handle(), 3), "");
  EXPECT_EQ(FERROR(), 29);
  // A read of more than 1 MiB goes to the host in pieces; a failed later
  // piece fails the whole read.
  const int32_t big = (1 << 20) + 10;
  OpenFile h(std::string(static_cast<size_t>(big), 'a'));
  // Calls are numbered from the installation of the faulty files, so the reads already made are
  // added. The first piece of 1048576 bytes succeeds and the second, for the last 10, fails.
  faulty.fail_call(faulty.calls(Call::kRead) + 2, EIO, Call::kRead);
  EXPECT_EQ(FREADSTR(h.handle(), big), "");
  EXPECT_EQ(FERROR(), 29);
}

// A file read for the size it was listed with: one call when it still has
// that size or less; grown since, it is read on to its end; a failure in any
// piece fails the whole read.
TEST(FileAccess, ReadExpectedTakesTheFileInOneCall) {
  struct Case {
    const char* name;
    size_t size;
    size_t expected;
    int reads;
    int fail_read;  // 0 none
  };
  // One byte more than expected is asked for, so a read that comes back short proves the end. The
  // grown file takes 3001 bytes, then 131072, then the remaining 165927 of 262144 asked for: three
  // reads.
  const Case cases[] = {
      {"as listed", 3000, 3000, 1, 0},
      {"shrunk", 100, 3000, 1, 0},
      {"empty", 0, 0, 1, 0},
      {"grown", 300000, 3000, 3, 0},
      {"grown, a later piece fails", 300000, 3000, 0, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string bytes(c.size, 'x');
    // Varied letters among the x's make a piece stored at the wrong offset show up in the
    // comparison.
    for (size_t i = 0; i < bytes.size(); i += 7) bytes[i] = static_cast<char>('a' + i % 26);
    OpenFile f(bytes);
    FaultyFiles faulty(host::posix_files());
    host::UseFiles use(faulty);
    if (c.fail_read != 0) faulty.fail_call(c.fail_read, EIO, Call::kRead);
    // The buffer and the count start with leftovers, as on a reused buffer: it must grow, and got
    // must be set anew even on failure.
    Text buf(10, 'q');
    size_t got = 99;
    const uint16_t error = read_expected(f.handle(), c.expected, buf, got);
    if (c.fail_read != 0) {
      EXPECT_EQ(error, 29);
      EXPECT_EQ(got, 0u);
      continue;
    }
    EXPECT_EQ(error, 0);
    EXPECT_EQ(faulty.calls(Call::kRead), c.reads);
    // The buffer may be longer than the file, so only its first got bytes count.
    EXPECT_EQ(buf.substr(0, got), bytes);
  }
}

TEST(FileAccess, CreateNewRefusesAnyLetterCase) {
  TempDir dir;
  write_file(dir / "lastmsg.pcb", "12");
  // A host that tells letter cases apart would allow both names side by side, so the refusal must
  // come from a search that ignores case. The old content has to survive it.
  EXPECT_EQ(create_new_file(dir / "LASTMSG.PCB"), -1);
  EXPECT_EQ(FERROR(), 80);
  EXPECT_EQ(read_file(dir / "lastmsg.pcb"), "12");
  int16_t h = create_new_file(dir / "1.MSG");
  ASSERT_GE(h, 5);
  EXPECT_EQ(FERROR(), 0);
  EXPECT_EQ(FWRITE(h, "m"), 1);
  FCLOSE(h);
  EXPECT_EQ(read_file(dir / "1.MSG"), "m");
}

TEST(FileAccess, RemoveAndTruncate) {
  TempDir dir;
  EXPECT_FALSE(remove_file(dir / "NONE.TXT"));
  EXPECT_EQ(FERROR(), 2);
  write_file(dir / "A.TXT", "abcdef");
  int16_t h = FOPEN(dir / "A.TXT");
  EXPECT_TRUE(truncate_file(h, 2));
  EXPECT_EQ(FERROR(), 0);
  EXPECT_EQ(read_file(dir / "A.TXT"), "ab");
  FCLOSE(h);
  EXPECT_FALSE(truncate_file(h, 2));
  EXPECT_EQ(FERROR(), 6);
  // The name is given in the other letter case and must still find A.TXT.
  EXPECT_TRUE(remove_file(dir / "a.txt"));
  EXPECT_FALSE(testing::exists(dir / "A.TXT"));
}

}  // namespace
}  // namespace vostrel
