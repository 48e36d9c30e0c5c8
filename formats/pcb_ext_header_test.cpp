/*
 * Checks the record layout against bytes written out by hand, then the reading of whole bodies.
 * The decoding test builds its bodies with encode_ext_header, so its expectations hold only while
 * the layout checked by the encoding test does. Each body is judged by the three texts found and
 * by where the message text begins.
 */
#include "formats/pcb_ext_header.h"

#include <gtest/gtest.h>

#include "tests/support/test_support.h"

namespace vostrel::formats {
namespace {

using testing::from_hex;
using testing::hex;

TEST(PcbExtHeader, EncodesTheRecordAtItsOffsets) {
  const Text name = "Johann Sebastian Bach-Abel";
  const Text want = from_hex("FF 40") + "TO     " + ":" + name + Text(60 - name.size(), ' ') + "N" +
                    from_hex("E3");
  EXPECT_EQ(hex(encode_ext_header("TO", name)), hex(want));
  // From offset 10 the 60 text bytes and the status byte: 80 letters are cut at 60 and do not run
  // over the "N".
  EXPECT_EQ(encode_ext_header("SUBJECT", Text(80, 'x')).substr(10, 61), Text(60, 'x') + "N");
}

TEST(PcbExtHeader, DecodesTheRecordsAtTheStartOfTheBody) {
  const Text from = encode_ext_header("FROM", "Maria Magdalena von Hohenstein-Ahr");
  const Text to = encode_ext_header("TO", "Johann Sebastian Bach-Abel");
  const Text subject = encode_ext_header("SUBJECT", "A subject of more than twenty-five letters");
  const Text route = encode_ext_header("ROUTE", "2:250/300");
  const Text text = "Hello\xE3";
  struct Case {
    const char* what;
    Text body;
    Text to, from, subject;
    size_t text_at;
  };
  // ROUTE yields no text but still counts towards text_at, 4 * 72 = 288. The cut record keeps 30 -
  // 10 = 20 text bytes, whose last blank is removed, and text_at stops at the body's end, 102.
  const Case kCases[] = {
      {"no records", text, "", "", "", 0},
      {"all three and an unknown one", to + route + from + subject + text,
       "Johann Sebastian Bach-Abel", "Maria Magdalena von Hohenstein-Ahr",
       "A subject of more than twenty-five letters", 4 * 72},
      {"the first of a kind counts", to + encode_ext_header("TO", "Other") + text,
       "Johann Sebastian Bach-Abel", "", "", 2 * 72},
      {"a last record cut short", to + from.substr(0, 30), "Johann Sebastian Bach-Abel",
       "Maria Magdalena von", "", 72 + 30},
      {"FF alone is text", "\xFFHello", "", "", "", 0},
      {"a body of the id only", from_hex("FF 40"), "", "", "", 2},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    const PcbExtHeaders h = decode_ext_headers(c.body.data(), c.body.size());
    EXPECT_EQ(h.to, c.to);
    EXPECT_EQ(h.from, c.from);
    EXPECT_EQ(h.subject, c.subject);
    EXPECT_EQ(h.text_at, c.text_at);
  }
}

}  // namespace
}  // namespace vostrel::formats
