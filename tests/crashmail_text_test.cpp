// Message texts of real shapes, written by crashwrite, tossed by crashmail
// and imported by vostrel under each import switch: every line the author
// wrote is stored (in its 7-bit image), and only the kludge, tear, origin
// and SEEN-BY/PATH lines that crashwrite and crashmail added are dropped,
// kept or replaced as the switches say.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/crashmail_support.h"
#include "tests/support/test_support.h"

namespace vostrel::testing {
namespace {

using crashmail::stored_lines;
using crashmail::Written;
using Lines = std::vector<std::string>;

using crashmail::kBoard;
using crashmail::kLink;

// Dashes, quoted marks, code page 437 letters and a last line without a line
// end (crashwrite then writes its tear line right after it, on that line).
const Written kShapes[] = {
    {"Marta Kowalczyk", "All", "Modem for sale", "GENERAL", "Harbour Light BBS, Gdansk",
     "Modem --- 20 EUR, cable included.\n"
     "Pick-up in Gdansk only.\n"
     "\n"
     "MS>  * Origin: Old Board (2:250/999)\n"
     "It moved: the hub's SEEN-BY: 250/300 line shows it.\n"
     "--- snip ---\n"
     "int main() { return 0; }\n"
     "--- snip ---\n"
     "That is all.\n"
     "---\n"
     "Marta\n"},
    {"Jonas Berg", "All", "Greetings", "GENERAL", "North Shore Point",
     "Hallo zusammen, sch\x94ne Gr\x81\xE1" "e aus K\x94ln!\n"
     "\x80" "a va? Tr\x82s bien, merci.\n"
     "H\x84lsningar fr\x86n G\x94teborg och \x8Frhus\n"
     "\x9A" "berall Gr\x81\xE1" "e\n"},
    {"Kasia Lis", "All", "Fwd: ferry", "GENERAL", "Little Attic BBS",
     "* Forwarded from OTHER by Kasia\n"
     "The ferry runs at 9.\n"
     "--- Other 2.0\n"
     " * Origin: Far Board (2:1/1)\n"
     "\n"
     "See above. good bye"},
};

// A line as the import stores it: bit 7 cleared, the image of byte 128 a
// blank, Ctrl-As (and so the image of byte 129) deleted.
std::string seven_bit(const std::string& line) {
  std::string out;
  for (char c : line) {
    const unsigned char b = static_cast<unsigned char>(c);
    if (b == 0x80) {
      out += ' ';
    } else if ((b & 0x7F) != 1) {
      out += static_cast<char>(b & 0x7F);
    }
  }
  return out;
}

Lines author_lines(const std::string& text) {
  Lines lines;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return lines;
}

bool begins(const std::string& line, const std::string& mark) {
  return line.compare(0, mark.size(), mark) == 0;
}

// A tossed message's lines by their part: the leading kludges, the text, the
// tear line (when the line before the origin line is one), the origin line,
// and the SEEN-BY and PATH lines after it.
struct Parts {
  Lines kludges, text;
  bool tear = false;
  std::string origin;
  Lines seen_by;
};

Parts parts_of(const Lines& lines) {
  Parts p;
  size_t origin = lines.size();
  for (size_t i = 0; i < lines.size(); ++i) {
    if (begins(lines[i], " * Origin:")) origin = i;
  }
  EXPECT_LT(origin, lines.size()) << "crashwrite writes an origin line";
  if (origin == lines.size()) return p;
  size_t i = 0;
  while (i < origin && begins(lines[i], "\x01")) p.kludges.push_back(lines[i++]);
  p.tear = origin > i && begins(lines[origin - 1], "---") && lines[origin - 1].substr(3, 1) != "-";
  p.text.assign(lines.begin() + i, lines.begin() + origin - (p.tear ? 1 : 0));
  p.origin = lines[origin];
  p.seen_by.assign(lines.begin() + origin + 1, lines.end());
  EXPECT_FALSE(p.seen_by.empty() || !begins(p.seen_by[0], "SEEN-BY:")) << "crashmail keeps SEEN-BY";
  return p;
}

// What the import stores of a tossed message with the given switches.
Lines stored_with(const Parts& p, const std::string& options) {
  const bool kludges = options.find('K') != std::string::npos;
  const bool tear = options.find('T') != std::string::npos;
  const bool origin = options.find('O') != std::string::npos;
  const bool seen_by = options.find('S') != std::string::npos;
  Lines want;
  if (kludges) {
    for (const std::string& k : p.kludges) want.push_back(seven_bit(k));
  }
  for (const std::string& line : p.text) want.push_back(seven_bit(line));
  if (tear && p.tear) want.push_back("--- Via Vostrel 1.03");
  if (origin) want.push_back(p.origin);
  // Without /O the origin line goes up to its "*": the blank in front stays.
  std::string lead = origin ? "" : " ";
  if (seen_by) {
    for (const std::string& line : p.seen_by) {
      want.push_back(lead + seven_bit(line));
      lead.clear();
    }
  }
  if (!lead.empty()) want.push_back(lead);
  return want;
}

TEST(CrashmailText, EveryLineTheAuthorWroteIsStored) {
  SKIP_WITHOUT_CRASHMAIL();
  TempDir dir;
  crashmail::make_board(dir.path());
  const std::string board = dir / "board";
  crashmail::Node node(dir / "crashmail", kBoard, kLink, crashmail::board_areas(dir.path()));
  for (const Written& m : kShapes) {
    crashmail::crashwrite(dir / "packets", kLink, m, dir / "crashwrite.out");
  }
  node.toss_dir(dir / "packets");
  const auto tossed = crashmail::message_files(board + "/fido/general");
  ASSERT_EQ(tossed.size(), std::size(kShapes)) << node.output();

  std::vector<Parts> parts;
  for (size_t i = 0; i < tossed.size(); ++i) {
    SCOPED_TRACE(tossed[i].second);
    parts.push_back(parts_of(crashmail::fido_lines(crashmail::read_msg(tossed[i].second).body)));
    // The tossed text is what the author wrote; a last line without a line
    // end has crashwrite's tear line appended to it.
    const Lines wrote = author_lines(kShapes[i].text);
    ASSERT_EQ(parts[i].text.size(), wrote.size());
    for (size_t l = 0; l < wrote.size(); ++l) EXPECT_TRUE(begins(parts[i].text[l], wrote[l]));
    EXPECT_EQ(parts[i].tear, kShapes[i].text.back() == '\n');
  }

  for (const std::string options : {"", "T", "O", "S", "K", "KTOS"}) {
    SCOPED_TRACE("switches " + options);
    crashmail::write_empty_base(board + "/pcb/GENERAL");
    crashmail::write_empty_base(board + "/pcb/PROG");
    write_file(board + "/fido/general/LASTMSG.PCB", sample::le16(0));
    std::vector<std::string> args = {"/G:vostrel.cfg", "/I"};
    for (char c : options) args.push_back(std::string("/") + c);
    RunResult r = run_vostrel(args, board);
    ASSERT_EQ(r.exit_code, 1) << r.out;

    sample::PcbBase base = crashmail::read_base(board + "/pcb/GENERAL");
    ASSERT_EQ(base.messages.size(), tossed.size());
    for (size_t i = 0; i < tossed.size(); ++i) {
      SCOPED_TRACE(kShapes[i].subject);
      const Lines stored = stored_lines(base.messages[i]);
      EXPECT_EQ(stored, stored_with(parts[i], options));
      // Every line the author wrote, in order, at the start of a stored line.
      size_t at = options.find('K') != std::string::npos ? parts[i].kludges.size() : 0;
      for (const std::string& line : author_lines(kShapes[i].text)) {
        ASSERT_LT(at, stored.size());
        EXPECT_TRUE(begins(stored[at++], seven_bit(line))) << line;
      }
    }
  }
}

}  // namespace
}  // namespace vostrel::testing
