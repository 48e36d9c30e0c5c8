// Export beside crashmail: the messages vostrel exports into the board's
// *.msg areas are scanned out by crashmail (each area has an EXPORT line to
// a linked node) into a packet, and the packet is tossed on that node into
// fresh areas. Every exported message must arrive there with its names,
// subject, date and text; then the board's next import takes in only what
// came in from the network, not its own exported files.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/crashmail_support.h"
#include "tests/support/test_support.h"

namespace vostrel::testing {
namespace {

namespace fs = std::filesystem;
using sample::pcb_msg;
using sample::PcbMsg;

using crashmail::kBoard;
using crashmail::kLink;
using crashmail::write_base;

sample::PcbBase base_of(std::vector<PcbMsg> messages) {
  sample::PcbBase base;
  base.messages = std::move(messages);
  base.high = static_cast<double>(base.messages.size());
  base.active = base.high;
  return base;
}

// A message as it must arrive on the linked node.
struct Arrival {
  std::string from, to, subject, date;
  std::vector<std::string> first_lines;  // the text before the tail
};

const std::string kLampsText =
    "Hello all,\n\n"
    "the club room has only two lamps left after the last meeting. If\n"
    "anybody has a spare desk lamp, please bring it along on the 23rd; we\n"
    "will need light for the soldering corner and for the nodelist quiz.\n";

class CrashmailExport : public ::testing::Test {
 protected:
  void SetUp() override {
    SKIP_WITHOUT_CRASHMAIL();
    crashmail::make_board(dir_.path());

    PcbMsg killed = pcb_msg(4, "03-07-24", "09:00", "ALL", "ANNA NOWAK", "Test", 'E', "test\n");
    killed.active = 226;
    write_base(board("pcb/GENERAL"),
               base_of({
                   pcb_msg(1, "03-04-24", "10:15", "JONAS BERG", "TOMASZ WIDERA",
                          "Re: Spring meeting", 'E',
                          "Jonas,\n\nI can pick you up at the ferry terminal when\n"
                          "you leave G\x94teborg.\n\nTomasz\n"),
                   pcb_msg(2, "03-04-24", "11:00", "ALL", "SYSOP", "Not for the echo", ' ',
                          "local only\n"),
                   pcb_msg(3, "12-25-23", "19:40", "ALL", "EWA MCKENNA",
                          "  Lamps for the club room", 'E', kLampsText),
                   killed,
               }));
    write_base(board("pcb/PROG"),
               base_of({pcb_msg(1, "11-30-24", "08:02", "BJORN STROM", "KASIA LIS", "Sorting",
                               'E', "Pad the numbers with zeros.\n")}));
    board_node_ = crashmail::board_node(dir_.path());
    link_node_ = crashmail::link_node(dir_.path());
    write_file(board("fido/general/ORIGIN"), "  Vostrel Test Board  \r\n");

    // GENERAL already holds a message tossed in from the link; the board
    // has imported it (the marker counts it).
    crashmail::crashwrite(dir_ / "packets", kLink,
                          {"Marta Kowalczyk", "All", "Spring meeting", "GENERAL", "Harbour Light",
                           "Hello everybody.\n"},
                          dir_ / "crashwrite.out");
    board_node_->toss_dir(dir_ / "packets");
    ASSERT_EQ(vostrel({"/LM"}).exit_code, 0);
  }

  std::string board(const std::string& name) const { return dir_ / ("board/" + name); }
  RunResult vostrel(const std::vector<std::string>& args) { return run_vostrel(args, board("")); }

  // The board's new packets carried to the link and tossed there.
  void carry_to_link() {
    const auto pkts = crashmail::packets(board_node_->outbound());
    ASSERT_FALSE(pkts.empty()) << board_node_->output();
    for (const std::string& p : pkts) {
      write_file(link_node_->inbound() + "/" + fs::path(p).filename().string(), read_file(p));
    }
    link_node_->toss();
    EXPECT_TRUE(crashmail::message_files(link_node_->bad()).empty()) << link_node_->output();
  }

  TempDir dir_;
  std::unique_ptr<crashmail::Node> board_node_, link_node_;
};

// The messages vostrel wrote into dir (files with Local set), by number.
std::map<long, sample::FidoMsg> exported(const std::string& dir) {
  std::map<long, sample::FidoMsg> out;
  for (const auto& [number, path] : crashmail::message_files(dir)) {
    sample::FidoMsg m = crashmail::read_msg(path);
    if (m.attribute & sample::kAttrLocal) out[number] = m;
  }
  return out;
}

// The arrived messages of a link area must be the exported ones, in order:
// same fields, the text the board wrote, then the SEEN-BY and PATH lines of
// the echo.
void expect_arrived(const std::map<long, sample::FidoMsg>& sent, const std::string& link_area,
                    const std::vector<Arrival>& want) {
  SCOPED_TRACE(link_area);
  const auto arrived = crashmail::message_files(link_area);
  ASSERT_EQ(sent.size(), want.size()) << "messages exported";
  ASSERT_EQ(arrived.size(), want.size()) << "every exported message must arrive";
  auto s = sent.begin();
  for (size_t i = 0; i < want.size(); ++i, ++s) {
    SCOPED_TRACE(arrived[i].second);
    const sample::FidoMsg got = crashmail::read_msg(arrived[i].second);
    const sample::FidoMsg& mine = s->second;
    EXPECT_EQ(mine.from, want[i].from);
    EXPECT_EQ(mine.to, want[i].to);
    EXPECT_EQ(mine.subject, want[i].subject);
    EXPECT_EQ(mine.date, want[i].date);
    EXPECT_EQ(got.from, want[i].from);
    EXPECT_EQ(got.to, want[i].to);
    EXPECT_EQ(got.subject, want[i].subject);
    EXPECT_EQ(got.date, want[i].date);

    // The board's text arrives whole, then the echo's SEEN-BY and PATH.
    ASSERT_LE(mine.body.size(), got.body.size());
    EXPECT_EQ(got.body.substr(0, mine.body.size()), mine.body);
    EXPECT_EQ(got.body.compare(mine.body.size(), 8, "SEEN-BY:"), 0) << got.body;
    const auto lines = crashmail::fido_lines(got.body);
    ASSERT_GE(lines.size(), want[i].first_lines.size());
    for (size_t l = 0; l < want[i].first_lines.size(); ++l) {
      EXPECT_EQ(lines[l], want[i].first_lines[l]) << "line " << l;
    }
  }
}

std::vector<std::string> lines_of(const std::string& text) {
  return crashmail::fido_lines(sample::with_line_ends(text, '\r'));
}

TEST_F(CrashmailExport, EveryExportedMessageArrivesIntactOnTheLinkedNode) {
  RunResult r = vostrel({"/G:vostrel.cfg", "/E"});
  ASSERT_EQ(r.exit_code, 1) << r.out;
  const auto general = exported(board("fido/general"));
  const auto prog = exported(board("fido/prog"));
  for (const auto& [number, m] : general) {
    EXPECT_GE(number, 2) << "1.msg is the tosser's";
    EXPECT_EQ(m.attribute, sample::kAttrLocal);
  }

  board_node_->scan();
  // crashmail marks what it scanned out as sent.
  for (const auto& [number, path] : crashmail::message_files(board("fido/general"))) {
    EXPECT_TRUE(crashmail::read_msg(path).attribute & sample::kAttrSent) << path;
  }
  carry_to_link();

  std::vector<std::string> tomasz = lines_of(
      "Jonas,\n\nI can pick you up at the ferry terminal when\nyou leave G\x94teborg.\n\n"
      "Tomasz\n");
  std::vector<std::string> lamps = lines_of(kLampsText);
  expect_arrived(general, dir_ / "link/general",
                 {{"Tomasz Widera", "Jonas Berg", "Re: Spring meeting", "04 Mar 24  10:15:00",
                   tomasz},
                  {"Ewa McKenna", "All", "Lamps for the club room", "25 Dec 23  19:40:00",
                   lamps}});
  expect_arrived(prog, dir_ / "link/prog",
                 {{"Kasia Lis", "Bjorn Strom", "Sorting", "30 Nov 24  08:02:00",
                   {"Pad the numbers with zeros."}}});

  // The tail the board wrote: its tear line and its origin line.
  const auto arrived = crashmail::message_files(dir_ / "link/general");
  const auto lines = crashmail::fido_lines(crashmail::read_msg(arrived[0].second).body);
  auto tear = std::find(lines.begin(), lines.end(), "--- Vostrel 1.03");
  ASSERT_NE(tear, lines.end());
  ASSERT_NE(tear + 1, lines.end());
  EXPECT_EQ(*(tear + 1), " * Origin: Vostrel Test Board (2:250/300)");
  const auto prog_arrived = crashmail::message_files(dir_ / "link/prog");
  const auto prog_lines = crashmail::fido_lines(crashmail::read_msg(prog_arrived[0].second).body);
  EXPECT_NE(std::find(prog_lines.begin(), prog_lines.end(),
                      " * Origin: This Space Reserved For Origin Line (2:250/300)"),
            prog_lines.end());
}

// With /8 a message holding a letter above 127 goes out naming code page 437
// in its first line, and its bytes arrive as stored; a plain ASCII one names
// no set.
TEST_F(CrashmailExport, EightBitNamesCodePage437AndTheLettersArrive) {
  RunResult r = vostrel({"/G:vostrel.cfg", "/E", "/8"});
  ASSERT_EQ(r.exit_code, 1) << r.out;
  board_node_->scan();
  carry_to_link();
  const auto arrived = crashmail::message_files(dir_ / "link/general");
  ASSERT_EQ(arrived.size(), 2u);
  const sample::FidoMsg tomasz = crashmail::read_msg(arrived[0].second);
  const auto lines = crashmail::fido_lines(tomasz.body);
  ASSERT_GE(lines.size(), 5u);
  EXPECT_EQ(lines[0], "\x01" "CHRS: CP437 2");
  EXPECT_EQ(lines[4], "you leave G\x94teborg.");
  EXPECT_EQ(tomasz.subject, "Re: Spring meeting");
  const sample::FidoMsg lamps = crashmail::read_msg(arrived[1].second);
  EXPECT_EQ(crashmail::kludge(lamps.body, "CHRS"), "");
  EXPECT_EQ(crashmail::fido_lines(lamps.body)[0], "Hello all,");
  const auto prog = crashmail::message_files(dir_ / "link/prog");
  ASSERT_EQ(prog.size(), 1u);
  EXPECT_EQ(crashmail::kludge(crashmail::read_msg(prog[0].second).body, "CHRS"), "");
}

TEST_F(CrashmailExport, NextImportTakesOnlyWhatCameInFromTheLink) {
  ASSERT_EQ(vostrel({"/G:vostrel.cfg", "/E"}).exit_code, 1);
  board_node_->scan();
  carry_to_link();

  // A reply from the link, tossed into the board's GENERAL.
  crashmail::crashwrite(dir_ / "packets", kLink,
                        {"Jonas Berg", "Tomasz Widera", "Re: Spring meeting", "GENERAL",
                         "North Shore Point", "Thanks, see you there.\n"},
                        dir_ / "crashwrite.out");
  board_node_->toss_dir(dir_ / "packets");

  RunResult r = vostrel({"/G:vostrel.cfg", "/I"});
  EXPECT_EQ(r.exit_code, 1) << r.out;
  EXPECT_NE(r.out.find("Total Msgs Processed: 1"), std::string::npos) << r.out;
  sample::PcbBase base = crashmail::read_base(board("pcb/GENERAL"));
  ASSERT_EQ(base.messages.size(), 5u);
  const PcbMsg& reply = base.messages.back();
  EXPECT_EQ(reply.from, sample::fixed("JONAS BERG", 25, ' '));
  EXPECT_EQ(reply.to, sample::fixed("TOMASZ WIDERA", 25, ' '));
  EXPECT_EQ(sample::trim_blanks(reply.text), "Thanks, see you there.\n \n");
  // The export cleared the flags it took; nothing goes out twice.
  for (const PcbMsg& m : base.messages) EXPECT_NE(m.echo, 'E');
  EXPECT_EQ(vostrel({"/G:vostrel.cfg", "/E"}).exit_code, 0);
}

// crashmail's MSG_HIGHWATER keeps its mark in 1.msg, written by its first
// scan; one /LM run after that scan lets the marker count it.
TEST_F(CrashmailExport, HighWaterMarkFileIsCountedAfterOneMarkerRun) {
  crashmail::Node highwater(dir_ / "board-highwater", kBoard, kLink,
                            crashmail::board_areas(dir_.path()),
                            /*highwater=*/true);
  ASSERT_EQ(vostrel({"/G:vostrel.cfg", "/E"}).exit_code, 1);
  highwater.scan();
  ASSERT_TRUE(exists(board("fido/general/1.msg"))) << highwater.output();
  EXPECT_EQ(crashmail::read_msg(board("fido/general/1.msg")).subject, "HighWater mark");
  ASSERT_EQ(vostrel({"/LM"}).exit_code, 0);

  crashmail::crashwrite(dir_ / "packets", kLink,
                        {"Jonas Berg", "Tomasz Widera", "Re: Spring meeting", "GENERAL",
                         "North Shore Point", "Thanks, see you there.\n"},
                        dir_ / "crashwrite.out");
  highwater.toss_dir(dir_ / "packets");
  RunResult r = vostrel({"/G:vostrel.cfg", "/I"});
  EXPECT_EQ(r.exit_code, 1) << r.out;
  EXPECT_NE(r.out.find("Total Msgs Processed: 1"), std::string::npos) << r.out;
  sample::PcbBase base = crashmail::read_base(board("pcb/GENERAL"));
  ASSERT_EQ(base.messages.size(), 5u);
  EXPECT_EQ(base.messages.back().from, sample::fixed("JONAS BERG", 25, ' '));
}

// With MSG_HIGHWATER crashmail scans only the messages above the mark in
// 1.msg. In an area purged below its mark (1.msg holding 6, then 2.msg and
// 6.msg) a new message must be numbered above the mark to be sent at all.
TEST_F(CrashmailExport, MessageExportedIntoAPurgedHighWaterAreaReachesTheLink) {
  crashmail::Node highwater(dir_ / "board-highwater", kBoard, kLink,
                            crashmail::board_areas(dir_.path()),
                            /*highwater=*/true);
  ASSERT_EQ(vostrel({"/G:vostrel.cfg", "/E"}).exit_code, 1);
  for (const char* subject : {"Five", "Six"}) {
    crashmail::crashwrite(dir_ / "packets", kLink,
                          {"Jonas Berg", "All", subject, "GENERAL", "North Shore Point", "Hi.\n"},
                          dir_ / "crashwrite.out");
  }
  highwater.toss_dir(dir_ / "packets");
  highwater.scan();
  std::vector<long> numbers;
  for (const auto& [number, path] : crashmail::message_files(board("fido/general"))) {
    numbers.push_back(number);
  }
  ASSERT_EQ(numbers, (std::vector<long>{1, 2, 3, 4, 5, 6})) << highwater.output();
  for (const char* purged : {"3.msg", "4.msg", "5.msg"}) fs::remove(board("fido/general/") + purged);
  for (const std::string& p : crashmail::packets(highwater.outbound())) fs::remove(p);
  ASSERT_EQ(vostrel({"/LM"}).exit_code, 0);

  write_base(board("pcb/GENERAL"),
             base_of({pcb_msg(1, "05-06-24", "18:30", "ALL", "EWA MCKENNA", "After the purge", 'E',
                              "Still here.\n")}));
  ASSERT_EQ(vostrel({"/G:vostrel.cfg", "/E"}).exit_code, 1);
  EXPECT_EQ(exported(board("fido/general")).count(7), 1u) << "one above the mark";
  highwater.scan();

  const auto pkts = crashmail::packets(highwater.outbound());
  ASSERT_FALSE(pkts.empty()) << highwater.output();
  for (const std::string& p : pkts) {
    write_file(link_node_->inbound() + "/" + fs::path(p).filename().string(), read_file(p));
  }
  link_node_->toss();
  const auto arrived = crashmail::message_files(dir_ / "link/general");
  ASSERT_EQ(arrived.size(), 1u) << link_node_->output();
  EXPECT_EQ(crashmail::read_msg(arrived[0].second).subject, "After the purge");
}

}  // namespace
}  // namespace vostrel::testing
