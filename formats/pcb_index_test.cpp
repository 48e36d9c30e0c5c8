#include "formats/pcb_index.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "host/testing/faulty_files.h"
#include "tests/support/test_support.h"

namespace vostrel::formats {
namespace {

using testing::from_hex;
using testing::hex;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

TEST(PcbIndexEntry, NamesTheHeaderBlockNegativeForAKilledMessage) {
  struct Case {
    double block;
    bool killed;
    const char* bytes;
  };
  const Case kCases[] = {{2, false, "00 00 00 82"}, {2, true, "00 00 80 82"},
                         {300, false, "00 00 16 89"}, {300, true, "00 00 96 89"},
                         {0, false, "00 00 00 00"}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.bytes);
    const BasicSingle entry = encode_index_entry(c.block, c.killed);
    EXPECT_EQ(hex(Text(entry.begin(), entry.end())), c.bytes);
    EXPECT_EQ(decode_index_entry(entry.data()), c.block);
  }
}

// A block placed in whole numbers is the same entry as one placed as a
// double, up to the largest whole number a BasicSingle holds.
TEST(PcbIndex, WholeBlocksPlacedAsTheirBasicSingle) {
  const int64_t kBlocks[] = {1, 2, 3, 300, 12345, 65536, 16777215, 16777216};
  for (const int64_t block : kBlocks) {
    for (bool killed : {false, true}) {
      SCOPED_TRACE(std::to_string(block) + (killed ? " killed" : ""));
      IndexImage whole(1), exact(1);
      whole.place_block(0, block, killed);
      exact.place(0, static_cast<double>(block), killed);
      EXPECT_EQ(hex(whole.bytes()), hex(exact.bytes()));
    }
  }
}

// The rebuild's image: entries placed where they go, zero entries between
// and after them, and, grown, a whole number of 1,024 entries; written in one
// call from the start of the file, read back entry by entry.
TEST(PcbIndex, ImageWrittenInOneCallAndReadBack) {
  TempDir dir;
  const Text path = dir / "MSGS.NDX";
  write_file(path, Text(8, 'x'));
  IndexImage image(3);
  image.place(0, 2, false);
  image.place(2, 300, true);
  EXPECT_EQ(hex(image.bytes()), "00 00 00 82 00 00 00 00 00 00 96 89");
  image.grow();
  EXPECT_EQ(image.bytes().size(), 4096u);
  EXPECT_EQ(image.entries(), 3u);
  host::FaultyFiles counted(host::posix_files());
  {
    host::UseFiles use(counted);
    const int16_t h = FOPEN(path);
    ASSERT_GE(h, 5);
    int32_t written = 0;
    EXPECT_EQ(write_index(h, image, written), 0);
    EXPECT_EQ(written, 4096);
    FCLOSE(h);
  }
  EXPECT_EQ(counted.calls(host::Call::kWrite), 1);
  EXPECT_EQ(read_file(path), image.bytes());
  const int16_t h = FOPEN(path, 0);
  IndexReader index(h);
  const double kWant[] = {2, 0, 300, 0};
  for (int k = 0; k < 4; ++k) EXPECT_EQ(index.block(k), kWant[k]) << k;
  EXPECT_EQ(index.block(1024), 0);  // past the end
  FCLOSE(h);
}

// Entries in order take one read per piece of 4,096; an entry cut by the end
// of the file, or one that cannot be read, names no message.
TEST(PcbIndex, ReaderTakesAPieceAtATime) {
  TempDir dir;
  const Text path = dir / "MSGS.NDX";
  IndexImage image(5000);
  for (size_t k = 0; k < 5000; ++k) image.place(k, static_cast<double>(k + 2), false);
  write_file(path, image.bytes() + from_hex("00 00"));
  host::FaultyFiles counted(host::posix_files());
  host::UseFiles use(counted);
  const int16_t h = FOPEN(path, 0);
  IndexReader index(h);
  for (int k = 0; k < 5000; ++k) ASSERT_EQ(index.block(k), k + 2) << k;
  EXPECT_EQ(counted.calls(host::Call::kRead), 2);
  EXPECT_EQ(index.block(5000), 0);  // 2 bytes of it, in the second piece
  EXPECT_EQ(index.block(7), 9);     // back to the start: read again
  EXPECT_EQ(counted.calls(host::Call::kRead), 3);
  counted.fail_call(counted.calls(host::Call::kRead) + 1, EIO, host::Call::kRead);
  EXPECT_EQ(index.block(4500), 0);
  EXPECT_EQ(index.block(4501), 4503);
  FCLOSE(h);
}

// A write that fails or comes up short gives its error; an empty image
// makes no write, which would cut the index.
TEST(PcbIndex, FailedShortOrEmptyWrite) {
  TempDir dir;
  const Text path = dir / "MSGS.NDX";
  struct Case {
    const char* what;
    int error;  // 0: a short write of 10 bytes
    double count;
    uint16_t want;
    int32_t written;
  };
  const Case kCases[] = {{"refused", ENOSPC, 8, 29, 0},
                         {"short", 0, 8, 29, 10},
                         {"empty image", ENOSPC, 0, 0, 0}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    write_file(path, "old bytes");
    host::FaultyFiles faulty(host::posix_files());
    if (c.error != 0) {
      faulty.fail_call(1, c.error);
    } else {
      faulty.short_write(1, 10);
    }
    host::UseFiles use(faulty);
    const int16_t h = FOPEN(path);
    int32_t written = -1;
    EXPECT_EQ(write_index(h, IndexImage(c.count), written), c.want);
    EXPECT_EQ(written, c.written);
    EXPECT_EQ(faulty.fired(), c.count > 0);
    FCLOSE(h);
    EXPECT_EQ(read_file(path).size(), c.count > 0 && c.error == 0 ? 10u : 9u);
  }
}

}  // namespace
}  // namespace vostrel::formats
