// The bundled sample board: the generator writes the same bytes every time,
// the files hold what the README says they hold, and an import and an
// export on a copy move exactly the messages that ./run-sample shows.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "sample/sample_formats.h"
#include "tests/support/test_support.h"

namespace vostrel::testing {
namespace {

namespace fs = std::filesystem;

// Every file under dir (the generator's marker left out), with its bytes.
std::map<std::string, std::string> tree(const std::string& dir) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    if (!entry.is_regular_file()) continue;
    std::string name = fs::relative(entry.path(), dir).string();
    if (name != ".vostrel-sample") files[name] = read_file(entry.path().string());
  }
  return files;
}

int make_sample(const std::string& dir) {
  std::string command = std::string(VOSTREL_MAKE_SAMPLE) + " '" + dir + "' 2>/dev/null";
  int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A scratch copy of the bundled sample, as ./run-sample makes it.
class SampleCopy {
 public:
  SampleCopy() {
    fs::copy(VOSTREL_SAMPLE_DIR, dir_ / "board", fs::copy_options::recursive);
  }
  std::string operator/(const std::string& name) const { return dir_ / ("board/" + name); }
  RunResult vostrel(const std::vector<std::string>& args) const {
    return run_vostrel(args, dir_ / "board");
  }
  sample::PcbBase base(const std::string& name) const {
    return sample::parse_pcb_base(read_file(*this / name), read_file(*this / (name + ".ndx")));
  }
  sample::FidoMsg msg(const std::string& name) const {
    return sample::parse_fido_msg(read_file(*this / name));
  }

 private:
  TempDir dir_;
};

// What show_sample lists for a board directory (standard output).
std::string listing(const std::string& dir) {
  std::string out;
  std::FILE* pipe = popen(("'" VOSTREL_SHOW_SAMPLE "' '" + dir + "'").c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  EXPECT_EQ(pclose(pipe), 0);
  return out;
}

// The listing finds the files of a configuration that names them by absolute
// paths as it finds them by relative ones.
TEST(Sample, ListingFollowsAbsolutePaths) {
  SampleCopy copy;
  const std::string relative = listing(copy / "");
  EXPECT_NE(relative.find("3 index entries"), std::string::npos) << relative;
  const std::string root = copy / "";
  std::string cfg, line;
  std::istringstream lines(read_file(copy / "vostrel.cfg"));
  for (int n = 1; std::getline(lines, line); ++n) {
    // The log file and each area's directory and base, not the titles.
    cfg += (n == 2 || (n > 2 && n % 3 != 0) ? root : "") + line + "\n";
  }
  write_file(copy / "vostrel.cfg", cfg);
  std::string absolute = listing(copy / "");
  for (size_t at; (at = absolute.find(root)) != std::string::npos;) absolute.erase(at, root.size());
  EXPECT_EQ(absolute, relative);
}

TEST(Sample, GeneratorWritesTheBundledBytesAgain) {
  TempDir dir;
  ASSERT_EQ(make_sample(dir / "again"), 0);
  EXPECT_EQ(tree(dir / "again"), tree(VOSTREL_SAMPLE_DIR));
  // Run again over its own output: replaced, same bytes.
  ASSERT_EQ(make_sample(dir / "again"), 0);
  EXPECT_EQ(tree(dir / "again"), tree(VOSTREL_SAMPLE_DIR));
}

TEST(Sample, GeneratorNeverTouchesADirectoryItDidNotWrite) {
  TempDir dir;
  write_file(dir / "keep.txt", "mine");
  EXPECT_EQ(make_sample(dir.path()), 1);
  EXPECT_EQ(tree(dir.path()), (std::map<std::string, std::string>{{"keep.txt", "mine"}}));
}

TEST(Sample, FilesHoldTheDescribedBoard) {
  const std::map<std::string, std::string> files = tree(VOSTREL_SAMPLE_DIR);
  std::map<std::string, size_t> sizes;
  for (const auto& [name, bytes] : files) sizes[name] = bytes.size();
  const std::map<std::string, size_t> want_sizes = {
      {"vostrel.cfg", 406},
      {"fido/general/2.msg", 510},  {"fido/general/3.msg", 664},
      {"fido/general/4.msg", 443},  {"fido/general/5.msg", 553},
      {"fido/general/LASTMSG.PCB", 2}, {"fido/general/ORIGIN", 32},
      {"fido/prog/2.msg", 528},     {"fido/prog/3.msg", 542},
      {"fido/prog/LASTMSG.PCB", 2},
      {"pcb/general", 1280},        {"pcb/general.ndx", 4096},
      {"pcb/sysop", 1152},          {"pcb/sysop.ndx", 4096},
      {"pcb/prog", 128},            {"pcb/prog.ndx", 4096},
  };
  EXPECT_EQ(sizes, want_sizes);
  EXPECT_TRUE(fs::is_directory(std::string(VOSTREL_SAMPLE_DIR) + "/fido/sysop"));

  // The configuration: CR LF line ends, comments after the values.
  const std::string& cfg = files.at("vostrel.cfg");
  EXPECT_EQ(cfg.substr(0, 69),
            "2:250/300          ; FidoNet address of this board (origin lines)\r\nvo");
  EXPECT_NE(cfg.find("\r\nfido/general/      ; area 1"), std::string::npos);
  EXPECT_EQ(cfg.substr(cfg.size() - 12), "\r\npcb/prog\r\n");

  // fido/general/3.msg as a tosser leaves it: the fields NUL-filled, the
  // addresses, Sent, then kludges first and SEEN-BY and PATH last.
  const std::string& m3 = files.at("fido/general/3.msg");
  EXPECT_EQ(m3.substr(0, 11), std::string("Jonas Berg\0", 11));
  EXPECT_EQ(m3.substr(36, 16), std::string("Marta Kowalczyk\0", 16));
  EXPECT_EQ(m3.substr(72, 19), std::string("Re: Spring meeting\0", 19));
  EXPECT_EQ(m3.substr(144, 20), std::string("03 Mar 24  09:12:40\0", 20));
  EXPECT_EQ(hex(m3.substr(164, 26)),
            "00 00 2c 01 07 00 00 00 c9 00 fa 00 00 00 00 00 00 00 00 00 00 00 08 00 00 00");
  EXPECT_EQ(m3.substr(190, 7), "\x01MSGID:");
  EXPECT_NE(m3.find("G\x94teborg"), std::string::npos);
  EXPECT_EQ(m3.substr(m3.size() - 15), "\r\x01PATH: 201/7\r" + std::string(1, '\0'));
  // 5.msg has CR LF line ends and two SEEN-BY lines.
  const std::string& m5 = files.at("fido/general/5.msg");
  EXPECT_NE(m5.find("\r\nSEEN-BY: 480/25"), std::string::npos);

  EXPECT_EQ(files.at("fido/general/LASTMSG.PCB"), std::string("\x01\x00", 2));
  EXPECT_EQ(files.at("fido/prog/LASTMSG.PCB"), std::string("\x00\x00", 2));

  // pcb/general: block 1 holds high 3, low 1, active 3; the index points
  // at blocks 2, 5 and 7; message 2 is flagged "E".
  const std::string& general = files.at("pcb/general");
  EXPECT_EQ(hex(general.substr(0, 12)), "00 00 40 82 00 00 00 81 00 00 40 82");
  EXPECT_EQ(hex(files.at("pcb/general.ndx").substr(0, 16)),
            "00 00 00 82 00 00 20 83 00 00 60 83 00 00 00 00");
  const std::string h2 = general.substr(4 * 128, 128);
  EXPECT_EQ(hex(h2.substr(0, 10)), "20 00 00 00 82 00 00 00 00 02");
  EXPECT_EQ(h2.substr(10, 13), "03-04-2410:15");
  EXPECT_EQ(h2.substr(23, 25), "JONAS BERG               ");
  EXPECT_EQ(h2.substr(58, 25), "TOMASZ WIDERA            ");
  EXPECT_EQ(h2.substr(83, 25), "Re: Spring meeting       ");
  EXPECT_EQ(hex(h2.substr(120, 2)), "e1 45");
  EXPECT_EQ(general.substr(5 * 128, 9), "Jonas,\xE3\xE3I");

  // pcb/sysop: four messages, the third killed (226) and still flagged.
  sample::PcbBase sysop =
      sample::parse_pcb_base(files.at("pcb/sysop"), files.at("pcb/sysop.ndx"));
  ASSERT_EQ(sysop.messages.size(), 4u);
  std::string echo, active;
  for (const auto& m : sysop.messages) {
    echo += m.echo;
    active += std::to_string(m.active) + " ";
  }
  EXPECT_EQ(echo, "E EE");
  EXPECT_EQ(active, "225 225 226 225 ");
  EXPECT_EQ(files.at("pcb/prog").substr(0, 12), std::string("\0\0\0\0\0\0\0\x81\0\0\0\0", 12));
}

TEST(Sample, ImportThenExportMoveTheShownMessages) {
  SampleCopy board;
  RunResult in = board.vostrel({"/G:vostrel.cfg", "/I"});
  EXPECT_EQ(in.exit_code, 1) << in.out;
  EXPECT_NE(in.out.find("Total Msgs Processed: 5"), std::string::npos) << in.out;

  // 3.msg to 5.msg of general (2.msg was in already), both of prog.
  sample::PcbBase general = board.base("pcb/general");
  ASSERT_EQ(general.messages.size(), 6u);
  EXPECT_EQ(general.high, 6);
  EXPECT_EQ(sample::trim_blanks(general.messages[3].from), "JONAS BERG");
  EXPECT_EQ(sample::trim_blanks(general.messages[3].subject), "RE: SPRING MEETING");
  EXPECT_EQ(sample::trim_blanks(general.messages[5].from), "REGION COORDINATOR");
  EXPECT_EQ(general.messages[5].date + general.messages[5].time, "03-04-2407:00");
  sample::PcbBase prog = board.base("pcb/prog");
  ASSERT_EQ(prog.messages.size(), 2u);
  EXPECT_EQ(sample::trim_blanks(prog.messages[0].from), "BJ\x94RN STR\x94M");
  EXPECT_EQ(read_file(board / "fido/general/LASTMSG.PCB").substr(0, 2), sample::le16(4));
  EXPECT_EQ(read_file(board / "fido/prog/LASTMSG.PCB").substr(0, 2), sample::le16(2));
  EXPECT_FALSE(exists(board / "fido/sysop/LASTMSG.PCB"));

  RunResult out = board.vostrel({"/G:vostrel.cfg", "/E"});
  EXPECT_EQ(out.exit_code, 1) << out.out;
  struct Want {
    const char* file;
    const char* from;
    const char* to;
    const char* subject;
  };
  const Want wants[] = {
      {"fido/general/6.msg", "Tomasz Widera", "Jonas Berg", "Re: Spring meeting"},
      {"fido/general/7.msg", "Ewa McKenna", "All", "Lamps for the club room"},
      {"fido/sysop/2.msg", "Anna Nowak", "Sysop", "New here"},
      {"fido/sysop/3.msg", "Sysop", "All", "Board rules"},
  };
  for (const Want& w : wants) {
    SCOPED_TRACE(w.file);
    sample::FidoMsg m = board.msg(w.file);
    EXPECT_EQ(m.from, w.from);
    EXPECT_EQ(m.to, w.to);
    EXPECT_EQ(m.subject, w.subject);
    EXPECT_EQ(m.attribute, sample::kAttrLocal);
  }
  EXPECT_NE(board.msg("fido/general/6.msg").body.find(
                "\r * Origin: Vostrel Sample Board, Lodz (2:250/300)\r"),
            std::string::npos);
  EXPECT_FALSE(exists(board / "fido/sysop/4.msg")) << "the killed message stays home";
  EXPECT_EQ(read_file(board / "vostrel.log"), "Sysop corner\r\n");
  EXPECT_EQ(read_file(board / "fido/general/LASTMSG.PCB").substr(0, 2), sample::le16(6));
  EXPECT_EQ(read_file(board / "fido/sysop/LASTMSG.PCB").substr(0, 2), sample::le16(2));
  for (const char* name : {"pcb/general", "pcb/sysop"}) {
    for (const auto& m : board.base(name).messages) EXPECT_EQ(m.echo, ' ') << name;
  }

  // Nothing is left to move either way.
  RunResult again = board.vostrel({"/G:vostrel.cfg", "/E"});
  EXPECT_EQ(again.exit_code, 0);
  EXPECT_NE(again.out.find("No messages to EXPORT"), std::string::npos) << again.out;
  EXPECT_EQ(board.vostrel({"/G:vostrel.cfg", "/I"}).exit_code, 0);
}

}  // namespace
}  // namespace vostrel::testing
