#include "formats/marker_file.h"

#include <gtest/gtest.h>

#include <string>

#include "host/dos_error.h"
#include "host/files.h"
#include "tests/support/test_support.h"

namespace vostrel::formats {
namespace {

using testing::from_hex;
using testing::hex;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

// The count is read from the first 2 bytes and written over them as its low
// 16 bits, low byte first; what follows them stays.
TEST(LastMsgMarker, ReadsTheFirstTwoBytesAndWritesTheLow16Bits) {
  TempDir dir;
  const Text path = dir / kMarkerName;
  struct ReadCase {
    const char* bytes;
    int32_t want;
  };
  const ReadCase kReads[] = {{"", 0}, {"07", 7}, {"2C 01", 300}, {"FF FF", 65535},
                             {"05 00 FF FF", 5}};
  for (const ReadCase& c : kReads) {
    SCOPED_TRACE(c.bytes);
    write_file(path, from_hex(c.bytes));
    const int16_t h = FOPEN(path);
    ASSERT_GE(h, 5);
    EXPECT_EQ(read_marker(h), c.want);
    FCLOSE(h);
  }
  struct WriteCase {
    const char* before;
    int32_t count;
    const char* bytes;
  };
  const WriteCase kWrites[] = {{"", 13, "0d 00"}, {"07", 65535, "ff ff"},
                               {"05 00 FF FF", 65536, "00 00 ff ff"}, {"05 00", 70000, "70 11"}};
  for (const WriteCase& c : kWrites) {
    SCOPED_TRACE(c.count);
    write_file(path, from_hex(c.before));
    const int16_t h = FOPEN(path);
    ASSERT_GE(h, 5);
    FSEEK(h, 0, 2);  // the writer puts the count at the start wherever the position is
    EXPECT_EQ(write_marker(h, c.count), 2);
    FCLOSE(h);
    EXPECT_EQ(hex(read_file(path)), c.bytes);
  }
}

// The runs' record after the count: its exact bytes, and a record that
// is not sound (cut short, its count left behind by a writer of bytes 0-1
// only, a byte changed) leaves the count alone.
TEST(MarkerRecordLayout, BytesAndSoundness) {
  const MarkerRecord record{300, true, 0x01020304, 301};
  const MarkerRecordBytes bytes = encode_marker_record(record);
  const std::string image(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  EXPECT_EQ(hex(image.substr(0, 28)),
            "2c 01 56 4f 53 54 2c 01 04 03 02 01 2d 01 00 00 00 00 00 00 00 00 00 00 00 00 00 00");
  struct Case {
    const char* name;
    std::string bytes;
    bool sound;
    int32_t count;
  };
  std::string recounted = image;
  recounted[0] = 5;
  recounted[1] = 0;
  std::string changed = image;
  changed[9] ^= 1;
  const Case kCases[] = {{"whole", image, true, 300},
                         {"cut short", image.substr(0, 31), false, 300},
                         {"count alone", image.substr(0, 2), false, 300},
                         {"count rewritten", recounted, false, 5},
                         {"byte changed", changed, false, 300}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const MarkerRecord got =
        decode_marker_record(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size());
    EXPECT_EQ(got.sound, c.sound);
    EXPECT_EQ(got.count, c.count);
    if (c.sound) {
      EXPECT_EQ(got.committed_high, 0x01020304u);
      EXPECT_EQ(got.export_first, 301u);
    }
  }
}

// A marker made by MarkerFile holds the record whole; a commit replaces all
// 32 bytes of a longer or shorter file's start, and reading gives it back.
TEST(MarkerRecordLayout, MarkerFileMakesAndCommits) {
  TempDir dir;
  const Text path = dir / kMarkerName;
  {
    MarkerFile marker;
    ASSERT_EQ(marker.open(path, {7, true, 20, 0}), 0);
  }
  StoredMarker stored;
  ASSERT_EQ(read_marker_file(path, 0, stored), 0);
  EXPECT_TRUE(stored.record.sound);
  EXPECT_EQ(stored.stored, 7);
  EXPECT_EQ(stored.record.committed_high, 20u);
  write_file(path, from_hex("09 00"));
  MarkerFile marker;
  ASSERT_EQ(marker.open(path, {}), 0);
  EXPECT_FALSE(marker.record().sound);
  EXPECT_EQ(marker.record().count, 9);
  ASSERT_EQ(marker.commit({9, true, 25, 10}), 0);
  marker.close();
  ASSERT_EQ(read_marker_file(path, 0, stored), 0);
  EXPECT_EQ(read_file(path).size(), kMarkerRecordSize);
  EXPECT_EQ(stored.record.export_first, 10u);
  EXPECT_EQ(stored.stored, 9);
}

}  // namespace
}  // namespace vostrel::formats
