// Helpers for the tests that run vostrel beside crashmail, a FidoNet tosser
// for Linux that keeps its echo areas as *.msg directories: a crashmail
// node in a directory of its own (configuration, inbound, outbound), the
// packets that crashwrite makes, and the two formats read back with the
// independent readers of sample/sample_formats.h.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "sample/sample_formats.h"
#include "tests/support/test_support.h"

namespace vostrel::testing::crashmail {

namespace fs = std::filesystem;
using sample::Bytes;

// The board's address (its configuration says so) and the address of the
// node it exchanges echo-mail with.
inline constexpr char kBoard[] = "2:250/300";
inline constexpr char kLink[] = "2:250/301";

inline bool installed() {
  return access("/usr/bin/crashmail", X_OK) == 0 && access("/usr/bin/crashwrite", X_OK) == 0;
}

// Skips the calling test, visibly, when crashmail is not installed.
#define SKIP_WITHOUT_CRASHMAIL()                                                  \
  do {                                                                            \
    if (!::vostrel::testing::crashmail::installed()) {                            \
      GTEST_SKIP() << "crashmail is not installed (apt-get install crashmail); " \
                      "the interoperation test is skipped";                      \
    }                                                                             \
  } while (0)

// Runs a program with its arguments, output to log; gives its exit code.
inline int run_program(const std::vector<std::string>& args, const std::string& log) {
  pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    std::FILE* out = std::freopen(log.c_str(), "a", stdout);
    if (out == nullptr) _exit(126);
    dup2(fileno(stdout), 2);
    if (std::freopen("/dev/null", "r", stdin) == nullptr) _exit(126);
    std::vector<char*> argv;
    std::vector<std::string> words(args);
    for (auto& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct Area {
  std::string tag;      // echo tag, e.g. "GENERAL"
  std::string path;     // the *.msg directory
  std::string link;     // the node the area is exported to
};

// One crashmail system: its directories under root, its configuration, its
// areas. Every run's output goes to root/crashmail.out, shown on failure.
class Node {
 public:
  Node(const std::string& root, const std::string& address, const std::string& link,
       const std::vector<Area>& areas, bool highwater = false, bool import_seenby = true)
      : root_(root), areas_(areas) {
    for (const char* sub : {"in", "out", "tmp", "bad", "netmail"}) {
      fs::create_directories(root_ + "/" + sub);
    }
    std::string prefs;
    prefs += "SYSOP \"Sysop\"\n";
    prefs += "LOGFILE \"" + root_ + "/crashmail.log\"\nLOGLEVEL 3\n";
    prefs += "STATSFILE \"" + root_ + "/crashmail.stats\"\n";
    prefs += "INBOUND \"" + root_ + "/in\"\nOUTBOUND \"" + root_ + "/out\"\n";
    prefs += "TEMPDIR \"" + root_ + "/tmp\"\nCREATEPKTDIR \"" + root_ + "/tmp\"\n";
    prefs += "PACKETDIR \"" + root_ + "/out\"\n";
    prefs += "DUPEFILE \"" + root_ + "/crashmail.dupes\" 200\nDUPEMODE IGNORE\n";
    if (import_seenby) prefs += "IMPORTSEENBY\n";
    if (highwater) prefs += "MSG_HIGHWATER\n";
    prefs += "AKA " + address + "\n";
    prefs += "NODE " + link + " \"\" \"\"\n";
    prefs += "NETMAIL \"NETMAIL\" " + address + " MSG \"" + root_ + "/netmail\"\n";
    prefs += "AREA \"BAD\" " + address + " MSG \"" + root_ + "/bad\"\n";
    for (const Area& a : areas_) {
      fs::create_directories(a.path);
      prefs += "AREA \"" + a.tag + "\" " + address + " MSG \"" + a.path + "\"\n";
      prefs += "EXPORT " + a.link + "\n";
    }
    write_file(prefs_path(), prefs);
  }

  std::string prefs_path() const { return root_ + "/crashmail.prefs"; }
  std::string inbound() const { return root_ + "/in"; }
  std::string outbound() const { return root_ + "/out"; }
  std::string bad() const { return root_ + "/bad"; }

  // crashmail TOSSDIR dir NOSECURITY: as a sysop tosses what crashwrite made.
  void toss_dir(const std::string& dir) const {
    EXPECT_EQ(crashmail({"TOSSDIR", dir, "NOSECURITY"}), 0) << output();
  }
  // crashmail TOSS: the packets in the inbound.
  void toss() const { EXPECT_EQ(crashmail({"TOSS"}), 0) << output(); }
  // crashmail SCAN: every area's new local messages into packets for its link.
  void scan() const { EXPECT_EQ(crashmail({"SCAN"}), 0) << output(); }

  std::string output() const {
    return exists(root_ + "/crashmail.out") ? read_file(root_ + "/crashmail.out") : "";
  }

 private:
  int crashmail(std::vector<std::string> words) const {
    words.insert(words.begin(), {"/usr/bin/crashmail", "SETTINGS", prefs_path()});
    return run_program(words, root_ + "/crashmail.out");
  }

  std::string root_;
  std::vector<Area> areas_;
};

// One echo-mail message made with crashwrite into dir.
struct Written {
  std::string from, to, subject, area, origin;
  std::string text;  // lines ending in '\n'
};

inline void crashwrite(const std::string& dir, const std::string& from_address,
                       const Written& m, const std::string& log) {
  const std::string text_file = dir + "/../crashwrite.txt";
  write_file(text_file, m.text);
  int code = run_program({"/usr/bin/crashwrite", "DIR", dir, "FROMNAME", m.from, "FROMADDR",
                          from_address, "TONAME", m.to, "SUBJECT", m.subject, "AREA", m.area,
                          "ORIGIN", m.origin, "TEXT", text_file},
                         log);
  EXPECT_EQ(code, 0) << (exists(log) ? read_file(log) : "");
}

// The *.msg files of a directory in numeric order, with their numbers.
inline std::vector<std::pair<long, std::string>> message_files(const std::string& dir) {
  std::vector<std::pair<long, std::string>> out;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(dir, ec)) {
    std::string name = entry.path().filename().string();
    std::string upper = name;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (upper.size() > 4 && upper.compare(upper.size() - 4, 4, ".MSG") == 0) {
      out.emplace_back(std::atol(name.c_str()), entry.path().string());
    }
  }
  std::sort(out.begin(), out.end());
  return out;
}

inline sample::FidoMsg read_msg(const std::string& path) {
  return sample::parse_fido_msg(read_file(path));
}

// The packets a node wrote into its outbound.
inline std::vector<std::string> packets(const std::string& dir) {
  std::vector<std::string> out;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(dir, ec)) {
    if (entry.path().extension() == ".pkt") out.push_back(entry.path().string());
  }
  std::sort(out.begin(), out.end());
  return out;
}

// The echoes GENERAL and PROG of the board's crashmail node: the board's
// areas fido/general and fido/prog under root/board, exported to the link.
inline std::vector<Area> board_areas(const std::string& root) {
  return {{"GENERAL", root + "/board/fido/general", kLink},
          {"PROG", root + "/board/fido/prog", kLink}};
}

// The board's crashmail node under root/board-crashmail, with those echoes.
inline std::unique_ptr<Node> board_node(const std::string& root) {
  return std::make_unique<Node>(root + "/board-crashmail", kBoard, kLink, board_areas(root));
}

// The link's crashmail node under root/link: the same echoes in
// root/link/general and root/link/prog, exported to the board.
inline std::unique_ptr<Node> link_node(const std::string& root) {
  return std::make_unique<Node>(
      root + "/link", kLink, kBoard,
      std::vector<Area>{{"GENERAL", root + "/link/general", kBoard},
                        {"PROG", root + "/link/prog", kBoard}});
}

// The board of the interoperation tests under root/board: vostrel's
// configuration with the areas General (fido/general/, pcb/GENERAL) and
// Programming (fido/prog/, pcb/PROG), and an empty root/packets for
// crashwrite.
inline void make_board(const std::string& root) {
  make_dir(root + "/board");
  make_dir(root + "/board/pcb");
  make_dir(root + "/packets");
  write_file(root + "/board/vostrel.cfg",
             std::string(kBoard) + "\r\nvostrel.log\r\n"
             "General\r\nfido/general/\r\npcb/GENERAL\r\n"
             "Programming\r\nfido/prog/\r\npcb/PROG\r\n");
}

// A PCBoard message base and its index (64 entries) at path.
inline void write_base(const std::string& path, const sample::PcbBase& base) {
  write_file(path, sample::pcb_base_bytes(base));
  write_file(path + ".NDX", sample::pcb_index_bytes(base, 64));
}

// An empty PCBoard message base and its index at path.
inline void write_empty_base(const std::string& path) { write_base(path, sample::PcbBase()); }

inline sample::PcbBase read_base(const std::string& path) {
  return sample::parse_pcb_base(read_file(path), read_file(path + ".NDX"));
}

// The lines of a body (CR line ends; LF dropped), the last line included
// when it has no line end.
inline std::vector<std::string> fido_lines(const Bytes& body) {
  std::vector<std::string> lines;
  std::string line;
  for (char c : body) {
    if (c == '\r') {
      lines.push_back(line);
      line.clear();
    } else if (c != '\n') {
      line += c;
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

// The stored text of a PCBoard message as lines (byte 227 ends each line;
// the parsed text has it as "\n"); only blanks may follow the last one.
inline std::vector<std::string> stored_lines(const sample::PcbMsg& m) {
  std::vector<std::string> lines;
  std::string line;
  for (char c : m.text) {
    if (c == '\n') {
      lines.push_back(line);
      line.clear();
    } else {
      line += c;
    }
  }
  EXPECT_EQ(sample::trim_blanks(line), "") << "text after the last line end";
  return lines;
}

// The value of the kludge line "^A<name>: value" of a body, "" when none.
inline std::string kludge(const Bytes& body, const std::string& name) {
  for (const std::string& line : fido_lines(body)) {
    std::string lead = "\x01" + name + ": ";
    if (line.compare(0, lead.size(), lead) == 0) return line.substr(lead.size());
  }
  return "";
}

// "DD Mon YY  HH:MM:SS" as the PCBoard date MM-DD-YY and time HH:MM.
inline std::pair<std::string, std::string> pcb_date_time(const std::string& fido_date) {
  static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::string month = "??";
  for (int i = 0; i < 12; ++i) {
    if (fido_date.compare(3, 3, months[i]) == 0) {
      month = std::string(i < 9 ? "0" : "") + std::to_string(i + 1);
    }
  }
  return {month + "-" + fido_date.substr(0, 2) + "-" + fido_date.substr(7, 2),
          fido_date.substr(11, 5)};
}

}  // namespace vostrel::testing::crashmail
