#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "host/dos_error.h"
#include "host/files.h"
#include "host/testing/seams.h"
#include "tests/support/test_support.h"

namespace vostrel::host {
namespace {

using testing::TempDir;
using testing::make_dir;
using testing::read_file;
using testing::set_read_only;
using testing::write_file;

Files& fs() { return posix_files(); }

// Opens name read-only and returns all its bytes; "<error n>" on failure.
std::string contents(const std::string& name) {
  Io h = fs().open(name, 0);
  // The error goes into the result rather than into an assertion, so a failed comparison shows it:
  // a refusal with code 5 gives "<error 5>". No handle exists at this point, so there is nothing
  // to close.
  if (h.dos_error != 0) return "<error " + std::to_string(h.dos_error) + ">";
  std::string out;
  uint8_t buffer[256];
  for (;;) {
    Io r = fs().read(static_cast<int>(h.value), buffer, sizeof buffer);
    // A read error ends the loop just as end of file does; the bytes gathered so far are still
    // returned and the handle is still closed.
    if (r.dos_error != 0 || r.value <= 0) break;
    out.append(reinterpret_cast<char*>(buffer), static_cast<size_t>(r.value));
  }
  fs().close(static_cast<int>(h.value));
  return out;
}

// Must stay void, because ASSERT_EQ returns from the function it stands in. A failure therefore
// leaves only this helper, and the calling test runs on.
void put(int handle, const std::string& bytes) {
  Io w = fs().write(handle, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  ASSERT_EQ(w.dos_error, 0);
  ASSERT_EQ(w.value, static_cast<int64_t>(bytes.size()));
}

// Names come back sorted, since a directory is read in no fixed order and the tests compare whole
// lists. When error is given it is set on success too, so an earlier code in the caller's variable
// is replaced by 0.
std::vector<std::string> listed(const std::string& mask, uint16_t* error = nullptr) {
  std::vector<Entry> entries;
  Io io = fs().list(mask, entries);
  if (error != nullptr) *error = io.dos_error;
  std::vector<std::string> names;
  for (const Entry& e : entries) names.push_back(e.name);
  std::sort(names.begin(), names.end());
  return names;
}

TEST(PosixFiles, FindsNamesInAnyLetterCase) {
  TempDir dir;
  write_file(dir / "lastmsg.pcb", "marker");
  write_file(dir / "MSGS", "base");
  write_file(dir / "msgs.ndx", "index");
  make_dir(dir / "Echo");
  write_file(dir / "Echo/12.msg", "twelve");
  struct Case {
    const char* asked;
    const char* contents;
  } cases[] = {
      {"LASTMSG.PCB", "marker"}, {"lastmsg.pcb", "marker"}, {"msgs", "base"},
      {"MSGS.NDX", "index"},     {"ECHO\\12.MSG", "twelve"}, {"echo/12.Msg", "twelve"},
  };
  // The cases ask for lower-case names in upper case and the reverse. In the two with a directory,
  // "Echo" and the file name each have to be matched, across both kinds of slash.
  for (const Case& c : cases) EXPECT_EQ(contents(dir / c.asked), c.contents) << c.asked;
}

// Needs a file system that tells letter cases apart; on one that does not, the second write would
// replace the first file and there would be no choice to test.
TEST(PosixFiles, PrefersTheExactNameThenTheFirstInByteOrder) {
  TempDir dir;
  write_file(dir / "a.txt", "lower");
  write_file(dir / "A.TXT", "upper");
  EXPECT_EQ(contents(dir / "a.txt"), "lower");
  EXPECT_EQ(contents(dir / "A.TXT"), "upper");
  EXPECT_EQ(contents(dir / "a.TXT"), "upper");  // "A.TXT" sorts before "a.txt"
  Entry e;
  ASSERT_EQ(fs().stat(dir / "A.txt", e).dos_error, 0);
  // stat reports the name as it stands on disk, not as it was asked for, which shows which of the
  // two files was chosen.
  EXPECT_EQ(e.name, "A.TXT");
  // The same for every directory on the way.
  make_dir(dir / "echo");
  make_dir(dir / "Echo");
  make_dir(dir / "ECHO");
  write_file(dir / "echo/1.msg", "lower");
  write_file(dir / "Echo/1.msg", "mixed");
  write_file(dir / "ECHO/1.msg", "upper");
  // "Echo" exists exactly, so it wins although "ECHO" sorts before it. "eCHO" on the next line
  // matches no directory exactly and falls back to "ECHO", the first in byte order because 'C' is
  // below 'c'.
  EXPECT_EQ(contents(dir / "Echo\\1.MSG"), "mixed");
  EXPECT_EQ(contents(dir / "eCHO\\1.MSG"), "upper");
  std::vector<Entry> entries;
  ASSERT_EQ(fs().list(dir / "eChO/*.MSG", entries).dos_error, 0);
  // Each of the three directories holds one 1.msg, so a single entry shows that the search picked
  // one directory and did not merge them.
  ASSERT_EQ(entries.size(), 1u);
  Io h = fs().create(dir / "ecHo/2.MSG");
  ASSERT_EQ(h.dos_error, 0);
  fs().close(static_cast<int>(h.value));
  // Creating follows the same rule for the directory: "ecHo" leads to "ECHO", and only the new
  // file's own name is taken as written.
  EXPECT_TRUE(testing::exists(dir / "ECHO/2.MSG"));
}

// A name of up to six letters is looked up by its letter-case forms, a longer
// one by reading the directory; both give the same match.
TEST(PosixFiles, ShortAndLongNamesFindTheSameMatch) {
  for (std::string name : {"origin", "lastmsg.pcb"}) {
    TempDir dir;
    std::string mixed = name;
    // In ASCII a capital is 32 below its small letter, so 'o' (111) becomes 'O' (79). This holds
    // only because both names start with a small letter.
    mixed[0] = static_cast<char>(mixed[0] - 32);
    write_file(dir / name, "lower");
    write_file(dir / mixed, "mixed");
    std::string upper = name;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(contents(dir / upper), "mixed") << name;  // "Origin" sorts before "origin"
    EXPECT_EQ(contents(dir / name), "lower") << name;
    Entry e;
    // One letter short, "ORIGI" and "LASTMSG.PC" must find nothing: the start of a name is not a
    // match in either way of looking.
    EXPECT_EQ(fs().stat(dir / upper.substr(0, upper.size() - 1), e).dos_error, kDosFileNotFound)
        << name;
  }
}

TEST(PosixFiles, CreateEmptiesTheMatchInOtherCase) {
  TempDir dir;
  make_dir(dir / "Echo");
  // Far longer than the two bytes written later, so any old content that create left behind would
  // show up in the comparison.
  write_file(dir / "Echo/lastmsg.pcb", std::string(1000, 'x'));
  Io h = fs().create(dir / "ECHO\\LASTMSG.PCB");
  ASSERT_EQ(h.dos_error, 0);
  put(static_cast<int>(h.value), "AB");
  fs().close(static_cast<int>(h.value));
  EXPECT_EQ(read_file(dir / "Echo/lastmsg.pcb"), "AB");
  // The list proves that the existing file was reused; a second one named "LASTMSG.PCB" beside it
  // would appear here as well.
  EXPECT_EQ(listed(dir / "Echo/*.*"), std::vector<std::string>{"lastmsg.pcb"});

  h = fs().create(dir / "ECHO/NEW.MSG");  // a new name is kept as given
  ASSERT_EQ(h.dos_error, 0);
  fs().close(static_cast<int>(h.value));
  EXPECT_TRUE(testing::exists(dir / "Echo/NEW.MSG"));
}

TEST(PosixFiles, NewFilesGetTheModeLessTheUmask) {
  TempDir dir;
  // The umask belongs to the whole process. It is put back right after the create, before an
  // ASSERT can leave the test and pass the changed mask on to later ones.
  mode_t old = ::umask(027);
  Io h = fs().create(dir / "new");
  ::umask(old);
  ASSERT_EQ(h.dos_error, 0);
  fs().close(static_cast<int>(h.value));
  struct stat st {};
  ASSERT_EQ(::stat((dir / "new").c_str(), &st), 0);
  // A request for 0666 less 027 leaves 0640. Execute bits in the request would show here, as 0777
  // would leave 0750.
  EXPECT_EQ(st.st_mode & 0777, 0640u);
}

// Holds also when the tests run as root: the layer checks the mode itself.
TEST(PosixFiles, RefusesWritingReadOnlyFiles) {
  TempDir dir;
  write_file(dir / "RO.MSG", "keep");
  set_read_only(dir / "RO.MSG", true);
  EXPECT_EQ(fs().open(dir / "ro.msg", 2).dos_error, kDosAccessDenied);
  EXPECT_EQ(fs().open(dir / "RO.MSG", 1).dos_error, kDosAccessDenied);
  EXPECT_EQ(fs().create(dir / "RO.MSG").dos_error, kDosAccessDenied);
  // POSIX looks at the directory's permissions when a file is unlinked, not at the file's own
  // mode, so this refusal has to come from the layer.
  EXPECT_EQ(fs().remove(dir / "RO.MSG").dos_error, kDosAccessDenied);
  EXPECT_EQ(contents(dir / "ro.msg"), "keep");  // mode 0 opens it
  Entry e;
  ASSERT_EQ(fs().stat(dir / "RO.MSG", e).dos_error, 0);
  EXPECT_TRUE(e.read_only);
  EXPECT_FALSE(e.plain());
}

TEST(PosixFiles, OpensHiddenFilesAndEmptiesThemOnCreate) {
  TempDir dir;
  write_file(dir / ".Hidden", "secret");
  EXPECT_EQ(contents(dir / ".HIDDEN"), "secret");
  Entry e;
  ASSERT_EQ(fs().stat(dir / ".hidden", e).dos_error, 0);
  EXPECT_TRUE(e.hidden);
  // The match is again made in another letter case: the file keeps its name ".Hidden" and only its
  // content goes.
  Io h = fs().create(dir / ".hidden");
  ASSERT_EQ(h.dos_error, 0);
  fs().close(static_cast<int>(h.value));
  EXPECT_EQ(read_file(dir / ".Hidden"), "");
  EXPECT_TRUE(listed(dir / "*.*").empty());  // no 8.3 name
}

TEST(PosixFiles, RefusesDirectories) {
  TempDir dir;
  make_dir(dir / "SUB");
  // POSIX lets a directory be opened read-only, so mode 0 is refused only because the layer checks
  // what it opened. stat, further down, does accept the directory.
  EXPECT_EQ(fs().open(dir / "sub", 0).dos_error, kDosAccessDenied);
  EXPECT_EQ(fs().open(dir / "SUB", 2).dos_error, kDosAccessDenied);
  EXPECT_EQ(fs().create(dir / "sub").dos_error, kDosAccessDenied);
  EXPECT_EQ(fs().remove(dir / "SUB").dos_error, kDosAccessDenied);
  Entry e;
  ASSERT_EQ(fs().stat(dir / "Sub", e).dos_error, 0);
  EXPECT_TRUE(e.directory);
}

TEST(PosixFiles, TellsMissingFileFromMissingDirectory) {
  TempDir dir;
  write_file(dir / "FILE", "x");
  struct Case {
    std::string name;
    uint16_t error;
  } cases[] = {
      {dir / "NOFILE", kDosFileNotFound},
      {dir / "NODIR\\NOFILE", kDosPathNotFound},
      {dir / "NODIR/DEEPER/NOFILE", kDosPathNotFound},
      {dir / "FILE/NOFILE", kDosPathNotFound},
      {"", kDosFileNotFound},
  };
  // Only a missing last part counts as a missing file. "FILE/NOFILE" is a missing path because
  // FILE exists but is no directory, and the empty name counts as a missing file.
  for (const Case& c : cases) {
    Entry e;
    EXPECT_EQ(fs().open(c.name, 0).dos_error, c.error) << c.name;
    EXPECT_EQ(fs().stat(c.name, e).dos_error, c.error) << c.name;
  }
  EXPECT_EQ(fs().create(dir / "NODIR/NEW").dos_error, kDosPathNotFound);
  uint16_t error = 0;
  EXPECT_TRUE(listed(dir / "NODIR/*.MSG", &error).empty());
  EXPECT_EQ(error, kDosPathNotFound);
  // The directory exists and nothing in it matches, which is success with an empty list. The 0
  // checked next has replaced the path error of the search before.
  EXPECT_TRUE(listed(dir / "*.MSG", &error).empty());
  EXPECT_EQ(error, 0);
}

TEST(PosixFiles, ListsMatchingEntriesWithTheirAttributes) {
  TempDir dir;
  make_dir(dir / "echo");
  write_file(dir / "echo/1.MSG", "");
  write_file(dir / "echo/2.msg", "");
  write_file(dir / "echo/3.MSG", "");
  set_read_only(dir / "echo/3.MSG", true);
  write_file(dir / "echo/LASTMSG.PCB", "");
  make_dir(dir / "echo/4.MSG");
  // A relative link target is resolved from the link's own directory, so this one reaches
  // echo/1.MSG whatever the current directory is.
  ASSERT_EQ(::symlink("1.MSG", (dir / "echo/5.MSG").c_str()), 0);
  ASSERT_EQ(::symlink("gone", (dir / "echo/6.MSG").c_str()), 0);  // cannot be stat'ed
  std::vector<Entry> entries;
  Io io = fs().list(dir / "ECHO\\*.msg", entries);
  ASSERT_EQ(io.dos_error, 0);
  std::sort(entries.begin(), entries.end(),
            [](const Entry& a, const Entry& b) { return a.name < b.name; });
  // Seven entries were made: LASTMSG.PCB does not fit the mask and the link to nothing is dropped,
  // which leaves five. The count is asserted first because the lines below index into the vector.
  ASSERT_EQ(entries.size(), 5u);
  const char* names[] = {"1.MSG", "2.msg", "3.MSG", "4.MSG", "5.MSG"};
  for (size_t i = 0; i < 5; ++i) EXPECT_EQ(entries[i].name, names[i]);
  EXPECT_TRUE(entries[0].plain());
  EXPECT_TRUE(entries[2].read_only);
  EXPECT_TRUE(entries[3].directory);
  EXPECT_TRUE(entries[4].plain());  // the link is followed
}

// The compact listing of the same search: with modes, each entry's kind,
// read-only bit and size; without, the kinds from the directory entries
// themselves (links looked up, a link to nothing left out).
TEST(PosixFiles, ListingKeepsKindsAndSizes) {
  TempDir dir;
  make_dir(dir / "echo");
  write_file(dir / "echo/1.MSG", "12345");
  write_file(dir / "echo/3.MSG", "abc");
  set_read_only(dir / "echo/3.MSG", true);
  make_dir(dir / "echo/4.MSG");
  make_dir(dir / "echo/sub");
  ASSERT_EQ(::symlink("1.MSG", (dir / "echo/5.MSG").c_str()), 0);
  ASSERT_EQ(::symlink("gone", (dir / "echo/6.MSG").c_str()), 0);
  ASSERT_EQ(::symlink("sub", (dir / "echo/7.MSG").c_str()), 0);
  // Both passes search the same directory and must agree on names and kinds. Without modes the
  // read-only bit is not known, so 3.MSG turns from "ro" into "file".
  for (bool modes : {true, false}) {
    SCOPED_TRACE(modes ? "with modes" : "from the entries' types");
    Listing l;
    ASSERT_EQ(fs().list_into(dir / "ECHO\\*.msg", l, modes).dos_error, 0);
    EXPECT_EQ(l.sized, modes);
    std::vector<std::string> seen;
    for (size_t i = 0; i < l.size(); ++i) {
      std::string kind = l.directory(i) ? "dir" : l.read_only(i) ? "ro" : "file";
      // Sizes are asked for only in a sized listing and never for directories, so one pass gives
      // "1.MSG file 5" and the other "1.MSG file".
      if (l.sized && !l.directory(i)) kind += " " + std::to_string(l.file_size(i));
      seen.push_back(l.name(i) + " " + kind);
    }
    std::sort(seen.begin(), seen.end());
    const std::vector<std::string> want =
        modes ? std::vector<std::string>{"1.MSG file 5", "3.MSG ro 3", "4.MSG dir", "5.MSG file 5",
                                         "7.MSG dir"}
              : std::vector<std::string>{"1.MSG file", "3.MSG file", "4.MSG dir", "5.MSG file",
                                         "7.MSG dir"};
    EXPECT_EQ(seen, want);
  }
}

// A listed file opens at the name the search found; one that went since,
// or that the search saw read-only, gets the full open's answer.
TEST(PosixFiles, OpensListedFilesAsTheSearchSawThem) {
  TempDir dir;
  make_dir(dir / "echo");
  write_file(dir / "echo/1.msg", "one");
  write_file(dir / "echo/2.MSG", "two");
  write_file(dir / "echo/3.MSG", "three");
  set_read_only(dir / "echo/3.MSG", true);
  Listing l;
  ASSERT_EQ(fs().list_into(dir / "ECHO/*.MSG", l, true).dos_error, 0);
  // Removed by a direct system call after the search, so the listing still holds an entry for a
  // file that is gone.
  ASSERT_EQ(::unlink((dir / "echo/2.MSG").c_str()), 0);
  for (size_t i = 0; i < l.size(); ++i) {
    const std::string name = l.name(i);
    SCOPED_TRACE(name);
    // The index and the name must belong to the same entry, so both come from the listing. Mode 2
    // asks for writing, which is what makes the read-only 3.MSG fail.
    Io io = fs().open_listed(dir / ("ECHO/" + name), l, i, 2);
    if (name == "1.msg") {
      ASSERT_EQ(io.dos_error, 0);
      uint8_t b[8];
      EXPECT_EQ(fs().read(static_cast<int>(io.value), b, sizeof b).value, 3);
      fs().close(static_cast<int>(io.value));
    } else {
      EXPECT_EQ(io.dos_error, name == "2.MSG" ? kDosFileNotFound : kDosAccessDenied);
    }
  }
}

TEST(PosixFiles, SeeksModulo32Bits) {
  TempDir dir;
  write_file(dir / "F", std::string(300, 'x'));
  Io h = fs().open(dir / "F", 2);
  ASSERT_EQ(h.dos_error, 0);
  int fd = static_cast<int>(h.value);
  // DOS programs expect handles 0 to 4 to be the standard devices, so files start at 5.
  EXPECT_GE(fd, 5);
  struct Case {
    int64_t offset;
    int origin;
    int64_t result;
  } cases[] = {
      {0, 2, 300}, {10, 1, 310}, {5, 0, 5}, {-1, 1, 4}, {-300, 2, 0},
      {0x100000003LL, 0, 3}, {-7, 0, -7},
  };
  // The cases run in order on one handle, and those with origin 1 build on the one before: 300 +
  // 10 is 310, and later 5 - 1 is 4. 0x100000003 loses its upper bits and becomes 3. Seeking to -7
  // is no error; it stands for position 0xFFFFFFF9 and is returned as a signed number.
  for (const Case& c : cases) {
    Io s = fs().seek(fd, c.offset, c.origin);
    EXPECT_EQ(s.dos_error, 0);
    EXPECT_EQ(s.value, c.result) << c.offset << " from " << c.origin;
  }
  uint8_t byte = 0;
  Io r = fs().read(fd, &byte, 1);  // far past the end
  EXPECT_EQ(r.dos_error, 0);
  EXPECT_EQ(r.value, 0);
  // A read that returned nothing has not moved the position.
  EXPECT_EQ(fs().seek(fd, 0, 1).value, -7);
  fs().close(fd);
}

TEST(PosixFiles, WriteOfNothingEndsTheFileThere) {
  TempDir dir;
  write_file(dir / "F", "abcdef");
  Io h = fs().open(dir / "F", 2);
  ASSERT_EQ(h.dos_error, 0);
  int fd = static_cast<int>(h.value);
  fs().seek(fd, 2, 0);
  // Under DOS a write of zero bytes cuts the file at the current position, here 2, so "abcdef"
  // becomes "ab". A plain POSIX write of nothing would leave the file as it was.
  EXPECT_EQ(fs().write(fd, nullptr, 0).value, 0);
  fs().close(fd);
  EXPECT_EQ(read_file(dir / "F"), "ab");
}

TEST(PosixFiles, CreateNewRefusesAnyCaseMatch) {
  TempDir dir;
  write_file(dir / "12.msg", "old");
  EXPECT_EQ(fs().create_new(dir / "12.MSG").dos_error, kDosFileExists);
  EXPECT_EQ(read_file(dir / "12.msg"), "old");
  Io h = fs().create_new(dir / "13.MSG");
  ASSERT_EQ(h.dos_error, 0);
  fs().close(static_cast<int>(h.value));
  EXPECT_TRUE(testing::exists(dir / "13.MSG"));
  // The file made just above now blocks its own name in another letter case.
  EXPECT_EQ(fs().create_new(dir / "13.msg").dos_error, kDosFileExists);
}

// Whether another process can take a record lock (F_SETLK) of length bytes
// of the file from start (0: to its end): the answer comes back through the
// child's exit code.
bool others_can_lock(const std::string& path, off_t start = 0, off_t length = 0) {
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    const int fd = ::open(path.c_str(), O_RDWR);
    struct flock range {};
    range.l_type = F_WRLCK;
    range.l_whence = SEEK_SET;
    range.l_start = start;
    range.l_len = length;
    _exit(fd >= 0 && ::fcntl(fd, F_SETLK, &range) == 0 ? 0 : 1);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The lock covers bytes 16 to 21 only, the board's lock, as another process
// finds it, and conflicts with the record locks of other programs there; it
// belongs to the open file: closing another handle of the same file keeps
// it, closing its own handle gives it up.
TEST(PosixFiles, LockCoversTheBoardsBytesUntilItsOwnHandleCloses) {
  TempDir dir;
  write_file(dir / "BASE", std::string(256, ' '));
  Io locked = fs().open(dir / "BASE", 2);
  ASSERT_EQ(locked.dos_error, 0);
  EXPECT_EQ(fs().lock(static_cast<int>(locked.value)).dos_error, 0);
  EXPECT_EQ(testing::lock_found(dir / "BASE", 0, 0), "16+6");
  EXPECT_EQ(testing::lock_found(dir / "BASE", 0, 16), "");
  EXPECT_EQ(testing::lock_found(dir / "BASE", 22, 0), "");
  EXPECT_EQ(testing::lock_found(dir / "BASE", 21, 1), "16+6");
  EXPECT_FALSE(others_can_lock(dir / "BASE", 16, 6));
  EXPECT_TRUE(others_can_lock(dir / "BASE", 0, 16));
  EXPECT_TRUE(others_can_lock(dir / "BASE", 22, 0));
  Io other = fs().open(dir / "BASE", 0);
  ASSERT_EQ(other.dos_error, 0);
  fs().close(static_cast<int>(other.value));
  EXPECT_FALSE(others_can_lock(dir / "BASE"));
  fs().close(static_cast<int>(locked.value));
  EXPECT_TRUE(others_can_lock(dir / "BASE"));
}

// The shared lock of the same bytes, on a file open for reading only: it
// keeps off the exclusive locks of runs and other programs, not another
// reader's, and an exclusive lock held keeps it off for the wait given
// (sharing violation).
TEST(PosixFiles, SharedLockKeepsOffOnlyTheExclusiveOnes) {
  TempDir dir;
  write_file(dir / "BASE", std::string(256, ' '));
  Io reader = fs().open(dir / "BASE", 0);
  ASSERT_EQ(reader.dos_error, 0);
  EXPECT_EQ(fs().lock_shared(static_cast<int>(reader.value), 0).dos_error, 0);
  EXPECT_FALSE(others_can_lock(dir / "BASE", 16, 6));
  EXPECT_TRUE(others_can_lock(dir / "BASE", 0, 16));
  Io second = fs().open(dir / "BASE", 0);
  ASSERT_EQ(second.dos_error, 0);
  EXPECT_EQ(fs().lock_shared(static_cast<int>(second.value), 0).dos_error, 0);
  fs().close(static_cast<int>(second.value));
  fs().close(static_cast<int>(reader.value));
  EXPECT_TRUE(others_can_lock(dir / "BASE", 16, 6));

  Io writer = fs().open(dir / "BASE", 2);
  ASSERT_EQ(writer.dos_error, 0);
  ASSERT_EQ(fs().lock(static_cast<int>(writer.value)).dos_error, 0);
  Io kept_off = fs().open(dir / "BASE", 0);
  ASSERT_EQ(kept_off.dos_error, 0);
  EXPECT_EQ(fs().lock_shared(static_cast<int>(kept_off.value), 50).dos_error, kDosSharingViolation);
  fs().close(static_cast<int>(writer.value));
  EXPECT_EQ(fs().lock_shared(static_cast<int>(kept_off.value), 50).dos_error, 0);
  fs().close(static_cast<int>(kept_off.value));
}

// A new file is written before it has a name and then named, never over an
// existing file; where files without names cannot be made, under the part
// name first.
TEST(PosixFiles, PartFilesGetTheirNameOnlyWhenItIsFree) {
  for (bool named : {false, true}) {
    SCOPED_TRACE(named ? "named part" : "no name");
    TempDir dir;
    make_dir(dir / "Echo");
    write_file(dir / "Echo/2.msg", "old");
    // While this object lives, the part is made under its part name. It is created inside the
    // loop, so each round starts without one.
    std::unique_ptr<NamedPartsOnly> only;
    if (named) only = std::make_unique<NamedPartsOnly>();
    Io h = fs().create_part(dir / "echo/", "PART.$$$");
    ASSERT_EQ(h.dos_error, 0);
    const int handle = static_cast<int>(h.value);
    put(handle, "new message");
    EXPECT_EQ(testing::exists(dir / "Echo/PART.$$$"), named);
    // Both spellings of the taken name are refused, and neither refusal uses up the part: the same
    // handle is then named 3.msg with its content complete.
    EXPECT_EQ(fs().name_part(handle, dir / "echo/2.MSG", false).dos_error, kDosFileExists);
    EXPECT_EQ(fs().name_part(handle, dir / "Echo/2.msg", true).dos_error, kDosFileExists);
    EXPECT_EQ(fs().name_part(handle, dir / "echo/3.msg", true).dos_error, 0);
    fs().close(handle);
    EXPECT_EQ(read_file(dir / "Echo/2.msg"), "old");
    EXPECT_EQ(read_file(dir / "Echo/3.msg"), "new message");
    EXPECT_FALSE(testing::exists(dir / "Echo/PART.$$$"));
  }
}

// Every open for writing refuses a symbolic link in the last component,
// dangling or not, in either letter case of the name; reading follows it,
// and so does every directory on the way.
TEST(PosixFiles, WritesNeverFollowALink) {
  enum class Open { kWrite, kReadWrite, kCreate, kCreateNew, kNamedPart };
  struct Case {
    const char* name;
    Open open;
    uint16_t refused;  // the DOS error
  };
  const Case kCases[] = {
      {"open for writing", Open::kWrite, kDosAccessDenied},
      {"open for reading and writing", Open::kReadWrite, kDosAccessDenied},
      {"create", Open::kCreate, kDosAccessDenied},
      {"create where none is", Open::kCreateNew, kDosFileExists},
      {"a named part file", Open::kNamedPart, kDosAccessDenied},
  };
  for (const Case& c : kCases) {
    for (bool dangling : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (dangling ? ", dangling" : ", to a file"));
      TempDir dir;
      make_dir(dir / "real");
      write_file(dir / "real/passwd", "root:x:0:0\n");
      ASSERT_EQ(::symlink("real", (dir / "linked").c_str()), 0);
      const std::string target = dir / (dangling ? "real/none" : "real/passwd");
      ASSERT_EQ(::symlink(target.c_str(), (dir / "real/lastmsg.pcb").c_str()), 0);
      NamedPartsOnly only;
      // Through a directory that is a link, by another letter case.
      const std::string name = dir / "linked/LASTMSG.PCB";
      Io io;
      if (c.open == Open::kWrite) io = fs().open(name, 1);
      if (c.open == Open::kReadWrite) io = fs().open(name, 2);
      if (c.open == Open::kCreate) io = fs().create(name);
      if (c.open == Open::kCreateNew) io = fs().create_new(name);
      if (c.open == Open::kNamedPart) io = fs().create_part(dir / "linked/", "lastmsg.pcb");
      EXPECT_EQ(io.dos_error, c.refused);
      EXPECT_EQ(read_file(dir / "real/passwd"), "root:x:0:0\n");
      EXPECT_FALSE(testing::exists(dir / "real/none"));
      if (!dangling) {
        EXPECT_EQ(contents(name), "root:x:0:0\n");
      }
    }
  }
}

// A file open for writing under one name is not opened for writing under a
// second (a hard link) at the same time: refused, and not emptied. Its own
// name opens again however the path reaches it (a directory link, "./"),
// and once it is closed the second name opens.
TEST(PosixFiles, NoFileIsOpenForWritingUnderTwoNames) {
  TempDir dir;
  write_file(dir / "M", "base");
  ASSERT_EQ(::link((dir / "M").c_str(), (dir / "M.NDX").c_str()), 0);
  ASSERT_EQ(::symlink(dir.path().c_str(), (dir / "linked").c_str()), 0);
  Io base = fs().open(dir / "M", 2);
  ASSERT_EQ(base.dos_error, 0);
  EXPECT_EQ(fs().open(dir / "M.NDX", 2).dos_error, kDosAccessDenied);
  EXPECT_EQ(fs().create(dir / "M.NDX").dos_error, kDosAccessDenied);
  EXPECT_EQ(contents(dir / "M.NDX"), "base");  // reading is no write
  for (const char* same : {"./M", "linked/M"}) {
    Io again = fs().open(dir / same, 1);
    EXPECT_EQ(again.dos_error, 0) << same;
    fs().close(static_cast<int>(again.value));
  }
  fs().close(static_cast<int>(base.value));
  Io index = fs().create(dir / "M.NDX");
  EXPECT_EQ(index.dos_error, 0);
  fs().close(static_cast<int>(index.value));
  EXPECT_EQ(read_file(dir / "M"), "");
}

// A file's data sync, the sync of its file system and a directory's sync:
// the directory is found as a list mask's directory is (any letter case, a
// trailing separator or none, "" the current one); a handle not open here
// gives 6, a missing directory 3. A FIFO holds nothing to make durable: its
// sync works and does nothing.
TEST(PosixFiles, SyncsFilesAndDirectories) {
  TempDir dir;
  make_dir(dir / "Echo");
  Io h = fs().create(dir / "Echo/1.msg");
  ASSERT_EQ(h.dos_error, 0);
  put(static_cast<int>(h.value), "synced");
  EXPECT_EQ(fs().sync(static_cast<int>(h.value)).dos_error, 0);
  EXPECT_EQ(fs().sync_file_system(static_cast<int>(h.value)).dos_error, 0);
  EXPECT_EQ(fs().close(static_cast<int>(h.value)).dos_error, 0);
  EXPECT_EQ(fs().sync(static_cast<int>(h.value)).dos_error, kDosInvalidHandle);
  EXPECT_EQ(fs().sync_file_system(static_cast<int>(h.value)).dos_error, kDosInvalidHandle);
  EXPECT_EQ(read_file(dir / "Echo/1.msg"), "synced");

  ASSERT_EQ(::mkfifo((dir / "FIFO").c_str(), 0600), 0);
  const int reader = ::open((dir / "FIFO").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  Io fifo = fs().create(dir / "FIFO");
  ASSERT_EQ(fifo.dos_error, 0);
  EXPECT_EQ(fs().sync(static_cast<int>(fifo.value)).dos_error, 0);
  fs().close(static_cast<int>(fifo.value));
  ::close(reader);

  struct Case {
    std::string directory;
    uint16_t dos;
  };
  const Case kCases[] = {
      {dir / "Echo", 0},         {dir / "echo/", 0},       {dir / "ECHO\\", 0},
      {dir.path(), 0},           {"", 0},                  {dir / "Missing", kDosPathNotFound},
      {dir / "Echo/1.msg", kDosPathNotFound}, {dir / "Missing/Echo", kDosPathNotFound},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(fs().sync_directory(c.directory).dos_error, c.dos) << c.directory;
  }
}

TEST(PosixFiles, KnowsOnlyItsOwnHandles) {
  TempDir dir;
  write_file(dir / "F", "x");
  uint8_t byte = 0;
  // Descriptor 1 is normally open as standard output, but a number counts as a handle only if this
  // layer gave it out.
  EXPECT_EQ(fs().read(1, &byte, 1).dos_error, kDosInvalidHandle);  // never opened here
  EXPECT_EQ(fs().write(-1, &byte, 1).dos_error, kDosInvalidHandle);
  Io a = fs().open(dir / "F", 0);
  Io b = fs().open(dir / "F", 0);
  // The two codes are joined by OR, which gives 0 only when both opens succeeded.
  ASSERT_EQ(a.dos_error | b.dos_error, 0);
  EXPECT_EQ(fs().close(static_cast<int>(a.value)).dos_error, 0);
  EXPECT_EQ(fs().close(static_cast<int>(a.value)).dos_error, kDosInvalidHandle);
  close_all_files();
  // b was never closed by its own call, so the refusal here comes from close_all_files.
  EXPECT_EQ(fs().read(static_cast<int>(b.value), &byte, 1).dos_error, kDosInvalidHandle);
}

TEST(DosError, MapsErrnoValues) {
  struct Case {
    int error;
    uint16_t dos;
  } cases[] = {{ENOENT, 2}, {ENOTDIR, 3}, {EMFILE, 4}, {ENFILE, 4}, {EACCES, 5},
               {EPERM, 5},  {EROFS, 5},   {EISDIR, 5}, {EBADF, 6},  {ENOSPC, 29},
               {EDQUOT, 29}, {EIO, 29},   {EINVAL, 31}, {ELOOP, 31}};
  // Several errno values share one DOS code, so the original cause cannot be told from the result:
  // ENOSPC, EDQUOT and EIO all give 29.
  for (const Case& c : cases) EXPECT_EQ(dos_error_of(c.error), c.dos) << c.error;
}

}  // namespace
}  // namespace vostrel::host
