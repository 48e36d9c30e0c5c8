/*
 * Runs message bodies through the conversion and compares the stored bytes with lines written out
 * by hand. Most tests are tables: a row holds option letters, a body and the expected lines, which
 * one helper turns into a run state and a stored text before comparing both as hex. Generated
 * bodies and one very long body check the line width without listing the output. The last test
 * goes by way of the message split and the shared run state, with one conversion object serving
 * all its rows.
 */
#include "import/process_im.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formats/fido_msg.h"
#include "tests/support/test_support.h"

namespace vostrel {
namespace {

// The stored form of lines: each followed by byte 227.
Text stored(const std::vector<Text>& lines) {
  // No lines give the empty text, while one empty line gives a single byte 227. Rows that expect
  // nothing must therefore have an empty list, not a list holding an empty string.
  Text out;
  for (const Text& line : lines) out += line + "\xE3";
  return out;
}

// A run state with the switches of the given options ("KTOS" letters).
RunState with_options(const std::string& options) {
  // The NO_ switches take parts out of a message, so a letter sets one to false and keeps that
  // part. With T, the program's own tear line takes the place of the one cut. Other letters are
  // ignored, and an empty string leaves the run state as constructed.
  RunState rs;
  for (char c : options) {
    if (c == 'K') rs.NO_KLUDGE = false;
    if (c == 'T') rs.NO_TEAR = false;
    if (c == 'O') rs.NO_ORIGIN = false;
    if (c == 'S') rs.NO_SEENBY = false;
  }
  return rs;
}

// With no options the MSGID line goes first, then the tear line, then the origin line from its "*"
// on, and the text ends where SEEN-BY began. "Hello there", an empty line and the blank before the
// "*" remain. With /S that blank ends up in front of "SEEN-BY:", as the origin cut stops right
// there.
const Text kSample =
    "\x01MSGID: 1:2/3 abcd\rHello there\r\r--- Editor 1.0\r * Origin: My BBS (1:2/3)\r"
    "SEEN-BY: 2/3 4\r\x01PATH: 2/3\r";

// One table row. The expected lines are given without their closing byte 227, which is added when
// the row is checked.
struct Case {
  const char* name;
  std::string options;
  Text body;
  std::vector<Text> want;
};

void check(const Case& c) {
  SCOPED_TRACE(c.name);
  // Hex makes control bytes and bytes above 127 readable when a row fails. EXPECT lets the
  // remaining rows of the table run after a failure.
  EXPECT_EQ(testing::hex(convert_body(c.body, with_options(c.options))),
            testing::hex(stored(c.want)));
}

// The same body under each switch alone and under all four, so a difference between two rows comes
// from the switches and not from the text.
TEST(ConvertBody, OptionTable) {
  const Case cases[] = {
      {"none", "", kSample, {"Hello there", "", " "}},
      {"/T", "T", kSample, {"Hello there", "", "--- Via Vostrel 1.03", " "}},
      {"/O", "O", kSample, {"Hello there", "", " * Origin: My BBS (1:2/3)"}},
      {"/S", "S", kSample, {"Hello there", "", " SEEN-BY: 2/3 4", "PATH: 2/3"}},
      {"/K", "K", kSample, {"MSGID: 1:2/3 abcd", "Hello there", "", " "}},
      {"/K /T /O /S",
       "KTOS",
       kSample,
       {"MSGID: 1:2/3 abcd", "Hello there", "", "--- Via Vostrel 1.03", " * Origin: My BBS (1:2/3)",
        "SEEN-BY: 2/3 4", "PATH: 2/3"}},
  };
  for (const Case& c : cases) check(c);
}

// An ordinary echo-mail message around text: kludge lines, the text, a tear
// line, an origin line, SEEN-BY and PATH lines.
Text echo_mail(const Text& text) {
  // The tear line follows text directly, so text has to end in a CR; otherwise the dashes would
  // stand inside a line and not count as a tear line.
  return "\x01MSGID: 2:250/301 1a2b3c4d\r\x01PID: Ed 1.0\r" + text +
         "--- Ed 1.0\r * Origin: Harbour Light (2:250/301)\rSEEN-BY: 250/300 301\r"
         "\x01PATH: 250/301\r";
}

// The text of such a message as it is stored with no options: its lines, then
// the blank that stood before the origin line's "*".
std::vector<Text> stored_echo(std::vector<Text> lines) {
  // The origin cut starts at the "*", not at the start of its line, and the SEEN-BY cut removes
  // all that follows. The blank is then a last line of its own.
  lines.push_back(" ");
  return lines;
}

TEST(ConvertBody, RealMessageShapes) {
  // Look-alike marks in the text must survive: only the last origin line, the tear line right
  // before it and the first SEEN-BY line after it count. Letters above 127 lose bit 7, so 0x94
  // becomes 0x14 and 0xE1 becomes "a"; 0x81 would become a Ctrl-A and is deleted, which turns the
  // German word into "Grae".
  const Case cases[] = {
      {"dashes inside a line", "", echo_mail("Modem --- 20 EUR, cable included.\rPick-up only.\r"),
       stored_echo({"Modem --- 20 EUR, cable included.", "Pick-up only."})},
      {"snip lines around code", "",
       echo_mail("Try this:\r--- snip ---\rint main() {}\r--- snip ---\rIt builds.\r"),
       stored_echo({"Try this:", "--- snip ---", "int main() {}", "--- snip ---", "It builds."})},
      {"a quoted origin line", "", echo_mail("MS>  * Origin: Old Board (2:250/999)\r\rIt moved.\r"),
       stored_echo({"MS>  * Origin: Old Board (2:250/999)", "", "It moved."})},
      {"a SEEN-BY inside a line", "",
       echo_mail("The SEEN-BY: 250/300 line shows it came\rthrough the hub.\r"),
       stored_echo({"The SEEN-BY: 250/300 line shows it came", "through the hub."})},
      {"a quoted SEEN-BY line at a line start, before the origin line", "",
       echo_mail("SEEN-BY: 250/1 2 3\ris what I got.\r"),
       stored_echo({"SEEN-BY: 250/1 2 3", "is what I got."})},
      {"German first line", "",
       echo_mail("Hallo zusammen, sch\x94ne Gr\x81\xE1" "e aus K\x94ln!\rBis bald\r"),
       stored_echo({"Hallo zusammen, sch\x14ne Grae aus K\x14ln!", "Bis bald"})},
      {"French second line", "", echo_mail("Salut,\r\x80" "a va? Tr\x82s bien.\r"),
       stored_echo({"Salut,", " a va? Tr\x02s bien."})},
      {"a last line without a line end", "", "\x01MSGID: 2:250/301 1\rHello\rgood bye",
       {"Hello", "good bye"}},
      {"a forwarded message", "",
       echo_mail("* Forwarded by Marta\r---------- original\rThe ferry runs at 9.\r"
                 "--- Other 2.0\r * Origin: Far Board (2:1/1)\rSEEN-BY: 1/1 2\r\rSee above.\r"),
       stored_echo({"* Forwarded by Marta", "---------- original", "The ferry runs at 9.",
                    "--- Other 2.0", " * Origin: Far Board (2:1/1)", "SEEN-BY: 1/1 2", "",
                    "See above."})},
      {"a forwarded message with /T", "T",
       echo_mail("Fwd:\r--- Other 2.0\r * Origin: Far Board (2:1/1)\r"),
       {"Fwd:", "--- Other 2.0", " * Origin: Far Board (2:1/1)", "--- Via Vostrel 1.03", " "}},
      {"two dash lines before the tear line", "",
       echo_mail("Text\r---\rMarta\r---\rP.S. Saturday!\r"),
       stored_echo({"Text", "---", "Marta", "---", "P.S. Saturday!"})},
      {"code page 437 at the start, in the middle and at the end", "",
       echo_mail("S\x84kerhet f\x94rst\r\x8F" "ke bor i \x86rhus\rGr\x81\xE1" "e\r"
                 "\x92rlig talt, s\x91rlig\rd\x82j\x85 vu, gar\x87on\rH\x84lsningar fr\x86n G\x94teborg\r"),
       stored_echo({"S\x04kerhet f\x14rst", "\x0Fke bor i \x06rhus", "Grae", "\x12rlig talt, s\x11rlig",
                    "d\x02j\x05 vu, gar\x07on", "H\x04lsningar fr\x06n G\x14teborg"})},
      {"code page 437 in the last line, tear line kept with /T", "T",
       echo_mail("Sch\x94ne Gr\x81\xE1" "e\r"),
       {"Sch\x14ne Grae", "--- Via Vostrel 1.03", " "}},
      {"every line kept with all options", "KTOS", echo_mail("Modem --- 20 EUR\r"),
       {"MSGID: 2:250/301 1a2b3c4d", "PID: Ed 1.0", "Modem --- 20 EUR", "--- Via Vostrel 1.03",
        " * Origin: Harbour Light (2:250/301)", "SEEN-BY: 250/300 301", "PATH: 250/301"}},
  };
  for (const Case& c : cases) check(c);
}

TEST(ConvertBody, ControlLinesAndBytes) {
  // A literal is split after an escape when the next letter is a hex digit, since "\x01A" would be
  // read as one longer escape. Control lines are recognised before bit 7 is cleared, and only in
  // an unbroken run at the start of the body. Deletion also looks at the original byte: 0x8D
  // vanishes instead of becoming a CR, while 0x8A is no drop and turns into a line feed.
  const Case cases[] = {
      {"kludge after text stays, without its Ctrl-A", "", "Hello\r\x01MSGID: x\rBye\r",
       {"Hello", "MSGID: x", "Bye"}},
      {"only the first of two control lines around an empty line", "", "\x01" "A\r\r\x01" "B\rText\r",
       {"", "B", "Text"}},
      {"a control line without a line end stays", "", "\x01MSGID: x", {"MSGID: x"}},
      {"byte 129 never makes a control line", "", "\x81" "caf\x82\rHello\r", {"caf\x02", "Hello"}},
      {"byte 129 with /K", "K", "\x81" "caf\x82\rHello\r", {"caf\x02", "Hello"}},
      {"byte 129 beside a Ctrl-A of the file", "", "\x01" "A\x81\r\x81" "B\rC\r", {"B", "C"}},
      {"byte 128 becomes a blank", "", "Hello\x80World\rMore\r", {"Hello World", "More"}},
      {"byte 128 first", "", "\x80Hello\r", {" Hello"}},
      {"byte 138 becomes a line feed that stays", "", "A\x8A" "B\r", {"A\nB"}},
      {"soft CR and LF vanish", "", "Hel\x8Dlo\r\nWor\nld\r\n", {"Hello", "World"}},
      {"byte 227 becomes c", "", "caf\xE3\r", {"cafc"}},
      {"byte 141 never becomes a line end", "", "a\x8D" "b\r", {"ab"}},
      {"LF-only lines run together", "", "one\ntwo\nthree four\n", {"onetwothree four"}},
      {"empty body", "", "", {}},
      {"control lines only", "", "\x01" "A: 1\r\x01" "B: 2\r", {}},
  };
  for (const Case& c : cases) check(c);
}

TEST(ConvertBody, TearOriginAndSeenBy) {
  // These rows fix the order of the marks. A tear line at position 0 replaced under /T gets a line
  // end in front, hence the empty first line. In the last row the tear line goes with origin A,
  // but the origin cut belongs to B: removing the 7 bytes of the tear line moves B's position back
  // by 7 before B is cut.
  const Case cases[] = {
      {"tear at the very start with /T", "T", "--- Ed\r * Origin: X\r",
       {"", "--- Via Vostrel 1.03", " * Origin: X"}},
      {"tear at the very start", "", "--- Ed\r * Origin: X\r", {" * Origin: X"}},
      {"B that already ends in a line end gets no second", "T", "Hi\r--- Ed\r * Origin: X\r",
       {"Hi", "--- Via Vostrel 1.03", " * Origin: X"}},
      {"four dashes elsewhere leave the tear step alone", "",
       "----\rText\r--- Ed\r * Origin: X\rSEEN-BY: 1\r", {"----", "Text", " "}},
      {"four dashes right before the origin line are no tear line", "",
       "Text\r----\r * Origin: X\rSEEN-BY: 1\r", {"Text", "----", " "}},
      {"three dashes alone are a tear line", "", "Text\r---\r * Origin: X\r",
       {"Text", " * Origin: X"}},
      {"dashes at the very end", "", "Text\r * Origin: X\r---", {"Text", " * Origin: X", "---"}},
      {"origin without a blank: the tear line stays", "", "Text\r--- Ed\r* Origin: X\rSEEN-BY: 1\r",
       {"Text", "--- Ed"}},
      {"dashes inside a line cut nothing", "", "abc---def\rmore\r * Origin: X\r",
       {"abc---def", "more", " * Origin: X"}},
      {"a tear line not right before the origin line stays", "", "--- Ed\rText\r * Origin: X\r",
       {"--- Ed", "Text", " * Origin: X"}},
      {"no origin line: the tear line stays", "", "Text\r--- Ed\r", {"Text", "--- Ed"}},
      {"origin without SEEN-BY stays", "", "Text\r * Origin: X\r", {"Text", " * Origin: X"}},
      {"SEEN-BY cuts everything after it", "O", "Text\rSEEN-BY: 1\rPATH: 2\r", {"Text"}},
      {"origin ahead of the tear line: no tear cut", "OS", " * Origin: X\rText\r--- Ed\r",
       {" * Origin: X", "Text", "--- Ed"}},
      {"origin ahead of the tear line with /T", "TOS", " * Origin: X\rText\r--- Ed\r",
       {" * Origin: X", "Text", "--- Ed"}},
      {"SEEN-BY ahead of the origin line: no origin cut", "S", "SEEN-BY: 1\rText\r * Origin: X\r",
       {"SEEN-BY: 1", "Text", " * Origin: X"}},
      {"SEEN-BY ahead of the origin line: no SEEN-BY cut", "", "SEEN-BY: 1\rText\r * Origin: X\r",
       {"SEEN-BY: 1", "Text", " * Origin: X"}},
      {"the last origin line counts", "", " * Origin: A\rText\r--- Ed\r * Origin: B\rSEEN-BY: 1\r",
       {" * Origin: A", "Text", " "}},
      {"an origin line without its blank, after one with it", "",
       "--- Ed\r * Origin: A\r* Origin: B\rSEEN-BY: 1\r", {" * Origin: A"}},
  };
  for (const Case& c : cases) check(c);
}

TEST(ConvertBody, Rewrap) {
  // The lengths lie on both sides of the limit. A CR at index 77 ends a line of 77 characters, but
  // one at index 78 is outside the window: 78 characters are taken first, and the CR then makes an
  // empty line.
  const Text a77(77, 'a'), x78(78, 'x');
  // The break comes after the blank at index 10, so the first line keeps its 11 characters, blank
  // included, and the 67 letters move to the next.
  const Text words78 = "alpha beta " + Text(67, 'g');  // 78 characters, last blank at 11
  const Case cases[] = {
      {"77 characters and a line end pass", "", a77 + "\r", {a77}},
      {"78 characters without a blank", "", x78 + "\r", {x78, ""}},
      {"78 characters with blanks", "", words78 + "\r", {"alpha beta ", Text(67, 'g')}},
      {"a last line without a line end", "", "good bye", {"good bye"}},
      {"a last line of 77 without a line end", "", a77, {a77}},
      {"a last line of 78 without a line end", "", words78, {"alpha beta ", Text(67, 'g')}},
      {"what is left of a long last line", "", Text(70, 'h') + " and the end",
       {Text(70, 'h') + " and ", "the end"}},
      {"200 characters without a blank", "", Text(200, 'z'), {Text(78, 'z'), Text(78, 'z'), Text(44, 'z')}},
      {"a blank at the very front", "", " " + Text(90, 'q'), {" ", Text(78, 'q'), Text(12, 'q')}},
      {"a line end as the 79th character", "", Text(78, 'y') + "\rz\r", {Text(78, 'y'), "", "z"}},
  };
  for (const Case& c : cases) check(c);
}

// Whatever the body, the stored text holds no CR, LF or Ctrl-A (other than a
// byte 138 turned line feed, which none of these bodies hold) and no line of
// more than 78 characters.
TEST(ConvertBody, StoredLinesStayWithinWidth) {
  // A fixed seed gives the same bodies in each run, so a failure can be repeated.
  uint32_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    // The low bits of such a generator repeat after short periods, so the upper 16 are used.
    return seed >> 16;
  };
  // No origin or SEEN-BY line can be spelled with these bytes, so nothing is cut at marks here.
  // The bytes exercise deletion, control lines at the front, and breaks at blanks and line ends.
  const char alphabet[] = {' ', 'a', 'b', '\r', '\n', '\x01', '-', '*', '\x8D', 'S'};
  for (int round = 0; round < 200; ++round) {
    Text body;
    // Lengths run from 0 to 1999, so an empty body is possible.
    size_t n = next() % 2000;
    for (size_t i = 0; i < n; ++i) body += alphabet[next() % sizeof alphabet];
    for (const char* options : {"", "KTOS", "T"}) {
      Text out = convert_body(body, with_options(options));
      size_t line = 0;
      for (char c : out) {
        ASSERT_NE(c, '\r');
        ASSERT_NE(c, '\n');
        ASSERT_NE(c, '\x01');
        // Both sides are of type char, so the comparison holds whether char is signed or not; the
        // number 227 would not match a signed one.
        if (c == '\xE3') {
          line = 0;
        } else {
          // Counts before comparing: the 78th character passes and a 79th fails.
          ASSERT_LT(++line, 79u);
        }
      }
      // An empty text has no last byte to look at, and a body of dropped bytes or control lines
      // alone can give one.
      if (!out.empty()) {
        EXPECT_EQ(out.back(), '\xE3');
      }
    }
  }
}

TEST(ConvertBody, LongBodyWithoutLineEnds) {
  Text out = convert_body(Text(1 << 20, 'w'), RunState());
  // 1,048,576 letters fill 13,443 lines of 78 and leave 22 for one more line, so 13,444 line ends
  // are added. The final 1 is right only because 78 does not divide the length.
  EXPECT_EQ(out.size(), (1u << 20) + (1u << 20) / 78 + 1);
  EXPECT_EQ(out.substr(0, 79), Text(78, 'w') + "\xE3");
}

// The import converts the body its split of the message image gives: the
// bytes from 190 up to the first NUL. FINAL_TEMP gets the stored text in
// place of what it held; an image of 190 bytes or fewer has the empty text.
TEST(ProcessIm, ConvertsTheBodyTheImageIsSplitInto) {
  struct Case {
    const char* what;
    Text image;
    Text want;
  };
  // Literals with a NUL inside are given with a length, as a plain C string would end at that NUL
  // and lose the junk that must not be converted.
  const Case kCases[] = {
      {"body cut at its NUL", Text(190, ' ') + Text("Hi there\r\0Junk after NUL\r", 26),
       stored({"Hi there"})},
      {"NUL first", Text(190, ' ') + Text("\0Junk\r", 6), ""},
      {"header only", Text(190, 'x'), ""},
      {"one byte short of a header", Text(189, 'x'), ""},
      {"empty file", "", ""},
  };
  // Shared by all rows on purpose: its work buffer still holds the previous body, so a row with an
  // empty body also shows that nothing is carried over.
  BodyConversion conversion(run_state());
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    // Set again for each row, so that an expected empty text proves the old value was replaced.
    run_state().FINAL_TEMP = "old";
    const formats::FidoMsgParts parts = formats::split_fido_message(c.image.data(), c.image.size());
    // The split gives an offset and a size, so the body is read straight from the image, which
    // must stay alive during the call.
    PROCESS_IM(c.image.data() + parts.body_at, parts.body_size, conversion);
    EXPECT_EQ(testing::hex(run_state().FINAL_TEMP), testing::hex(c.want));
  }
}

}  // namespace
}  // namespace vostrel
