/*
 * Checks a Files wrapper that makes one planned call fail or cut short, working on real files in a
 * temporary directory. Each test plans the fault first, then makes calls through the wrapper and
 * compares three things: the outcome returned, the wrapper's own count of calls, and what is left
 * on disk. The plan counts calls from 1 within one kind, so a test must know exactly how many
 * calls of that kind it makes. Handles closed on posix_files() directly stay out of those counts.
 */
#include "host/testing/faulty_files.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace vostrel::host {
namespace {

using testing::TempDir;
using testing::read_file;

Io put(Files& f, int handle, const std::string& bytes) {
  return f.write(handle, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

TEST(FaultyFiles, FailsTheKthCallOfItsKindAndDoesNothing) {
  TempDir dir;
  FaultyFiles faulty(posix_files());
  // No kind is given, so the plan is for writes: the create before them does not use up a count.
  faulty.fail_call(2, ENOSPC);
  Io h = faulty.create(dir / "F");
  ASSERT_EQ(h.dos_error, 0);
  int fd = static_cast<int>(h.value);
  EXPECT_EQ(put(faulty, fd, "one").dos_error, 0);
  EXPECT_FALSE(faulty.fired());
  Io second = put(faulty, fd, "two");
  EXPECT_EQ(second.dos_error, kDosWriteFault);
  EXPECT_TRUE(faulty.fired());
  EXPECT_EQ(put(faulty, fd, "three").dos_error, 0);  // only the planned one
  faulty.close(fd);
  // The failed write did not move the position either, so "three" lands directly behind "one".
  EXPECT_EQ(read_file(dir / "F"), "onethree");
  // The failed call is counted too: one, two and three make 3.
  EXPECT_EQ(faulty.calls(Call::kWrite), 3);
  EXPECT_EQ(faulty.calls(Call::kCreate), 1);
  EXPECT_EQ(faulty.calls(Call::kClose), 1);
}

TEST(FaultyFiles, FailsOtherKinds) {
  TempDir dir;
  testing::write_file(dir / "F", "x");
  FaultyFiles faulty(posix_files());
  faulty.fail_call(1, EACCES, Call::kOpen);
  EXPECT_EQ(faulty.open(dir / "F", 0).dos_error, kDosAccessDenied);
  Io h = faulty.open(dir / "F", 0);
  EXPECT_EQ(h.dos_error, 0);
  faulty.close(static_cast<int>(h.value));
}

// Each kind of call can be made to fail; the call then does nothing, and
// only calls of that kind count towards k.
TEST(FaultyFiles, FailsEveryKindOfCall) {
  // One row a kind: the errno to inject and the DOS number the caller must get for it.
  struct Case {
    const char* name;
    Call kind;
    int error;
    uint16_t dos;
  };
  const Case kCases[] = {
      {"open", Call::kOpen, EACCES, kDosAccessDenied},
      {"create", Call::kCreate, ENOSPC, kDosWriteFault},
      {"read", Call::kRead, EIO, kDosWriteFault},
      {"write", Call::kWrite, EDQUOT, kDosWriteFault},
      {"seek", Call::kSeek, EBADF, kDosInvalidHandle},
      {"truncate", Call::kTruncate, EIO, kDosWriteFault},
      {"remove", Call::kRemove, EPERM, kDosAccessDenied},
      {"list", Call::kList, EMFILE, kDosTooManyOpenFiles},
      {"stat", Call::kStat, ENOENT, kDosFileNotFound},
      {"close", Call::kClose, EBADF, kDosInvalidHandle},
      {"sync", Call::kSync, EIO, kDosWriteFault},
      {"sync directory", Call::kSyncDirectory, EIO, kDosWriteFault},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    testing::write_file(dir / "F", "abc");
    // G exists from the start, so the create of each round empties an existing file and has the
    // same outcome every time.
    testing::write_file(dir / "G", "");
    FaultyFiles faulty(posix_files());
    faulty.fail_call(2, c.error, c.kind);
    std::vector<uint16_t> errors;
    // A round makes exactly one call of each kind in the table, so the planned second call falls
    // in round two whatever the kind.
    for (int round = 0; round < 3; ++round) {
      Io h = faulty.open(dir / "F", 2);
      int fd = static_cast<int>(h.value);
      uint8_t byte = 0;
      Entry e;
      std::vector<Entry> listing;
      Io results[kCallKinds];
      // Indexed by the enum's value; the slots of kLock and kRename stay unused, as no row asks
      // for them.
      auto at = [&](Call kind) -> Io& { return results[static_cast<size_t>(kind)]; };
      at(Call::kOpen) = h;
      at(Call::kCreate) = faulty.create(dir / "G");
      at(Call::kRead) = faulty.read(fd, &byte, 1);
      at(Call::kWrite) = faulty.write(fd, &byte, 1);
      at(Call::kSeek) = faulty.seek(fd, 0, 0);
      // Length 3 is the length F already has, so the next round again finds a byte to read.
      at(Call::kTruncate) = faulty.truncate(fd, 3);
      at(Call::kRemove) = faulty.remove(dir / "nothing");
      at(Call::kList) = faulty.list(dir / "*.*", listing);
      at(Call::kStat) = faulty.stat(dir / "F", e);
      at(Call::kSync) = faulty.sync(fd);
      at(Call::kSyncDirectory) = faulty.sync_directory(dir.path());
      at(Call::kClose) = faulty.close(fd);
      // Closed past the wrapper: a second counted close in a round would put the planned failure
      // in the first round and bring the close count to 6.
      posix_files().close(static_cast<int>(at(Call::kCreate).value));
      posix_files().close(fd);  // still open when its close was the one to fail
      uint16_t error = at(c.kind).dos_error;
      // The file to remove never exists, so an unplanned remove gives kDosFileNotFound, taken here
      // as 0. The injected EPERM arrives as kDosAccessDenied and stays distinct.
      errors.push_back(c.kind == Call::kRemove ? (error == kDosFileNotFound ? 0 : error) : error);
    }
    // Only the result of the row's own kind is compared. When the open fails, the calls on its
    // handle may fail as well without upsetting the row.
    EXPECT_EQ(errors, (std::vector<uint16_t>{0, c.dos, 0}));
    EXPECT_EQ(faulty.calls(c.kind), 3);
    EXPECT_TRUE(faulty.fired());
  }
}

// create_new and create_part are creates for counting and faults.
TEST(FaultyFiles, CountsEveryCreateAsOne) {
  TempDir dir;
  FaultyFiles faulty(posix_files());
  faulty.fail_call(3, ENOSPC, Call::kCreate);
  Io a = faulty.create(dir / "A");
  Io b = faulty.create_new(dir / "B");
  Io c = faulty.create_new(dir / "C");
  Io d = faulty.create_part(dir.path(), "D");
  // The OR is 0 only when all three errors are 0.
  EXPECT_EQ(a.dos_error | b.dos_error | d.dos_error, 0);
  EXPECT_EQ(c.dos_error, kDosWriteFault);
  EXPECT_FALSE(testing::exists(dir / "C"));
  EXPECT_EQ(faulty.calls(Call::kCreate), 4);
  for (const Io& io : {a, b, d}) faulty.close(static_cast<int>(io.value));
}

TEST(FaultyFiles, ShortWriteWritesTheFirstBytes) {
  TempDir dir;
  FaultyFiles faulty(posix_files());
  faulty.short_write(1, 2);
  Io h = faulty.create(dir / "F");
  ASSERT_EQ(h.dos_error, 0);
  Io w = put(faulty, static_cast<int>(h.value), "abcdef");
  EXPECT_EQ(w.dos_error, 0);
  // A short write is no error: the caller learns of it only from the count, 2 of the 6 bytes asked
  // for.
  EXPECT_EQ(w.value, 2);
  EXPECT_TRUE(faulty.fired());
  faulty.close(static_cast<int>(h.value));
  EXPECT_EQ(read_file(dir / "F"), "ab");
}

// A write cut to nothing writes nothing: it must not end the file there, as a
// real write of no bytes would.
TEST(FaultyFiles, ShortWriteOfNothingLeavesTheFile) {
  TempDir dir;
  testing::write_file(dir / "F", "0123456789");
  FaultyFiles faulty(posix_files());
  faulty.short_write(1, 0);
  Io h = faulty.open(dir / "F", 2);
  ASSERT_EQ(h.dos_error, 0);
  // Position 4 makes a wrong result visible: a real write of no bytes there would leave "0123".
  faulty.seek(static_cast<int>(h.value), 4, 0);
  Io w = put(faulty, static_cast<int>(h.value), "abc");
  EXPECT_EQ(w.dos_error, 0);
  EXPECT_EQ(w.value, 0);
  EXPECT_TRUE(faulty.fired());
  faulty.close(static_cast<int>(h.value));
  EXPECT_EQ(read_file(dir / "F"), "0123456789");
}

TEST(FaultyFiles, IsTheFilesInUseWhileInstalled) {
  FaultyFiles faulty(posix_files());
  {
    // The installation lasts as long as this object, so the inner block's end puts the POSIX files
    // back.
    UseFiles use(faulty);
    EXPECT_EQ(&files(), &faulty);
  }
  EXPECT_EQ(&files(), &posix_files());
}

}  // namespace
}  // namespace vostrel::host
