// Configurations as a sysop writes them with a Linux text editor, run through
// the built program in /I, /E and /LM. Each either works as meant or ends the
// run with exit code 2, the screen naming the file or directory, and nothing
// written for the area.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "host/dos_error.h"
#include "host/files.h"
#include "host/screen.h"
#include "host/testing/faulty_files.h"
#include "tests/robust_fixture.h"
#include "tests/support/stored_files.h"
#include "tests/support/test_support.h"

namespace vostrel::testing {
namespace {

namespace fs = std::filesystem;
using robust::msg_files;
using robust::tree;

// "@" in a configured text stands for the board's root directory.
std::string at_root(const std::string& text, const std::string& root) {
  std::string out;
  for (char c : text) out += c == '@' ? root : std::string(1, c);
  return out;
}

// The lines as the sysop typed them, each followed by end.
std::string typed(const std::vector<std::string>& lines, const std::string& end,
                  const std::string& root) {
  std::string out;
  for (const std::string& line : lines) out += at_root(line, root) + end;
  return out;
}

const std::vector<std::string> kLines = {"1:2/3", "@/vostrel.log", "Sysop", "@/fido/sysop/",
                                         "@/pcb/sysop"};

std::vector<std::string> with_line(size_t n, const std::string& text) {
  std::vector<std::string> lines = kLines;
  lines[n - 1] = text;
  return lines;
}

// What one mode does with the configuration: works (nullptr label), or is
// refused with the label on row 11 and the DOS error on row 13.
struct Outcome {
  const char* label = nullptr;
  int dos = 0;
};
constexpr Outcome kWorks{};

struct Row {
  const char* name;
  std::function<std::string(const std::string& root)> config;
  std::string fido;  // the area's directory on disk, under the root
  Outcome import, export_, marker;
};

// A directory name under fido/ that makes the configured line "@/fido/<name>/"
// exactly length characters long.
std::string fido_of_length(const std::string& root, size_t length) {
  const size_t fixed = root.size() + std::string("/fido//").size();
  EXPECT_GT(length, fixed) << "the temporary directory's path is too long for this row";
  return "fido/" + std::string(length > fixed ? length - fixed : 1, 'l');
}

using Config = std::function<std::string(const std::string& root)>;

// A row that works in every mode.
Row works(const char* name, Config config) {
  return {name, std::move(config), "fido/sysop", kWorks, kWorks, kWorks};
}

// The lines with area 2 added: title, directory, base.
std::vector<std::string> with_area(const std::string& dir, const std::string& base) {
  std::vector<std::string> lines = kLines;
  lines.insert(lines.end(), {"Other", dir, base});
  return lines;
}

Config config_of(std::vector<std::string> lines) {
  return [lines](const std::string& r) { return typed(lines, "\n", r); };
}

// Refused in every mode.
Row refused(const char* name, Config config, Outcome o) {
  return {name, std::move(config), "fido/sysop", o, o, o};
}

// Refused by the export only, which writes the log.
Row refused_by_export(const char* name, Config config, Outcome o) {
  return {name, std::move(config), "fido/sysop", kWorks, o, kWorks};
}

std::vector<Row> rows() {
  const Outcome misspelt{"vostrel.cfg line 4 names no directory: @/fido/sysp/", 3};
  const Outcome no_address{"vostrel.cfg line 1 is not a FidoNet address (zone:net/node)", 13};
  const Outcome too_long{"vostrel.cfg line 4 is longer than 1023 characters", 13};
  std::vector<Row> t = {
      works("CR LF line ends, as before",
            [](const std::string& r) { return typed(kLines, "\r\n", r); }),
      works("LF line ends", [](const std::string& r) { return typed(kLines, "\n", r); }),
      works("CR line ends", [](const std::string& r) { return typed(kLines, "\r", r); }),
      works("directory without its trailing /",
            [](const std::string& r) { return typed(with_line(4, "@/fido/sysop"), "\n", r); }),
      works("tab before the comment",
            [](const std::string& r) {
              return typed(with_line(4, "@/fido/sysop/\t; general"), "\n", r);
            }),
      works("last line without a line end",
            [](const std::string& r) {
              std::string cfg = typed(kLines, "\r\n", r);
              return cfg.substr(0, cfg.size() - 2);
            }),
      // Typed after the rest: "@" in a configured text stands for the root.
      works("address with a point and a domain",
            [](const std::string& r) {
              const std::string cfg = typed(kLines, "\n", r);
              return "2:250/300.1@fidonet" + cfg.substr(cfg.find('\n'));
            }),
      works("two areas", config_of(with_area("@/fido/other/", "@/pcb/other"))),
      refused("misspelt FidoNet directory", config_of(with_line(4, "@/fido/sysp/")), misspelt),
      refused("FidoNet directory that is a file", config_of(with_line(4, "@/fido/sysop/1.MSG")),
              {"vostrel.cfg line 4 names no directory: @/fido/sysop/1.MSG/", 3}),
      {"a comment line of its own at the top",
       [](const std::string& r) {
         std::vector<std::string> lines = kLines;
         lines.insert(lines.begin(), "; the board's areas");
         return typed(lines, "\n", r);
       },
       "fido/sysop", no_address, no_address, no_address},
      refused("a title left out: the base line read as a directory",
              config_of({"1:2/3", "@/vostrel.log", "@/fido/sysop/", "@/pcb/sysop", "Other",
                         "@/fido/other/", "@/pcb/other"}),
              {"vostrel.cfg line 4 names no directory: @/pcb/sysop/", 3}),
      refused("a board name on the address line", config_of(with_line(1, "Trial Three BBS")),
              {"vostrel.cfg line 1 is not a FidoNet address (zone:net/node): Trial Three BBS", 13}),
      refused("an empty address line", config_of(with_line(1, "")), no_address),
      refused("an address without its zone", config_of(with_line(1, "250/300")),
              {"vostrel.cfg line 1 is not a FidoNet address (zone:net/node): 250/300", 13}),
      refused("an address out of range", config_of(with_line(1, "2:250/40000")),
              {"vostrel.cfg line 1 is not a FidoNet address (zone:net/node): 2:250/40000", 13}),
      refused("the base line names the index", config_of(with_line(5, "@/pcb/sysop.NDX")),
              {"vostrel.cfg line 5 names an index, not a message base: @/pcb/sysop.NDX", 13}),
      refused("the base line names an index in lower case", config_of(with_line(5, "@/pcb/sysop.idx")),
              {"vostrel.cfg line 5 names an index, not a message base: @/pcb/sysop.idx", 13}),
      refused("the base line names a file that is no base", config_of(with_line(5, "@/vostrel.cfg")),
              {"vostrel.cfg line 5 names no message base (no base header, no .NDX): @/vostrel.cfg",
               13}),
      refused("one FidoNet directory in two areas",
              config_of(with_area("@/FIDO/Sysop", "@/pcb/other")),
              {"vostrel.cfg line 7 names the FidoNet directory of line 4 again: @/FIDO/Sysop/", 13}),
      refused("one base in two areas", config_of(with_area("@/fido/other/", "@/pcb/../pcb/SYSOP")),
              {"vostrel.cfg line 8 names the message base of line 5 again: @/pcb/../pcb/SYSOP", 13}),
      refused_by_export("the log in a missing directory", config_of(with_line(2, "@/nosuch/vostrel.log")),
                        {"vostrel.cfg line 2 names a log file in no directory: @/nosuch/vostrel.log", 3}),
      refused_by_export("the log is a directory", config_of(with_line(2, "@/pcb")),
                        {"vostrel.cfg line 2 names a log file vostrel may not write: @/pcb", 5}),
      refused_by_export("no log file", config_of(with_line(2, "; none")),
                        {"vostrel.cfg line 2 names no log file", 2}),
      {"misspelt message base", config_of(with_line(5, "@/pcb/sysp")), "fido/sysop",
       {"@/pcb/sysp", 2}, {"@/pcb/sysp.NDX", 2}, kWorks},
      refused("line over 1,023 bytes",
              config_of(with_line(4, "@/fido/sysop/ ;" + std::string(1100, 'x'))), too_long),
  };
  return t;
}

// A board under root: the area's directory with 1.MSG to 3.MSG and a marker
// of 1 (two messages wait for the import; for an export, 3: nothing waits,
// as the export leaves an area alone while files wait for import), and a
// message base of three messages flagged for export with a roomy index.
void make_board(const std::string& root, const std::string& fido, const std::string& mode = "/I") {
  fs::create_directories(root + "/" + fido);
  fs::create_directories(root + "/fido/other");
  fs::create_directories(root + "/pcb");
  for (int n = 1; n <= 3; ++n) {
    write_file(
        root + "/" + fido + "/" + std::to_string(n) + ".MSG",
        fido_message("Ann", "All", "Note " + std::to_string(n), "01 Jan 91  12:00:00", "Line\r"));
  }
  write_file(root + "/" + fido + "/LASTMSG.PCB", from_hex(mode == "/E" ? "03 00" : "01 00"));
  PcbMessage m;
  m.text = "Hello\xE3";
  PcbBase base = build_base({m, m, m});
  base.index += index_entries(std::vector<double>(1021, 0));
  write_base(root + "/pcb/sysop", base);
  write_base(root + "/pcb/other", build_base({}));
}

std::string row_of(const std::vector<std::string>& rows, size_t n) {
  return n < rows.size() ? rows[n] : "";
}

// The files a run that works may have written: the areas' and the log.
void expect_only_area_files(const std::string& root, const std::string& fido) {
  for (const auto& [path, bytes] : tree(root)) {
    const bool ours = path.rfind(fido + "/", 0) == 0 || path.rfind("pcb/", 0) == 0 ||
                      path.rfind("fido/other/", 0) == 0 || path == "vostrel.cfg" ||
                      path == "vostrel.log";
    EXPECT_TRUE(ours) << "written outside the area: " << path;
  }
}

void expect_works(const std::string& mode, const std::string& root, const std::string& fido,
                  const RunResult& r) {
  const std::string dir = root + "/" + fido;
  if (mode == "/I") {
    EXPECT_EQ(r.exit_code, 1) << r.out;
    EXPECT_EQ(walk_base(read_file(root + "/pcb/sysop")).size(), 5u) << "two messages taken in";
    EXPECT_EQ(hex(read_file(dir + "/LASTMSG.PCB").substr(0, 2)), "03 00");
  } else if (mode == "/E") {
    EXPECT_EQ(r.exit_code, 1) << r.out;
    EXPECT_EQ(msg_files(dir).size(), 6u) << "three messages sent";
    EXPECT_EQ(hex(read_file(dir + "/LASTMSG.PCB").substr(0, 2)), "06 00");
  } else {
    EXPECT_EQ(r.exit_code, 0) << r.out;
    EXPECT_EQ(hex(read_file(dir + "/LASTMSG.PCB").substr(0, 2)), "03 00");
  }
  expect_only_area_files(root, fido);
}

void expect_refused(const Outcome& o, const std::string& root, const RunResult& r,
                    const std::map<std::string, std::string>& before) {
  EXPECT_EQ(r.exit_code, 2) << r.out;
  const std::vector<std::string> rows = dump_lines(r.out);
  const std::string label = at_root(o.label, root);
  EXPECT_EQ(row_of(rows, 11), "  " + label.substr(0, 78));
  EXPECT_EQ(row_of(rows, 13),
            "  File Error " + std::to_string(o.dos) + " has occured. Aborting...");
  EXPECT_EQ(r.err, "vostrel: File Error " + std::to_string(o.dos) + " (" +
                       host::dos_error_meaning(static_cast<uint16_t>(o.dos)) + "): " + label + "\n");
  EXPECT_EQ(tree(root), before) << "nothing written";
}

TEST(SysopConfiguration, EachMistakeWorksAsMeantOrIsRefused) {
  for (const Row& row : rows()) {
    for (const char* mode : {"/I", "/E", "/LM"}) {
      SCOPED_TRACE(std::string(row.name) + ", " + mode);
      TempDir board;
      const std::string& root = board.path();
      const std::string& fido = row.fido;
      make_board(root, fido, mode);
      write_file(root + "/vostrel.cfg", row.config(root));
      const auto before = tree(root);
      const RunResult r = run_vostrel({"/G:vostrel.cfg", mode}, root);
      const Outcome& o = mode[1] == 'I' ? row.import : mode[1] == 'E' ? row.export_ : row.marker;
      if (o.label == nullptr) {
        expect_works(mode, root, fido, r);
      } else {
        expect_refused(o, root, r, before);
      }
    }
  }
}

// A path of 93 characters is read whole: directory and base alike.
TEST(SysopConfiguration, LongPathsWork) {
  for (const char* mode : {"/I", "/E", "/LM"}) {
    SCOPED_TRACE(mode);
    TempDir board;
    const std::string& root = board.path();
    const std::string fido = fido_of_length(root, 93);
    make_board(root, fido, mode);
    const std::string dir_line = "@/" + fido + "/";
    ASSERT_EQ(at_root(dir_line, root).size(), 93u);
    write_file(root + "/vostrel.cfg", typed(with_line(4, dir_line), "\r\n", root));
    expect_works(mode, root, fido, run_vostrel({"/G:vostrel.cfg", mode}, root));
  }
}

// A directory that exists but cannot be listed ends the run with error 5,
// before anything of the area is written.
TEST(SysopConfiguration, UnlistableDirectoryIsRefused) {
  for (const char* mode : {"/I", "/E", "/LM"}) {
    SCOPED_TRACE(mode);
    TempDir board;
    const std::string& root = board.path();
    make_board(root, "fido/sysop", mode);
    write_file(root + "/vostrel.cfg", typed(kLines, "\n", root));
    const auto before = tree(root);
    host::FaultyFiles faulty(host::posix_files());
    faulty.fail_call(1, EACCES, host::Call::kList);
    int code;
    {
      host::UseFiles use(faulty);
      code = run_in_process({"/G:vostrel.cfg", mode}, root);
    }
    EXPECT_TRUE(faulty.fired());
    EXPECT_EQ(code, 2);
    EXPECT_EQ(host::screen().row_text(11), "  " + root + "/fido/sysop/");
    EXPECT_EQ(host::screen().row_text(13), "  File Error 5 has occured. Aborting...");
    EXPECT_EQ(tree(root), before) << "nothing written";
  }
}

// The marker run finds no configuration: exit code 2, nothing touched.
TEST(SysopConfiguration, MarkerRunWithoutConfigurationIsRefused) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"/LM"}, std::vector<std::string>{"/G:vostrel.cfg", "/LM"}}) {
    SCOPED_TRACE(args.size());
    TempDir board;
    make_board(board.path(), "fido/sysop");
    const auto before = tree(board.path());
    EXPECT_EQ(run_vostrel(args, board.path()).exit_code, 2);
    EXPECT_EQ(tree(board.path()), before);
  }
}

}  // namespace
}  // namespace vostrel::testing
