#include "import/process_im.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/test_support.h"
#include "util/file_access.h"

namespace vostrel {
namespace {

using testing::TempDir;

// The stored form of lines: each followed by byte 227.
Text stored(const std::vector<Text>& lines) {
  Text out;
  for (const Text& line : lines) out += line + "\xE3";
  return out;
}

// A run state with the switches of the given options ("KTOS" letters).
RunState with_options(const std::string& options) {
  RunState rs;
  for (char c : options) {
    if (c == 'K') rs.NO_KLUDGE = false;
    if (c == 'T') rs.NO_TEAR = false;
    if (c == 'O') rs.NO_ORIGIN = false;
    if (c == 'S') rs.NO_SEENBY = false;
  }
  return rs;
}

const Text kSample =
    "\x01MSGID: 1:2/3 abcd\rHello there\r\r--- Editor 1.0\r * Origin: My BBS (1:2/3)\r"
    "SEEN-BY: 2/3 4\r\x01PATH: 2/3\r";

struct Case {
  const char* name;
  std::string options;
  Text body;
  std::vector<Text> want;
};

void check(const Case& c) {
  SCOPED_TRACE(c.name);
  EXPECT_EQ(testing::hex(convert_body(c.body, with_options(c.options))),
            testing::hex(stored(c.want)));
}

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

TEST(ConvertBody, ControlLinesAndBytes) {
  const Case cases[] = {
      {"kludge after text stays, without its Ctrl-A", "", "Hello\r\x01MSGID: x\rBye\r",
       {"Hello", "MSGID: x", "Bye"}},
      {"only the first of two control lines around an empty line", "", "\x01" "A\r\r\x01" "B\rText\r",
       {"", "B", "Text"}},
      {"a control line without a line end stays", "", "\x01MSGID: x", {"MSGID: ", "x"}},
      {"byte 129 makes a control line", "", "\x81" "caf\x82\rHello\r", {"Hello"}},
      {"byte 129 with /K", "K", "\x81" "caf\x82\rHello\r", {"caf\x02", "Hello"}},
      {"byte 128 cuts the text", "", "Hello\x80World\rMore\r", {"Hello"}},
      {"byte 128 first", "", "\x80Hello\r", {}},
      {"byte 138 becomes a line feed that stays", "", "A\x8A" "B\r", {"A\nB"}},
      {"soft CR and LF vanish", "", "Hel\x8Dlo\r\nWor\nld\r\n", {"Hello", "World"}},
      {"byte 227 becomes c", "", "caf\xE3\r", {"cafc"}},
      {"byte 141 never becomes a line end", "", "a\x8D" "b\r", {"ab"}},
      {"the body ends at its NUL", "", Text("Hi\r\0Junk\r", 9), {"Hi"}},
      {"LF-only lines run together", "", "one\ntwo\nthree four\n", {"onetwothree ", "four"}},
      {"empty body", "", "", {}},
      {"control lines only", "", "\x01" "A: 1\r\x01" "B: 2\r", {}},
  };
  for (const Case& c : cases) check(c);
}

TEST(ConvertBody, TearOriginAndSeenBy) {
  const Case cases[] = {
      {"tear at the very start with /T", "T", "--- Ed\r * Origin: X\r",
       {"", "--- Via Vostrel 1.03", " * Origin: X"}},
      {"tear at the very start", "", "--- Ed\r * Origin: X\r", {" * Origin: X"}},
      {"B that already ends in a line end gets no second", "T", "Hi\r--- Ed\r * Origin: X\r",
       {"Hi", "--- Via Vostrel 1.03", " * Origin: X"}},
      {"four dashes disable the tear step", "", "----\rText\r--- Ed\r * Origin: X\rSEEN-BY: 1\r",
       {"----", "Text", "--- Ed", " "}},
      {"dashes at the very end", "", "Text\r * Origin: X\r---", {"Text", " * Origin: X", "---"}},
      {"origin without a blank: the tear line stays", "", "Text\r--- Ed\r* Origin: X\rSEEN-BY: 1\r",
       {"Text", "--- Ed"}},
      {"dashes inside a line start the cut", "", "abc---def\rmore\r * Origin: X\r",
       {"abc * Origin: X"}},
      {"no origin line: the tear line stays", "", "Text\r--- Ed\r", {"Text", "--- Ed"}},
      {"origin without SEEN-BY stays", "", "Text\r * Origin: X\r", {"Text", " * Origin: X"}},
      {"SEEN-BY cuts everything after it", "O", "Text\rSEEN-BY: 1\rPATH: 2\r", {"Text"}},
      {"origin ahead of the tear line: no tear cut", "OS", " * Origin: X\rText\r--- Ed\r",
       {" * Origin: X", "Text", "--- Ed"}},
      {"origin ahead of the tear line with /T", "TOS", " * Origin: X\rText\r--- Ed\r",
       {" * Origin: X", "Text", "--- Ed"}},
      {"SEEN-BY ahead of the origin line: no origin cut", "S", "SEEN-BY: 1\rText\r * Origin: X\r",
       {"SEEN-BY: 1", "Text", " * Origin: X"}},
  };
  for (const Case& c : cases) check(c);
}

TEST(ConvertBody, Rewrap) {
  const Text a77(77, 'a'), x78(78, 'x');
  const Text words78 = "alpha beta " + Text(67, 'g');  // 78 characters, last blank at 11
  const Case cases[] = {
      {"77 characters and a line end pass", "", a77 + "\r", {a77}},
      {"78 characters without a blank", "", x78 + "\r", {x78, ""}},
      {"78 characters with blanks", "", words78 + "\r", {"alpha beta ", Text(67, 'g')}},
      {"a last line without a line end", "", "good bye", {"good ", "bye"}},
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
  uint32_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return seed >> 16;
  };
  const char alphabet[] = {' ', 'a', 'b', '\r', '\n', '\x01', '-', '*', '\x8D', 'S'};
  for (int round = 0; round < 200; ++round) {
    Text body;
    size_t n = next() % 2000;
    for (size_t i = 0; i < n; ++i) body += alphabet[next() % sizeof alphabet];
    for (const char* options : {"", "KTOS", "T"}) {
      Text out = convert_body(body, with_options(options));
      size_t line = 0;
      for (char c : out) {
        ASSERT_NE(c, '\r');
        ASSERT_NE(c, '\n');
        ASSERT_NE(c, '\x01');
        if (c == '\xE3') {
          line = 0;
        } else {
          ASSERT_LT(++line, 79u);
        }
      }
      if (!out.empty()) {
        EXPECT_EQ(out.back(), '\xE3');
      }
    }
  }
}

TEST(ConvertBody, LongBodyWithoutLineEnds) {
  Text out = convert_body(Text(1 << 20, 'w'), RunState());
  EXPECT_EQ(out.size(), (1u << 20) + (1u << 20) / 78 + 1);
  EXPECT_EQ(out.substr(0, 79), Text(78, 'w') + "\xE3");
}

// A message file: a 190-byte header of blanks, then the body bytes.
int16_t open_message(const TempDir& dir, const Text& after_header) {
  testing::write_file(dir / "1.MSG", Text(190, ' ') + after_header);
  return FOPEN(dir / "1.MSG");
}

TEST(ProcessIm, ReadsTheBodyFromByte190AndClosesTheFile) {
  TempDir dir;
  int16_t handle = open_message(dir, Text("Hi there\r\0Junk after NUL\r", 26));
  ASSERT_GE(handle, 5);
  FSEEK(handle, 37);
  run_state().FINAL_TEMP = "old";
  PROCESS_IM(handle);
  EXPECT_EQ(run_state().FINAL_TEMP, stored({"Hi there"}));
  EXPECT_FALSE(FCLOSE(handle));
}

TEST(ProcessIm, ShortFilesGiveTheEmptyText) {
  for (size_t size : {0, 100, 189, 190}) {
    SCOPED_TRACE(size);
    TempDir dir;
    testing::write_file(dir / "1.MSG", Text(size, 'x'));
    int16_t handle = FOPEN(dir / "1.MSG");
    ASSERT_GE(handle, 5);
    PROCESS_IM(handle);
    EXPECT_EQ(run_state().FINAL_TEMP, "");
    EXPECT_FALSE(FCLOSE(handle));
  }
}

}  // namespace
}  // namespace vostrel
