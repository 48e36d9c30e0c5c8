// Files of the wrong kind in every role: a FIFO, a device or a directory where the
// configuration, a message file, the base, the index, the marker or the
// ORIGIN file is expected ends the run with error 5 at once (nothing waits
// on a FIFO, nothing reads a device without end), and a message larger than
// the memory the run may have ends it with error 8 naming the message file.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/robust_fixture.h"
#include "tests/support/test_support.h"

namespace vostrel::testing::robust {
namespace {

std::string note(int i) {
  return fido_message("Ann", "All", "NOTE " + std::to_string(i), "text\r");
}

// Import: 1.msg taken in before, 2.msg and 3.msg new; an empty base.
void make_import(const std::string& root) {
  import_area(root, "robust.cfg", note(1));
  for (int i = 2; i <= 3; ++i) write_file(root + "/in/" + std::to_string(i) + ".msg", note(i));
  write_base(root + "/base/M", build_base({}));
}

// Export: one flagged message, an area directory with an ORIGIN file.
void make_export(const std::string& root) {
  make_dir(root + "/in");
  make_dir(root + "/base");
  write_file(root + "/robust.cfg", area_config("in"));
  write_file(root + "/in/ORIGIN", "A Board\r\n");
  write_base(root + "/base/M", build_base({Stored{'E', ' ', "ONE", "one\xE3"}}));
}

enum class Kind { kFifo, kDevice, kDirectory };

void replace_with(const std::string& path, Kind kind) {
  ::unlink(path.c_str());
  int made = 0;
  if (kind == Kind::kFifo) made = ::mkfifo(path.c_str(), 0644);
  if (kind == Kind::kDevice) made = ::symlink("/dev/zero", path.c_str());
  if (kind == Kind::kDirectory) made = ::mkdir(path.c_str(), 0755);
  ASSERT_EQ(made, 0) << path;
}

struct Role {
  const char* name;
  bool import;
  const char* path;  // under the run's directory
};

const Role kRoles[] = {
    {"Configuration", true, "robust.cfg"},   {"MessageFile", true, "in/3.msg"},
    {"ImportBase", true, "base/M"},          {"ImportIndex", true, "base/M.NDX"},
    {"Marker", true, "in/LASTMSG.PCB"},      {"ExportBase", false, "base/M"},
    {"ExportIndex", false, "base/M.NDX"},    {"Origin", false, "in/ORIGIN"},
};

struct Case {
  Role role;
  Kind kind;
};

std::string case_name(const Case& c) {
  const char* kinds[] = {"Fifo", "Device", "Directory"};
  return std::string(c.role.name) + kinds[static_cast<int>(c.kind)];
}

void PrintTo(const Case& c, std::ostream* os) { *os << case_name(c); }

std::vector<Case> cases() {
  std::vector<Case> out;
  for (const Role& r : kRoles) {
    for (Kind k : {Kind::kFifo, Kind::kDevice, Kind::kDirectory}) out.push_back({r, k});
  }
  return out;
}

class NotARegularFile : public ::testing::TestWithParam<Case> {};

TEST_P(NotARegularFile, EndsTheRunWithError5WithoutWaiting) {
  const Case& c = GetParam();
  TempDir dir;
  if (c.role.import) {
    make_import(dir.path());
  } else {
    make_export(dir.path());
  }
  replace_with(dir / c.role.path, c.kind);
  const BoundedRun run = run_bounded({"/G:robust.cfg", c.role.import ? "/I" : "/E"}, dir.path(), 30);
  ASSERT_FALSE(run.killed) << "the run waited";
  EXPECT_EQ(run.signal, 0);
  if (std::string(c.role.name) == "MessageFile" && c.kind == Kind::kDirectory) {
    // A directory is no message file to the directory search: 2.msg alone
    // is taken in.
    EXPECT_EQ(run.exit_code, 1) << run.out;
    EXPECT_EQ(walk_base(read_file(dir / "base/M")).heads.size(), 1u);
    return;
  }
  EXPECT_EQ(run.exit_code, 2) << run.out;
  const std::vector<std::string> rows = dump_lines(run.out);
  const bool missing_config = std::string(c.role.path) == "robust.cfg" && c.kind == Kind::kDirectory &&
                              rows.size() > 6 && rows[6] == "  robust.cfg is missing! Aborting...";
  if (!missing_config) {
    ASSERT_GT(rows.size(), 13u) << run.out;
    EXPECT_EQ(rows[13], "  File Error 5 has occured. Aborting...") << run.out;
  }
  EXPECT_LT(run.max_rss_kb, 64 * 1024);
}

INSTANTIATE_TEST_SUITE_P(Roles, NotARegularFile, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<Case>& info) { return case_name(info.param); });

TEST(MemoryLimit, MessageLargerThanTheMemoryEndsWithError8) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer reserves more address space than the limit";
#else
  TempDir dir;
  make_import(dir.path());
  // 3.msg: a header, then 600 MB of text (a sparse file: no disk is used).
  const std::string big = dir / "in/3.msg";
  write_file(big, fido_message("Big", "All", "BIG", "").substr(0, 190));
  ASSERT_EQ(truncate(big.c_str(), 600LL * 1024 * 1024), 0);
  const int fd = open(big.c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  // Text all the way, so that no NUL ends the body early.
  const std::string line(4096, 'x');
  for (off_t at = 190; at < 600LL * 1024 * 1024; at += 1024 * 1024) {
    ASSERT_EQ(pwrite(fd, line.data(), line.size(), at), static_cast<ssize_t>(line.size()));
  }
  close(fd);
  const BoundedRun run = run_bounded({"/G:robust.cfg", "/I"}, dir.path(), 120, 256u << 20);
  EXPECT_EQ(run.signal, 0) << "no abort";
  EXPECT_EQ(run.exit_code, 2) << run.out;
  const std::vector<std::string> rows = dump_lines(run.out);
  ASSERT_GT(rows.size(), 13u) << run.out;
  EXPECT_EQ(rows[11], "  in/3.msg");
  EXPECT_EQ(rows[13], "  File Error 8 has occured. Aborting...");
  // What came before it stays stored once; the marker names it.
  EXPECT_EQ(walk_base(read_file(dir / "base/M")).heads.size(), 1u);
  EXPECT_EQ(marker_value(dir / "in/LASTMSG.PCB"), 2);
#endif
}

}  // namespace
}  // namespace vostrel::testing::robust
