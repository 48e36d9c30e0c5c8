// Links planted where vostrel writes: a symbolic link in a written file's
// place (the base, an index, the marker, the log), dangling or pointing at
// another file, and a second name of the base (an index, marker or log that
// is a link to it, symbolic or hard). Each is refused with File Error 5 naming
// it: nothing is written through it, the file it points at keeps its bytes,
// and no message is lost. A link in a new message file's name is stepped
// over; files that are only read may be links.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>

#include "tests/robust_fixture.h"
#include "tests/support/test_support.h"

namespace vostrel::testing::robust {
namespace {

const std::string kPasswd = "root:x:0:0:root:/root:/bin/bash\ndaemon:x:1:1::/usr/sbin:/bin/false\n";

// Every entry under root: a symbolic link as "-> " and its target, a file
// as its bytes.
std::map<std::string, std::string> entries(const std::string& root) {
  std::map<std::string, std::string> out;
  for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
    const std::string name = e.path().lexically_relative(root).string();
    if (e.is_symlink()) {
      out[name] = "-> " + std::filesystem::read_symlink(e.path()).string();
    } else if (e.is_regular_file()) {
      out[name] = read_file(e.path().string());
    }
  }
  return out;
}

const char* const kLogRefused =
    "vostrel.cfg line 2 names a log file vostrel may not write: vostrel.log";

std::string note(int i) {
  return fido_message("Ann", "All", "NOTE " + std::to_string(i), "text\r");
}

// The board under root/board: for the import in/1.msg taken before, 2.msg
// and 3.msg new, an empty base with its .NDX (and a .IDX with idx); for the
// export one flagged message. outside/passwd stands for a file of the system.
void make_board(const std::string& root, bool import, bool idx) {
  make_dir(root + "/outside");
  write_file(root + "/outside/passwd", kPasswd);
  const std::string board = root + "/board";
  make_dir(board);
  if (import) {
    import_area(board, "vostrel.cfg", note(1));
    for (int i = 2; i <= 3; ++i) write_file(board + "/in/" + std::to_string(i) + ".msg", note(i));
    write_base(board + "/base/M", build_base({}));
    if (idx) write_file(board + "/base/M.IDX", "");
  } else {
    export_area(board, "vostrel.cfg", build_base({Stored{'E', ' ', "ONE", "one\xE3"}}));
  }
}

enum class Plant { kToPasswd, kDangling, kToBase, kHardLinkToBase };

// Puts the plant at path (under the board): a symbolic link to the outside
// file, to a name that does not exist, to the base beside it, or a hard link
// of the base.
void plant(const std::string& root, const std::string& path, Plant p) {
  const std::string at = root + "/board/" + path;
  ::unlink(at.c_str());
  int made = 0;
  if (p == Plant::kToPasswd) made = ::symlink((root + "/outside/passwd").c_str(), at.c_str());
  if (p == Plant::kDangling) made = ::symlink((root + "/outside/new").c_str(), at.c_str());
  if (p == Plant::kToBase) made = ::symlink("M", at.c_str());
  if (p == Plant::kHardLinkToBase) made = ::link((root + "/board/base/M").c_str(), at.c_str());
  ASSERT_EQ(made, 0) << at;
}

// What a run leaves: nothing at all written, the import's two messages
// stored, or the export's message sent (its file made, its flag cleared, the
// marker counting it).
enum class Left { kNothing, kStored, kSent };

TEST(Links, WrittenFilesNeverFollowALink) {
  struct Case {
    const char* name;
    const char* mode;
    const char* path;  // the plant, under the board
    Plant plant;
    int code;
    const char* label;  // "" for a run without a file error
    Left left;
  };
  const Case kCases[] = {
      {"import marker to a system file", "/I", "in/LASTMSG.PCB", Plant::kToPasswd, 2,
       "in/LASTMSG.PCB", Left::kNothing},
      {"import marker dangling", "/I", "in/LASTMSG.PCB", Plant::kDangling, 2, "in/LASTMSG.PCB",
       Left::kNothing},
      {"import marker a hard link of the base", "/I", "in/LASTMSG.PCB", Plant::kHardLinkToBase, 2,
       "in/LASTMSG.PCB", Left::kNothing},
      {"import base to a system file", "/I", "base/M", Plant::kToPasswd, 2, "base/M",
       Left::kNothing},
      {"import index to a system file", "/I", "base/M.NDX", Plant::kToPasswd, 2, "base/M.NDX",
       Left::kNothing},
      // A link to nothing is no index: the messages are stored and the index
      // reported missing, as when there is none.
      {"import index dangling", "/I", "base/M.NDX", Plant::kDangling, 3, "", Left::kStored},
      {"import index a link to its base", "/I", "base/M.NDX", Plant::kToBase, 2, "base/M.NDX",
       Left::kNothing},
      {"import index a hard link of its base", "/I", "base/M.NDX", Plant::kHardLinkToBase, 2,
       "base/M.NDX", Left::kNothing},
      {"import .IDX to a system file", "/I", "base/M.IDX", Plant::kToPasswd, 2, "base/M.IDX",
       Left::kNothing},
      {"import .IDX a hard link of its base", "/I", "base/M.IDX", Plant::kHardLinkToBase, 2,
       "base/M.IDX", Left::kNothing},
      {"export base to a system file", "/E", "base/M", Plant::kToPasswd, 2, "base/M",
       Left::kNothing},
      {"export marker to a system file", "/E", "out/LASTMSG.PCB", Plant::kToPasswd, 2,
       "out/LASTMSG.PCB", Left::kNothing},
      {"export marker a hard link of the base", "/E", "out/LASTMSG.PCB", Plant::kHardLinkToBase, 2,
       "out/LASTMSG.PCB", Left::kNothing},
      // The configuration's check finds a link in the log's place before
      // anything is written; a hard link of the base only the open can tell.
      {"export log to a system file", "/E", "vostrel.log", Plant::kToPasswd, 2, kLogRefused,
       Left::kNothing},
      {"export log dangling", "/E", "vostrel.log", Plant::kDangling, 2, kLogRefused,
       Left::kNothing},
      {"export log a hard link of the base", "/E", "vostrel.log", Plant::kHardLinkToBase, 2,
       "vostrel.log", Left::kSent},
      {"export new file name dangling", "/E", "out/2.msg", Plant::kDangling, 1, "", Left::kSent},
      {"export new file name to a system file", "/E", "out/2.msg", Plant::kToPasswd, 1, "",
       Left::kSent},
      {"marker run marker to a system file", "/LM", "in/LASTMSG.PCB", Plant::kToPasswd, 2,
       "in/LASTMSG.PCB", Left::kNothing},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const bool import = std::string(c.mode) != "/E";
    make_board(dir.path(), import, std::string(c.path) == "base/M.IDX");
    plant(dir.path(), c.path, c.plant);
    const std::map<std::string, std::string> before = entries(dir.path());
    const std::string base_before = read_file(dir / "board/base/M");

    const RunResult r = run_vostrel({"/G:vostrel.cfg", c.mode}, dir / "board");

    EXPECT_EQ(r.exit_code, c.code) << r.out;
    const std::string label = c.label;
    if (!label.empty()) {
      EXPECT_EQ(r.err, "vostrel: File Error 5 (access denied): " + label + "\n");
    }
    std::map<std::string, std::string> after = entries(dir.path());
    // Nothing reached the file a link points at, and nothing was made where
    // a dangling one points.
    EXPECT_EQ(after["outside/passwd"], kPasswd);
    EXPECT_EQ(after.count("outside/new"), 0u);
    // A symbolic link stays as it was (a hard link is the base, checked below).
    if (c.plant != Plant::kHardLinkToBase) {
      EXPECT_EQ(after["board/" + std::string(c.path)], before.at("board/" + std::string(c.path)));
    }
    if (c.left == Left::kNothing) {
      EXPECT_EQ(after, before);
      continue;
    }
    if (c.left == Left::kStored) {
      EXPECT_EQ(walk_base(read_file(dir / "board/base/M")).heads.size(), 2u);
      EXPECT_EQ(marker_value(dir / "board/in/LASTMSG.PCB"), 3);
      continue;
    }
    // The message went out once: one new file, its flag cleared, the marker
    // counting the area's message files (a planted link to a file counts,
    // as the import's count sees it).
    size_t made = 0;
    for (const auto& [name, bytes] : after) {
      const bool message = name.rfind("board/out/", 0) == 0 && name.size() > 4 &&
                           name.compare(name.size() - 4, 4, ".msg") == 0;
      if (message && bytes.rfind("-> ", 0) != 0) ++made;
    }
    EXPECT_EQ(made, 1u);
    const int counted_plant = c.plant == Plant::kToPasswd && std::string(c.path) == "out/2.msg";
    std::string base_want = base_before;
    base_want[build_base({Stored{}}).echo_at(0)] = ' ';
    EXPECT_EQ(hex(read_file(dir / "board/base/M")), hex(base_want));
    EXPECT_EQ(marker_value(dir / "board/out/LASTMSG.PCB"), 1 + counted_plant);
  }
}

}  // namespace
}  // namespace vostrel::testing::robust
