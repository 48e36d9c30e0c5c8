#include "host/testing/faulty_files.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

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
  EXPECT_EQ(read_file(dir / "F"), "onethree");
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

TEST(FaultyFiles, ShortWriteWritesTheFirstBytes) {
  TempDir dir;
  FaultyFiles faulty(posix_files());
  faulty.short_write(1, 2);
  Io h = faulty.create(dir / "F");
  ASSERT_EQ(h.dos_error, 0);
  Io w = put(faulty, static_cast<int>(h.value), "abcdef");
  EXPECT_EQ(w.dos_error, 0);
  EXPECT_EQ(w.value, 2);
  EXPECT_TRUE(faulty.fired());
  faulty.close(static_cast<int>(h.value));
  EXPECT_EQ(read_file(dir / "F"), "ab");
}

TEST(FaultyFiles, IsTheFilesInUseWhileInstalled) {
  FaultyFiles faulty(posix_files());
  {
    UseFiles use(faulty);
    EXPECT_EQ(&files(), &faulty);
  }
  EXPECT_EQ(&files(), &posix_files());
}

}  // namespace
}  // namespace vostrel::host
