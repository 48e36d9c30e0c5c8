// Import beside crashmail: echo-mail made into packets by crashwrite on a
// remote node, tossed by crashmail into the board's *.msg areas, then
// imported by vostrel into the PCBoard bases. Each stored message is
// checked field by field and line by line.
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

// The board: vostrel's configuration with two areas, empty PCBoard bases,
// and crashmail tossing the echoes GENERAL and PROG into the areas.
class CrashmailImport : public ::testing::Test {
 protected:
  void SetUp() override {
    SKIP_WITHOUT_CRASHMAIL();
    crashmail::make_board(dir_.path());
    crashmail::write_empty_base(board("pcb/GENERAL"));
    crashmail::write_empty_base(board("pcb/PROG"));
    node_ = std::make_unique<crashmail::Node>(dir_ / "crashmail", kBoard, kLink,
                                              crashmail::board_areas(dir_.path()));
  }

  std::string board(const std::string& name) const { return dir_ / ("board/" + name); }

  // Packets from the remote node, tossed into the areas.
  void toss(const std::vector<Written>& messages) {
    for (const Written& m : messages) {
      crashmail::crashwrite(dir_ / "packets", kLink, m, dir_ / "crashwrite.out");
    }
    node_->toss_dir(dir_ / "packets");
  }

  RunResult vostrel(const std::vector<std::string>& args) {
    return run_vostrel(args, board(""));
  }

  TempDir dir_;
  std::unique_ptr<crashmail::Node> node_;
};

const Written kMeeting{"Marta Kowalczyk", "All", "Spring meeting", "GENERAL",
                       "Harbour Light BBS, Gdansk",
                       "Hello everybody,\n\nthe meeting is on Saturday.\n\nMarta\n"};
const Written kReply{"jonas berg", "Marta Kowalczyk",
                     "Re: Spring meeting and the ferry timetable", "GENERAL",
                     "North Shore Point",
                     "Hi Marta,\n"
                     "This line is much longer than a PCBoard line may be, so the import "
                     "breaks it after the last blank before column 79 and goes on.\n"
                     "Gr\x81\xE1" "e aus G\x94teborg\n"};
const Written kQuestion{"Kasia Lis", "", "Sorting", "PROG", "Little Attic BBS",
                        "How do you sort 10.MSG and 2.MSG?\n"};

// What the import stores with no switches: the text re-wrapped, kludges,
// tear, origin and SEEN-BY lines gone, and one blank line where the origin
// line stood before the SEEN-BY lines.
const Lines kMeetingStored = {"Hello everybody,", "", "the meeting is on Saturday.", "",
                              "Marta", " "};
const Lines kReplyStored = {
    "Hi Marta,",
    "This line is much longer than a PCBoard line may be, so the import breaks it ",
    "after the last blank before column 79 and goes on.",
    // Bit 7 is cleared: u-umlaut (129) becomes Ctrl-A and is dropped,
    // sharp s (225) becomes "a", o-umlaut (148) becomes byte 20.
    "Grae aus G\x14teborg",
    " "};
const Lines kQuestionStored = {"How do you sort 10.MSG and 2.MSG?", " "};

struct Expected {
  std::string from, to, subject;
  Lines text;
};

// The PCBoard message m against the tossed file it came from.
void expect_stored(const sample::PcbMsg& m, double number, const std::string& tossed_file,
                   const Expected& want) {
  SCOPED_TRACE(tossed_file);
  sample::FidoMsg tossed = crashmail::read_msg(tossed_file);
  auto [date, time] = crashmail::pcb_date_time(tossed.date);
  EXPECT_EQ(m.number, number);
  EXPECT_EQ(m.status, ' ');
  EXPECT_EQ(m.echo, ' ') << "an imported message must never be exported again";
  EXPECT_EQ(m.active, 225);
  EXPECT_EQ(m.from, sample::fixed(want.from, 25, ' '));
  EXPECT_EQ(m.to, sample::fixed(want.to, 25, ' '));
  EXPECT_EQ(m.subject, sample::fixed(want.subject, 25, ' '));
  EXPECT_EQ(m.date, date);
  EXPECT_EQ(m.time, time);
  EXPECT_EQ(stored_lines(m), want.text);
}

TEST_F(CrashmailImport, TossedMessagesAreStoredWithNamesDateAndCleanText) {
  // A new area: /LM first, so the marker starts at the empty directory.
  ASSERT_EQ(vostrel({"/LM"}).exit_code, 0);
  toss({kMeeting, kReply, kQuestion});
  // crashmail numbers a new area from 2.msg (1.msg is its high-water mark).
  const auto general = crashmail::message_files(board("fido/general"));
  const auto prog = crashmail::message_files(board("fido/prog"));
  ASSERT_EQ(general.size(), 2u) << node_->output();
  ASSERT_EQ(prog.size(), 1u) << node_->output();

  RunResult r = vostrel({"/G:vostrel.cfg", "/I"});
  EXPECT_EQ(r.exit_code, 1) << r.out;
  EXPECT_NE(r.out.find("Total Msgs Processed: 3"), std::string::npos) << r.out;

  sample::PcbBase base = crashmail::read_base(board("pcb/GENERAL"));
  EXPECT_EQ(base.high, 2);
  EXPECT_EQ(base.active, 2);
  ASSERT_EQ(base.messages.size(), 2u);
  expect_stored(base.messages[0], 1, general[0].second,
                {"MARTA KOWALCZYK", "ALL", "SPRING MEETING", kMeetingStored});
  expect_stored(base.messages[1], 2, general[1].second,
                {"JONAS BERG", "MARTA KOWALCZYK", "RE: SPRING MEETING AND T", kReplyStored});
  // The index points at both headers.
  ASSERT_GE(base.index.size(), 2u);
  EXPECT_EQ(base.index[0], 2);
  EXPECT_EQ(base.index[1], 2 + base.messages[0].blocks);

  sample::PcbBase prog_base = crashmail::read_base(board("pcb/PROG"));
  ASSERT_EQ(prog_base.messages.size(), 1u);
  expect_stored(prog_base.messages[0], 1, prog[0].second,
                {"KASIA LIS", "ALL", "SORTING", kQuestionStored});

  EXPECT_EQ(read_file(board("fido/general/LASTMSG.PCB")).substr(0, 2), sample::le16(2));
  EXPECT_EQ(read_file(board("fido/prog/LASTMSG.PCB")).substr(0, 2), sample::le16(1));
}

TEST_F(CrashmailImport, LaterTossesAreImportedOnceEach) {
  ASSERT_EQ(vostrel({"/LM"}).exit_code, 0);
  toss({kMeeting});
  ASSERT_EQ(vostrel({"/G:vostrel.cfg", "/I"}).exit_code, 1);
  toss({kReply});
  RunResult second = vostrel({"/G:vostrel.cfg", "/I"});
  EXPECT_EQ(second.exit_code, 1) << second.out;
  RunResult third = vostrel({"/G:vostrel.cfg", "/I"});
  EXPECT_EQ(third.exit_code, 0) << third.out;

  const auto general = crashmail::message_files(board("fido/general"));
  sample::PcbBase base = crashmail::read_base(board("pcb/GENERAL"));
  ASSERT_EQ(general.size(), 2u);
  ASSERT_EQ(base.messages.size(), 2u);
  expect_stored(base.messages[0], 1, general[0].second,
                {"MARTA KOWALCZYK", "ALL", "SPRING MEETING", kMeetingStored});
  expect_stored(base.messages[1], 2, general[1].second,
                {"JONAS BERG", "MARTA KOWALCZYK", "RE: SPRING MEETING AND T", kReplyStored});
}

TEST_F(CrashmailImport, SwitchesKeepKludgeTearOriginAndSeenByLines) {
  ASSERT_EQ(vostrel({"/LM"}).exit_code, 0);
  toss({kMeeting});
  const auto general = crashmail::message_files(board("fido/general"));
  ASSERT_EQ(general.size(), 1u);
  RunResult r = vostrel({"/G:vostrel.cfg", "/I", "/K", "/T", "/O", "/S"});
  EXPECT_EQ(r.exit_code, 1) << r.out;

  // The tossed message: kludges, the text, crashwrite's tear line, the
  // origin line, then what crashmail added: SEEN-BY and PATH.
  const Lines tossed = crashmail::fido_lines(crashmail::read_msg(general[0].second).body);
  size_t tear = 0;
  while (tear < tossed.size() && tossed[tear].compare(0, 3, "---") != 0) ++tear;
  ASSERT_LT(tear + 2, tossed.size());
  ASSERT_EQ(tossed[tear + 1], " * Origin: Harbour Light BBS, Gdansk (2:250/301.0)");
  ASSERT_EQ(tossed[tear + 2].compare(0, 8, "SEEN-BY:"), 0) << "crashmail keeps SEEN-BY";
  ASSERT_FALSE(crashmail::kludge(tossed[0] + "\r", "MSGID").empty());

  Lines want;
  for (size_t i = 0; i < tossed.size(); ++i) {
    std::string line = tossed[i];
    if (i == tear) line = "--- Via Vostrel 1.03";  // the board's own tear line
    if (!line.empty() && line[0] == '\x01') line.erase(0, 1);
    want.push_back(line);
  }
  sample::PcbBase base = crashmail::read_base(board("pcb/GENERAL"));
  ASSERT_EQ(base.messages.size(), 1u);
  EXPECT_EQ(stored_lines(base.messages[0]), want);
  EXPECT_EQ(want[0].compare(0, 7, "MSGID: "), 0);
  EXPECT_EQ(want.back().compare(0, 6, "PATH: "), 0);
}

// Messages in CP866, UTF-8 and CP437, each naming its set, tossed by crashmail
// (which passes bytes and kludges through) and imported with /8: text, names
// and subject in code page 437; with /K the set's kludge names code page 437.
TEST_F(CrashmailImport, EightBitKeepsTheLettersOfEachSetAsCodePage437) {
  const Written kRussian{"\x88\xA2\xA0\xAD \x8F\xA5\xE2\xE0\xAE\xA2", "All",
                         "\x8F\xE0\xA8\xA2\xA5\xE2", "GENERAL", "Moscow Point",
                         "\x01" "CHRS: CP866 2\n"
                         "\x8F\xE0\xA8\xA2\xA5\xE2, \xAA\xA0\xAA \xA4\xA5\xAB\xA0? \x8D\xE3\n"
                         "\x99\xA8 \xA4\xA0 \xAA\xA0\xE8\xA0\n"};
  const Written kUtf8{"J\xC3\xBCrgen M\xC3\xBCller", "All", "Gr\xC3\xBC\xC3\x9F" "e aus K\xC3\xB6ln",
                      "GENERAL", "Rhine Point",
                      "\x01" "CHRS: UTF-8 4\n"
                      "F\xC3\xBCnf \xE2\x82\xAC \xE2\x80\x93 \xE2\x80\x9Cgut\xE2\x80\x9D, \xCF\x80 \xE2\x89\x88 3\n"};
  const Written kIbm{"Bj\x94rn Str\x94m", "All", "K\x94ttbullar", "GENERAL", "Harbour Light",
                     "\x01" "CHRS: IBMPC 2\n"
                     "Sch\x94ne Gr\x81\xE1" "e, \x80" "a va, \xE3 \xF7 2\n"};
  ASSERT_EQ(vostrel({"/LM"}).exit_code, 0);
  toss({kRussian, kUtf8, kIbm});
  const auto general = crashmail::message_files(board("fido/general"));
  ASSERT_EQ(general.size(), 3u) << node_->output();
  // The kludge arrived as crashwrite wrote it.
  EXPECT_EQ(crashmail::kludge(crashmail::read_msg(general[0].second).body, "CHRS"), "CP866 2");

  RunResult r = vostrel({"/G:vostrel.cfg", "/I", "/8"});
  ASSERT_EQ(r.exit_code, 1) << r.out;
  sample::PcbBase base = crashmail::read_base(board("pcb/GENERAL"));
  ASSERT_EQ(base.messages.size(), 3u);
  expect_stored(base.messages[0], 1, general[0].second,
                {"IVAN PETROV", "ALL", "PRIVET", {"Privet, kak dela? Nu", "Shchi da kasha", " "}});
  expect_stored(base.messages[1], 2, general[1].second,
                {"J\x81RGEN M\x81LLER", "ALL", "GR\x81\xE1" "E AUS K\x94LN",
                 {"F\x81nf EUR - \"gut\", p \xF7 3", " "}});
  expect_stored(base.messages[2], 3, general[2].second,
                {"BJ\x94RN STR\x94M", "ALL", "K\x94TTBULLAR",
                 {"Sch\x94ne Gr\x81\xE1" "e, \x80" "a va, p \xF7 2", " "}});

  // Once more with /K: the kludges stay, the set's one naming code page 437.
  crashmail::write_empty_base(board("pcb/GENERAL"));
  write_file(board("fido/general/LASTMSG.PCB"), sample::le16(0));
  ASSERT_EQ(vostrel({"/G:vostrel.cfg", "/I", "/8", "/K"}).exit_code, 1);
  base = crashmail::read_base(board("pcb/GENERAL"));
  ASSERT_EQ(base.messages.size(), 3u);
  for (size_t i = 0; i < base.messages.size(); ++i) {
    const Lines stored = stored_lines(base.messages[i]);
    ASSERT_GE(stored.size(), 3u);
    EXPECT_EQ(stored[0].compare(0, 7, "MSGID: "), 0) << stored[0];
    EXPECT_EQ(stored[1], "CHRS: CP437 2");
  }
}

// Without IMPORTSEENBY crashmail strips the SEEN-BY lines as it tosses, and
// the import, finding none, keeps the origin line and the PATH line.
TEST_F(CrashmailImport, WithoutSeenByLinesTheOriginLineStays) {
  crashmail::Node stripping(dir_ / "crashmail-stripping", kBoard, kLink,
                            crashmail::board_areas(dir_.path()),
                            /*highwater=*/false, /*import_seenby=*/false);
  ASSERT_EQ(vostrel({"/LM"}).exit_code, 0);
  crashmail::crashwrite(dir_ / "packets", kLink, kMeeting, dir_ / "crashwrite.out");
  stripping.toss_dir(dir_ / "packets");
  const auto general = crashmail::message_files(board("fido/general"));
  ASSERT_EQ(general.size(), 1u) << stripping.output();
  ASSERT_EQ(crashmail::read_msg(general[0].second).body.find("SEEN-BY:"), std::string::npos);

  ASSERT_EQ(vostrel({"/G:vostrel.cfg", "/I"}).exit_code, 1);
  sample::PcbBase base = crashmail::read_base(board("pcb/GENERAL"));
  ASSERT_EQ(base.messages.size(), 1u);
  Lines want(kMeetingStored.begin(), kMeetingStored.end() - 1);
  want.push_back(" * Origin: Harbour Light BBS, Gdansk (2:250/301.0)");
  want.push_back("PATH: 250/300");
  EXPECT_EQ(stored_lines(base.messages[0]), want);
}

}  // namespace
}  // namespace vostrel::testing
