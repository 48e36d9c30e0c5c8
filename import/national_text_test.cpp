#include "import/national_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "import/process_im.h"
#include "tests/support/test_support.h"

namespace vostrel {
namespace {

// The stored form of lines: each followed by byte 227.
Text stored(const std::vector<Text>& lines) {
  Text out;
  for (const Text& line : lines) out += line + "\xE3";
  return out;
}

Text repeated(const Text& s, int times) {
  Text out;
  for (int i = 0; i < times; ++i) out += s;
  return out;
}

// Every set with a word of its own letters and its bytes 227 and 141, the
// soft line break, invalid UTF-8, UTF-8 and code page 437 without a kludge:
// the body as the message file holds it and the lines stored with /8.
TEST(NationalText, StoredBytesOfEachSet) {
  struct Case {
    const char* set;
    Text body;
    std::vector<Text> want;
  };
  const Text kCp866Line =  // "Привет, как дела? Ну": Н is byte 141, у byte 227
      "\x8F\xE0\xA8\xA2\xA5\xE2, \xAA\xA0\xAA \xA4\xA5\xAB\xA0? \x8D\xE3";
  const Case kCases[] = {
      {"CP437", "\x01" "CHRS: CP437 2\r\x80" "a va? K\x94ln \x81" "ber \x8D \xE3=3\r",
       {"\x80" "a va? K\x94ln \x81" "ber \x8D p=3"}},
      {"IBMPC", "\x01" "CHRS: IBMPC 2\rGr\x81\xE1" "e \xE3\x8D\r", {"Gr\x81\xE1" "e p\x8D"}},
      {"CP850", "\x01" "CHRS: CP850 2\rS\xC6o Paulo, \x9Dre, \xE3 \x8D\r",
       {"Sao Paulo, Ore, O \x8D"}},
      {"CP858", "\x01" "CHRS: CP858 2\r10\xD5 \xE3 \x8D\r", {"10EUR O \x8D"}},
      {"CP852", "\x01" "CHRS: CP852 2\r\x9D\xA2" "d\xAB \xE3 \x8D\r", {"L\xA2" "dz N Z"}},
      {"CP865", "\x01" "CHRS: CP865 2\rSm\x9Brbr\x9B" "d \xE3 \x8D\r", {"Smorbrod p \x8D"}},
      {"LATIN-1", "\x01" "CHRS: LATIN-1 2\rA\xE7\xE3o \x8D\r", {"A\x87" "ao ?"}},
      {"LATIN-2", "\x01" "CHRS: LATIN-2 2\r\xA3\xF3" "d\xBC \xE3 \x8D\r", {"L\xA2" "dz a ?"}},
      {"LATIN-9", "\x01" "CHRS: LATIN-9 2\rc\xBD" "ur 5\xA4 \xE3 \x8D\r", {"coeur 5EUR a ?"}},
      {"CP1250", "\x01" "CHRS: CP1250 2\rDvo\xF8\xE1k \xE3 \x8D\r", {"Dvor\xA0k a T"}},
      {"CP1252", "\x01" "CHRS: CP1252 2\r\x93\x8Cuvre\x94 \x96 5\x80 \xE3 \x8D\r",
       {"\"OEuvre\" - 5EUR a ?"}},
      {"CP866", "\x01" "CHRS: CP866 2\r" + kCp866Line + "\r", {"Privet, kak dela? Nu"}},
      {"IBMPC + CODEPAGE 866", "\x01" "CHRS: IBMPC 2\r\x01" "CODEPAGE: 866\r" + kCp866Line + "\r",
       {"Privet, kak dela? Nu"}},
      {"CP1251", "\x01" "CHRS: CP1251 2\r\xD9\xF3\xEA\xE0, \xCA\xE8\xBF\xE2 \xE3 \x8D\r",
       {"Shchuka, Kiyiv g K"}},
      {"KOI8-R", "\x01" "CHRS: KOI8-R 2\r\xF0\xD2\xC9\xD7\xC5\xD4 \xE3 \x8D\r",
       {"Privet Ts \xDB"}},
      {"KOI8-U", "\x01" "CHRS: KOI8-U 2\r\xEB\xC9\xA7\xD7 \xE3 \x8D\r", {"Kiyiv Ts \xDB"}},
      // Bytes 227 and 141 inside sequences: U+3000 (a blank) and "э".
      {"UTF-8",
       "\x01" "CHRS: UTF-8 4\r\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 \xD1\x8D "
       "\xCF\x80 \xE3\x80\x80| Gr\xC3\xBC\xC3\x9F" "e\r",
       {"Privet e p  | Gr\x81\xE1" "e"}},
      {"soft break, CP437", "ab\x8D\ncd\x8D\r", {"abcd\x8D"}},
      {"soft break, UTF-8", "\x01" "CHRS: UTF-8 4\rab\x8D\ncd\xD1\x8D\n\r", {"abcde"}},
      // A lead byte without its continuation, a surrogate, a code point above
      // U+FFFF, a sequence cut by the line end.
      {"invalid UTF-8", "\x01" "CHRS: UTF-8 4\ra\xC3(b \xED\xA0\x80 \xF0\x9F\x98\x80 \xE2\x82\r",
       {"a?(b ??? ? ?"}},
      {"UTF-8 without a kludge", "Gr\xC3\xBC\xC3\x9F" "e\r", {"Gr\x81\xE1" "e"}},
      {"CP437 without a kludge", "Gr\x81\xE1" "e \xE3=3\r", {"Gr\x81\xE1" "e p=3"}},
      {"unknown identifier, UTF-8", "\x01" "CHRS: FOO 2\rGr\xC3\xBC\xC3\x9F" "e\r",
       {"Gr\x81\xE1" "e"}},
      {"ASCII, CP437 bytes", "\x01" "CHRS: ASCII 1\rGr\x81\xE1" "e\r", {"Gr\x81\xE1" "e"}},
      {"CHARSET, lower case", "\x01" "CHARSET: cp866 2\r\x8D\xE3\r", {"Nu"}},
      {"the set named after other kludges, CR LF line ends",
       "\x01" "MSGID: 1:2/3 ab\r\n\x01" "CHRS: CP866 2\r\n\x8D\xE3\r\n", {"Nu"}},
      {"a kludge after the text names nothing", "\x8D\xE3\r\x01" "CHRS: CP866 2\r",
       {"\x8D" "p", "CHRS: CP866 2"}},
      // 20 times "Щи ": 60 bytes that become 120 characters.
      {"lengthened line re-wrapped", "\x01" "CHRS: CP866 2\r" + repeated("\x99\xA8 ", 20) + "\r",
       {repeated("Shchi ", 13), repeated("Shchi ", 7)}},
  };
  RunState rs;
  rs.EIGHT_BIT = true;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.set);
    EXPECT_EQ(testing::hex(convert_body(c.body, rs)), testing::hex(stored(c.want)));
  }
}

// With /K the kludges stay as text, and those that named the set name the
// one the text is now in.
TEST(NationalText, KeptKludgesNameCodePage437) {
  RunState rs;
  rs.EIGHT_BIT = true;
  rs.NO_KLUDGE = false;
  const Text body =
      "\x01MSGID: 1:2/3 ab\r\n\x01" "CHRS: IBMPC 2\r\n\x01" "CODEPAGE: 866\r\n\x01" "CHARSET: X\r"
      "\x8D\xE3\r\x01" "CHRS: CP866 2\r";
  EXPECT_EQ(testing::hex(convert_body(body, rs)),
            testing::hex(stored({"MSGID: 1:2/3 ab", "CHRS: CP437 2", "CODEPAGE: 437",
                                 "CHRS: CP437 2", "Nu", "CHRS: CP866 2"})));
}

// From, to and subject in the message's set; when the text names none and
// is plain ASCII, the set the fields themselves are in.
TEST(NationalText, FieldsInTheSetOfTheMessage) {
  struct Case {
    const char* what;
    Text body;
    formats::FidoMsgHeader fields, want;
  };
  const Case kCases[] = {
      {"CP866 named", "\x01" "CHRS: CP866 2\rtext\r",
       {"\x88\xA2\xA0\xAD \x8F\xA5\xE2\xE0\xAE\xA2", "\x82\xE1\xA5\xAC", "\x8F\xE0\xA8\xA2\xA5\xE2", ""},
       {"Ivan Petrov", "Vsem", "Privet", ""}},
      {"UTF-8 text", "Gr\xC3\xBC\xC3\x9F" "e\r", {"J\xC3\xBCrgen", "All", "\xCF\x80", ""},
       {"J\x81rgen", "All", "p", ""}},
      {"ASCII text, UTF-8 fields", "plain\r", {"J\xC3\xBCrgen", "All", "Gr\xC3\xBC\xC3\x9F" "e", ""},
       {"J\x81rgen", "All", "Gr\x81\xE1" "e", ""}},
      {"ASCII text, CP437 fields", "plain\r", {"J\x81rgen", "All", "\xE3=3", ""},
       {"J\x81rgen", "All", "p=3", ""}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    formats::FidoMsgHeader fields = c.fields;
    national_fields(fields, c.body.data(), c.body.size());
    EXPECT_EQ(testing::hex(fields.from), testing::hex(c.want.from));
    EXPECT_EQ(testing::hex(fields.to), testing::hex(c.want.to));
    EXPECT_EQ(testing::hex(fields.subject), testing::hex(c.want.subject));
  }
}

}  // namespace
}  // namespace vostrel
