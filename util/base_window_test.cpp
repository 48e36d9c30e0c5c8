/*
 * Checks that reads through a BaseWindow give the bytes the file itself holds, and that they cost
 * few system reads. The fixture writes 200,000 known bytes to a temporary file and opens it; each
 * test puts its own window on that handle and compares with the file read afresh or with the bytes
 * kept in memory. Where reads are counted or made to fail, a FaultyFiles wrapper is installed
 * before the window is used.
 */
#include "util/base_window.h"

#include <gtest/gtest.h>

#include <string>

#include "host/testing/faulty_files.h"
#include "tests/support/test_support.h"

namespace vostrel {
namespace {

using testing::TempDir;

// The seed is fixed, so every run gets the same bytes. The top byte of x is taken because the low
// byte of such a generator repeats after 256 steps, which could let a misplaced window pass.
Text sample_bytes(size_t n) {
  Text s(n, '\0');
  uint32_t x = 12345;
  for (char& c : s) {
    x = x * 1103515245u + 12345u;
    c = static_cast<char>(x >> 24);
  }
  return s;
}

class Window : public ::testing::Test {
 protected:
  void SetUp() override {
    bytes_ = sample_bytes(200000);
    testing::write_file(dir_ / "msgs", bytes_);
    handle_ = FOPEN(dir_ / "msgs", 2);
    ASSERT_GE(handle_, 5);
  }
  void TearDown() override { FCLOSE(handle_); }
  // What the file holds from at: n bytes, fewer at its end, none past it.
  Text in_file(int32_t at, int32_t n) const {
    const Text file = testing::read_file(dir_ / "msgs");
    if (at < 0 || static_cast<size_t>(at) >= file.size()) return "";
    return file.substr(static_cast<size_t>(at), static_cast<size_t>(n));
  }
  TempDir dir_;
  Text bytes_;
  int16_t handle_ = -1;
};

TEST_F(Window, AnswersAsTheFileDoes) {
  struct Case {
    int32_t at;
    int32_t n;
  };
  // In the window, across its end, back before its start, at the end of the
  // file, past it, before byte 0, nothing.
  const Case kCases[] = {{128, 128},       {65000, 1000},  {100, 32512}, {199900, 128},
                         {199999, 5},      {200000, 1},    {250000, 128}, {-1, 128},
                         {70000, 0},       {0, 65536},     {65536, 70000}, {131072, 128}};
  BaseWindow window(handle_);
  // One window serves the whole table, so the order of the cases matters: 65000 moves the window
  // past 100, and the next case has to walk back and load from 0.
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::to_string(c.at) + " " + std::to_string(c.n));
    Text out = "old";
    EXPECT_EQ(window.read(c.at, c.n, out), 0);
    EXPECT_EQ(out, in_file(c.at, c.n));
  }
}

TEST_F(Window, ItsOwnWritesAreSeen) {
  BaseWindow window(handle_);
  Text out;
  window.read(1000, 128, out);
  // The window holds bytes 1000 to 66535 now, so this write changes a held byte and the one at
  // 199999 does not.
  window.write(1121, " ");
  window.write(199999, "E");
  for (int32_t at : {1000, 199990}) {
    EXPECT_EQ(window.read(at, 128, out), 0);
    EXPECT_EQ(out, in_file(at, 128));
  }
  EXPECT_EQ(in_file(1121, 1), " ");
  EXPECT_EQ(in_file(199999, 1), "E");
}

TEST_F(Window, HeadersInFileOrderCostOneReadPerWindow) {
  host::FaultyFiles counted(host::posix_files());
  host::UseFiles use(counted);
  BaseWindow window(handle_);
  Text out;
  for (int32_t at = 128; at + 128 <= 200000; at += 384) window.read(at, 128, out);
  EXPECT_EQ(counted.calls(host::Call::kRead), 4);  // 200,000 bytes in 64 KiB reads
}

TEST_F(Window, HeadersInEitherOrderCostOneReadPerWindow) {
  host::FaultyFiles counted(host::posix_files());
  host::UseFiles use(counted);
  BaseWindow window(handle_);
  Text out;
  // The windows start at 199000, 133208, 67544, 1880 and 0.
  for (int32_t at = 199000; at >= 128; at -= 384) {
    window.read(at, 128, out);
    ASSERT_EQ(out, bytes_.substr(static_cast<size_t>(at), 128));
  }
  // One at the end of the file, then 199,128 bytes in windows of 64 KiB.
  EXPECT_EQ(counted.calls(host::Call::kRead), 5);
}

TEST_F(Window, FailedReadIsReportedAndTriedAgain) {
  host::FaultyFiles faulty(host::posix_files());
  faulty.fail_call(1, EIO, host::Call::kRead);
  host::UseFiles use(faulty);
  BaseWindow window(handle_);
  Text out = "old";
  EXPECT_EQ(window.read(128, 128, out), 29);
  EXPECT_EQ(out, "");
  // The failed read left the window invalid, so the same request goes to the file again.
  EXPECT_EQ(window.read(128, 128, out), 0);
  EXPECT_EQ(out, in_file(128, 128));
}

}  // namespace
}  // namespace vostrel
