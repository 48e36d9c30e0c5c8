// The README's nightly script, taken from README.md as written (the same
// bytes as the packaged example) and run by /bin/sh, night after night, on a
// board beside crashmail with a linked crashmail node: what the link posted
// is tossed and imported, what the board's users flagged is exported and
// scanned out to the link, every failure is reported through logger and the
// script's exit code, and a grown index is logged as a notice only.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/crashmail_support.h"
#include "tests/support/test_support.h"

namespace vostrel::testing {
namespace {

namespace fs = std::filesystem;
using sample::pcb_msg;

using crashmail::kLink;
using crashmail::write_base;

// The sh block of README.md that holds the nightly script, "" when none.
std::string readme_script() {
  const std::string readme = read_file(VOSTREL_SOURCE_DIR "/README.md");
  const std::string open = "```sh\n#!/bin/sh\n# Nightly mail run";
  const size_t start = readme.find(open);
  if (start == std::string::npos) return "";
  const size_t body = start + 6;
  const size_t end = readme.find("\n```\n", body);
  return end == std::string::npos ? "" : readme.substr(body, end + 1 - body);
}

struct Night {
  int exit_code = -1;
  std::string out, err;
  std::string logged;  // what the script handed to logger, one line a call
};

class ReadmeNightly : public ::testing::Test {
 protected:
  void SetUp() override {
    SKIP_WITHOUT_CRASHMAIL();
    script_ = readme_script();
    ASSERT_NE(script_, "") << "README.md holds no nightly script";
    EXPECT_EQ(script_, read_file(VOSTREL_SOURCE_DIR "/docs/examples/nightly"))
        << "README.md and docs/examples/nightly differ";
    write_file(dir_ / "nightly", script_);

    crashmail::make_board(dir_.path());
    board_node_ = crashmail::board_node(dir_.path());
    link_node_ = crashmail::link_node(dir_.path());
    sample::PcbBase general;
    general.messages = {pcb_msg(1, "03-04-24", "10:15", "ALL", "TOMASZ WIDERA",
                                "Club room lamps", 'E', "Who has a spare lamp?\n")};
    general.high = general.active = 1;
    write_base(board("pcb/GENERAL"), general);
    crashmail::write_empty_base(board("pcb/PROG"));
    // As the README says: the markers first, before the first import.
    ASSERT_EQ(run_vostrel({"/LM"}, board("")).exit_code, 0);

    // The logger of the test: it keeps its arguments (the system log is not
    // there to read back).
    make_dir(dir_ / "bin");
    write_file(dir_ / "bin/logger", "#!/bin/sh\nprintf '%s\\n' \"$*\" >>\"$LOGGED\"\n");
    fs::permissions(dir_ / "bin/logger", fs::perms::owner_all);
  }

  std::string board(const std::string& name) const { return dir_ / ("board/" + name); }

  // The link posts a message to GENERAL; the mailer delivers its packet to
  // the board's inbound.
  void link_posts(const std::string& subject) {
    const std::string packets = dir_ / "packets";
    fs::remove_all(packets);
    make_dir(packets);
    crashmail::crashwrite(packets, kLink,
                          {"Marta Kowalczyk", "All", subject, "GENERAL", "Harbour Light",
                           "Hello from the harbour.\n"},
                          dir_ / "crashwrite.out");
    for (const std::string& p : crashmail::packets(packets)) {
      fs::copy_file(p, board_node_->inbound() + "/" + fs::path(p).filename().string());
    }
  }

  // One night: the script run by /bin/sh as cron runs it, vostrel and the
  // test's logger on the path.
  Night night(const std::string& prefs) {
    const std::string program_dir = fs::path(VOSTREL_BINARY).parent_path().string();
    const std::string logged = dir_ / "logged";
    write_file(logged, "");
    const std::string command =
        "cd / && env -i PATH='" + (dir_ / "bin") + ":" + program_dir + ":/usr/bin:/bin' BBS='" +
        board("") + "' CRASHMAIL_PREFS='" + prefs + "' LOGGED='" + logged + "' /bin/sh '" +
        (dir_ / "nightly") + "' >'" + (dir_ / "out") + "' 2>'" + (dir_ / "err") + "'";
    const int status = std::system(command.c_str());
    Night n;
    n.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    n.out = read_file(dir_ / "out");
    n.err = read_file(dir_ / "err");
    n.logged = read_file(logged);
    return n;
  }

  // The board's new packets carried to the link and tossed there; the
  // subjects of the link's GENERAL and PROG areas then.
  std::vector<std::string> link_receives() {
    for (const std::string& p : crashmail::packets(board_node_->outbound())) {
      fs::rename(p, link_node_->inbound() + "/" + fs::path(p).filename().string());
    }
    link_node_->toss();
    std::vector<std::string> subjects;
    for (const char* area : {"link/general", "link/prog"}) {
      for (const auto& [number, path] : crashmail::message_files(dir_ / area)) {
        subjects.push_back(std::string(area) + ": " + crashmail::read_msg(path).subject);
      }
    }
    return subjects;
  }

  std::vector<std::string> subjects(const std::string& base) const {
    std::vector<std::string> out;
    for (const auto& m : crashmail::read_base(board(base)).messages) {
      out.push_back(sample::trim_blanks(m.subject));
    }
    return out;
  }

  TempDir dir_;
  std::string script_;
  std::unique_ptr<crashmail::Node> board_node_, link_node_;
};

TEST_F(ReadmeNightly, TwoNightsBesideCrashmail) {
  // Night 1: all goes well.
  link_posts("Spring meeting");
  Night n = night(board_node_->prefs_path());
  EXPECT_EQ(n.exit_code, 0) << n.err << board_node_->output();
  EXPECT_EQ(n.out, "");
  EXPECT_EQ(n.err, "");
  EXPECT_EQ(n.logged, "");
  EXPECT_EQ(subjects("pcb/GENERAL"),
            (std::vector<std::string>{"Club room lamps", "SPRING MEETING"}));
  EXPECT_EQ(link_receives(), (std::vector<std::string>{"link/general: Club room lamps"}));
  EXPECT_NE(read_file(board("import.screen")).find("Exit Errorlevel 1"), std::string::npos);
  EXPECT_NE(read_file(board("export.screen")).find("Exit Errorlevel 1"), std::string::npos);

  // Night 2: a message flagged in PROG is exported, then the export fails
  // on its log file, a FIFO that no logger reads. The failure is reported,
  // and the scan still sends the message.
  link_posts("Ferry times");
  sample::PcbBase prog;
  prog.messages = {pcb_msg(1, "11-30-24", "08:02", "ALL", "KASIA LIS", "Sorting", 'E',
                           "Pad the numbers with zeros.\n")};
  prog.high = prog.active = 1;
  write_base(board("pcb/PROG"), prog);
  fs::remove(board("vostrel.log"));
  ASSERT_EQ(mkfifo(board("vostrel.log").c_str(), 0600), 0);
  n = night(board_node_->prefs_path());
  const std::string failure =
      "vostrel export failed: vostrel: File Error 5 (access denied): vostrel.log";
  EXPECT_EQ(n.exit_code, 1);
  EXPECT_EQ(n.err, failure + "\n");
  EXPECT_EQ(n.logged, "-t vostrel -p mail.err -- " + failure + "\n");
  // Only what came from the link was imported (subjects in capitals, as the
  // import stores them), not the board's own exports.
  EXPECT_EQ(subjects("pcb/GENERAL"),
            (std::vector<std::string>{"Club room lamps", "SPRING MEETING", "FERRY TIMES"}));
  EXPECT_EQ(link_receives(), (std::vector<std::string>{"link/general: Club room lamps",
                                                       "link/prog: Sorting"}));

  // A night without crashmail's configuration: both crashmail steps are
  // reported; vostrel has nothing to do.
  n = night(dir_ / "nosuch.prefs");
  EXPECT_EQ(n.exit_code, 1);
  EXPECT_EQ(n.logged,
            "-t vostrel -p mail.err -- crashmail TOSS failed with exit code 10\n"
            "-t vostrel -p mail.err -- crashmail SCAN failed with exit code 10\n");
  EXPECT_EQ(n.err,
            "crashmail TOSS failed with exit code 10\ncrashmail SCAN failed with exit code 10\n");

  // Night 4: the link's message makes GENERAL's index too short (it holds
  // one entry), so the import grows it and ends with 3: a notice in the log,
  // no failure of the job.
  link_posts("Index grown");
  const std::string index = board("pcb/GENERAL.NDX");
  ASSERT_EQ(truncate(index.c_str(), 4), 0);
  n = night(board_node_->prefs_path());
  EXPECT_EQ(n.exit_code, 0) << n.err;
  EXPECT_EQ(n.err, "");
  EXPECT_EQ(n.logged,
            "-t vostrel -p mail.notice -- vostrel import: every message stored; "
            "INCREASE INDEX BLOCK SIZE FOR PCB/GENERAL.NDX\n");
  EXPECT_EQ(subjects("pcb/GENERAL"), (std::vector<std::string>{"Club room lamps", "SPRING MEETING",
                                                               "FERRY TIMES", "INDEX GROWN"}));
  EXPECT_EQ(fs::file_size(index), 4096u);
}

}  // namespace
}  // namespace vostrel::testing
