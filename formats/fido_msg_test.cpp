/*
 * Checks how message file images are built and taken apart, both in memory and through files on
 * disk. The first tests compare fido_message_bytes byte for byte with images joined by hand from
 * the layout, so that a shifted field shows up. The later ones write an image to a file and pass
 * it through read_back, which opens, reads and splits it. They cover a plain round trip, fields
 * and bodies without a NUL, and files cut at every length.
 */
#include "formats/fido_msg.h"

#include <gtest/gtest.h>

#include "formats/dates.h"
#include "tests/support/test_support.h"

namespace vostrel::formats {
namespace {

using testing::from_hex;
using testing::hex;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

Text nuls(size_t n) { return Text(n, '\0'); }

// A message file image built by hand from the layout.
Text hand_built(const Text& from, const Text& to, const Text& subject, const Text& date,
                const Text& attribute_bytes, const Text& body) {
  return from + to + subject + date + nuls(12) + "        " + nuls(2) + attribute_bytes +
         nuls(2) + body;
}

TEST(FidoMessageBytes, LaysOutTheWholeFile) {
  const Text from = "Alpha Beta" + nuls(26);
  const Text to = "All" + nuls(33);
  const Text subject = "Hello" + nuls(67);
  const Text date = export_date("01-05-91", "12:34");
  // The explicit length of 19 keeps the closing NUL in the body; a text made from the bare literal
  // would stop before it.
  const Text body = Text("Line one\rLine two\r\0", 19);
  const Text got = fido_message_bytes(from, to, subject, date, kFidoLocal, body);
  EXPECT_EQ(hex(got), hex(hand_built(from, to, subject, date, from_hex("00 01"), body)));
  ASSERT_EQ(got.size(), 190u + body.size());
  EXPECT_EQ(hex(got.substr(144, 20)), hex(Text("05 Jan 91  12:34:00\0", 20)));
  // From byte 164: six zero words, eight blanks (20 hex), reply link 0, the attribute 0100 hex
  // stored as 00 01, next reply 0.
  EXPECT_EQ(hex(got.substr(164, 26)),
            "00 00 00 00 00 00 00 00 00 00 00 00 20 20 20 20 20 20 20 20 00 00 00 01 00 00");
}

TEST(FidoMessageBytes, FitsFieldsToTheirWidths) {
  // Four characters more than the from field holds: without the cut, each later field would start
  // four bytes too far on.
  const Text long_name(40, 'N');
  const Text got = fido_message_bytes(long_name, "To", "Subj", "", 0, "");
  EXPECT_EQ(got, hand_built(long_name.substr(0, 36), "To" + nuls(34), "Subj" + nuls(68),
                            nuls(20), nuls(2), ""));
  EXPECT_EQ(nul_filled("ab", 4), Text("ab\0\0", 4));
  EXPECT_EQ(nul_filled("abcdef", 4), "abcd");
}

// The file at path read back as the import reads it (in one call of the
// size its listing saw) and split.
struct ReadBack {
  FidoMsgHeader header;
  Text body;
};

// Uses EXPECT checks because gtest's ASSERT macros need a function that returns void. DOS keeps
// handles 0 to 4 for its standard devices, so an opened file gets 5 or more.
ReadBack read_back(const Text& path) {
  ReadBack r;
  const int16_t h = FOPEN(path);
  EXPECT_GE(h, 5);
  Text image;
  size_t size = 0;
  EXPECT_EQ(read_expected(h, read_file(path).size(), image, size), 0);
  FCLOSE(h);
  const FidoMsgParts parts = split_fido_message(image.data(), size);
  EXPECT_LE(parts.body_at + parts.body_size, size);
  r.header = parts.header;
  r.body = image.substr(parts.body_at, parts.body_size);
  return r;
}

TEST(FidoMessageFile, WrittenAndReadBack) {
  TempDir dir;
  const Text path = dir / "2.msg";
  const Text body = Text("Hello\r\r--- x\r * Origin: y (1:2/3)\r\0", 35);
  const Text image = fido_message_bytes("Alpha Beta", "All", "Hi there",
                                        export_date("12-31-99", "23:59"), kFidoLocal, body);
  int16_t h = FCREATE(path);
  ASSERT_GE(h, 5);
  EXPECT_EQ(FWRITE(h, image), static_cast<int32_t>(image.size()));
  FCLOSE(h);
  EXPECT_EQ(read_file(path), image);

  const ReadBack r = read_back(path);
  EXPECT_EQ(r.header.from, "Alpha Beta");
  EXPECT_EQ(r.header.to, "All");
  EXPECT_EQ(r.header.subject, "Hi there");
  EXPECT_EQ(r.header.date, "31 Dec 99  23:59:00");
  // The body went in as 35 bytes with its NUL and comes back as 34, since the split stops before
  // the NUL.
  EXPECT_EQ(r.body, body.substr(0, body.size() - 1));
}

TEST(FidoMessageFile, FieldsWithoutNulAndBodiesThatEndEarly) {
  TempDir dir;
  const Text full_from(36, 'F');
  struct Case {
    const char* what;
    Text body;
    Text want;
  };
  // In the second case the NUL is the body's first byte, so the abc behind it is dropped. The
  // 40000 bytes of the last are more than a signed 16-bit count can hold (32767).
  const Case kCases[] = {
      {"no body", "", ""},
      {"NUL at 190", Text("\0abc", 4), ""},
      {"NUL inside", Text("abc\0def", 7), "abc"},
      {"no NUL at all", "abc", "abc"},
      {"long body", Text(40000, 'b') + '\0', Text(40000, 'b')},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    const Text path = dir / "1.MSG";
    write_file(path, fido_message_bytes(full_from, "To", "S", "D", 0, c.body));
    const ReadBack r = read_back(path);
    EXPECT_EQ(r.header.from, full_from);  // all 36 bytes when no NUL ends it
    EXPECT_EQ(r.header.to, "To");         // still read from its own offset
    EXPECT_EQ(r.body, c.want);
  }
}

TEST(FidoMessageFile, ShortFilesGiveTheBytesThatExist) {
  TempDir dir;
  const Text path = dir / "1.MSG";
  const Text image = fido_message_bytes(Text(36, 'F'), Text(36, 'T'), Text(72, 'S'),
                                        Text(20, 'D'), 0, "body");
  // Runs from the empty file to the whole 194 bytes. The fields are filled with letters and hold
  // no NUL, so only the cut can end them early.
  for (size_t n = 0; n <= image.size(); ++n) {
    SCOPED_TRACE(n);
    write_file(path, image.substr(0, n));
    const ReadBack r = read_back(path);
    // What a field must give in a file of n bytes: for n = 40, from has its 36 bytes, to has 4,
    // and the rest are empty.
    const auto part = [&](size_t at, size_t width) {
      return n <= at ? Text() : image.substr(at, std::min(width, n - at));
    };
    EXPECT_EQ(r.header.from, part(0, 36));
    EXPECT_EQ(r.header.to, part(36, 36));
    EXPECT_EQ(r.header.subject, part(72, 72));
    EXPECT_EQ(r.header.date, part(144, 20));
    EXPECT_EQ(r.body, part(190, 4));
  }
}

}  // namespace
}  // namespace vostrel::formats
