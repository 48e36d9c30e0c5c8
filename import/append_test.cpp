#include "import/append.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vostrel {
namespace {

const Text kEnd = "\xE3";

// n lines of width characters each, every one followed by the line end.
Text lines(size_t n, size_t width) {
  Text out;
  // The end adds a byte to each line, so lines(254, 127) makes 254 * 128 = 32,512 bytes.
  for (size_t i = 0; i < n; ++i) out += Text(width, static_cast<char>('a' + i % 26)) + kEnd;
  return out;
}

TEST(PartLengths, PartsOfWholeLinesWithin32512Bytes) {
  struct Case {
    const char* name;
    Text text;
    std::vector<size_t> sizes;
  };
  // The most 78-byte lines one part can hold: a 417th would reach 32,526 bytes.
  const Text full = lines(416, 77);  // 32,448 bytes
  const Case cases[] = {
      {"the empty text is one empty part", "", {0}},
      {"exactly 32,512 bytes", lines(254, 127), {32512}},
      {"one byte more moves the last line on", lines(254, 127) + "x" + kEnd, {32512, 2}},
      {"lines of 78 bytes", full + lines(10, 77), {32448, 780}},
      {"a line end as the 32,513th byte", Text(32512, 'y') + kEnd, {32512, 1}},
      {"a line longer than 32,512 bytes is cut", Text(40000, 'z') + kEnd, {32512, 7489}},
      {"a cut line's rest goes on with the next lines", "ab" + kEnd + Text(70000, 'q'),
       {3, 32512, 32512, 4976}},
  };
  for (const Case& c : cases) {
    // Names the failing case, since all share one EXPECT_EQ.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(part_lengths(c.text), c.sizes);
  }
}

// Extended header records at the start of each part's body take their room:
// two records (144 bytes) leave 32,368 for the text.
TEST(PartLengths, ExtendedHeadersTakeRoomInEveryPart) {
  const Text text = lines(800, 77);  // 62,400 bytes
  const std::vector<size_t> sizes = part_lengths(text, 32512 - 144);
  ASSERT_EQ(sizes.size(), 2u);
  EXPECT_EQ(sizes[0], 32368u / 78 * 78);
  EXPECT_EQ(sizes[0] + sizes[1], text.size());
}

}  // namespace
}  // namespace vostrel
