// The /LM run with refused host calls: a configuration or a marker that
// cannot be opened, created or written ends the run with exit code 2, the
// marker named; a count is reported only once it is stored.
#include "marker/update_las.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "host/files.h"
#include "host/process.h"
#include "host/screen.h"
#include "host/testing/faulty_files.h"
#include "tests/support/test_support.h"
#include "util/strings.h"

namespace vostrel {
namespace {

using host::Call;
using testing::TempDir;

// Two areas: a/ with two messages and a mark of 120, b/ with one message and
// no marker. Directory lines are absolute, so no change of directory is needed.
struct TwoAreas {
  TempDir dir;
  std::string a = dir / "a/";
  std::string b = dir / "b/";
  std::string config = dir / "areas.cfg";

  TwoAreas() {
    testing::make_dir(a);
    testing::make_dir(b);
    testing::write_file(a + "1.MSG", "msg");
    testing::write_file(a + "2.MSG", "msg");
    testing::write_file(b + "1.MSG", "msg");
    testing::write_file(a + "LASTMSG.PCB", testing::from_hex("78 00"));
    testing::write_file(config, "2:250/10\r\nfido.log\r\nA\r\n" + a + "\r\nbases\\a\r\nB\r\n" + b +
                                    "\r\nbases\\b\r\n");
  }
};

// UPDATE_LAS on a fresh state and screen with CFG_PATH set: the exit code when
// it ended the process, -1 when it returned.
int run_update(const std::string& config) {
  reset_run_state();
  host::screen() = host::Screen();
  run_state().CFG_PATH = config;
  return testing::exit_code_of([] { UPDATE_LAS(); });
}

std::string marker_hex(const std::string& dir) {
  if (!testing::exists(dir + "LASTMSG.PCB")) return "none";
  return testing::hex(testing::read_file(dir + "LASTMSG.PCB"));
}

TEST(UpdateLas, ConfigurationThatCannotBeOpenedEndsWithCode2) {
  TwoAreas areas;
  host::FaultyFiles faulty(host::posix_files());
  faulty.fail_call(1, EACCES, Call::kOpen);
  host::UseFiles use(faulty);

  EXPECT_EQ(run_update(areas.config), 2);

  EXPECT_TRUE(faulty.fired());
  EXPECT_EQ(host::screen().row_text(13), "  File Error 5 has occured. Aborting...");
  EXPECT_EQ(host::screen().row_text(15), "  Exit Errorlevel 2");
  EXPECT_EQ(host::screen().row_text(5), "");
  EXPECT_EQ(marker_hex(areas.a), "78 00");
  EXPECT_EQ(marker_hex(areas.b), "none");
}

struct FaultCase {
  const char* name;
  Call kind;
  int k;  // the k-th call of that kind is refused
  int error;
  int dos;                 // the file error shown
  bool a_reported;         // a/'s new count is on the screen
  const char* failed_dir;  // the area whose marker row 11 names
  const char* a_after;
  const char* b_after;
};

// The configuration is opened twice (its check, then the walk); the third
// open is a/'s marker. The only create is b/'s marker, the first write a/'s
// new mark.
const FaultCase kFaultCases[] = {
    {"marker open refused", Call::kOpen, 3, EACCES, 5, false, "a", "78 00", "none"},
    {"marker write refused", Call::kWrite, 1, ENOSPC, 29, false, "a", "78 00", "none"},
    {"marker create refused", Call::kCreate, 1, EACCES, 5, true, "b", "02 00", "none"},
};

TEST(UpdateLas, MarkerFailuresEndTheRunNamingTheMarker) {
  for (const FaultCase& c : kFaultCases) {
    SCOPED_TRACE(c.name);
    TwoAreas areas;
    host::FaultyFiles faulty(host::posix_files());
    faulty.fail_call(c.k, c.error, c.kind);
    host::UseFiles use(faulty);

    EXPECT_EQ(run_update(areas.config), 2);

    EXPECT_TRUE(faulty.fired());
    const host::Screen& s = host::screen();
    EXPECT_EQ(s.row_text(5), c.a_reported ? "FidoNet Area Path = " + upper(areas.a) : "");
    EXPECT_EQ(s.row_text(7), c.a_reported ? "New High Message  = 2" : "");
    EXPECT_EQ(s.row_text(11), "  " + areas.dir / (std::string(c.failed_dir) + "/LASTMSG.PCB"));
    EXPECT_EQ(s.row_text(13), "  File Error " + std::to_string(c.dos) + " has occured. Aborting...");
    EXPECT_EQ(s.row_text(15), "  Exit Errorlevel 2");
    EXPECT_EQ(marker_hex(areas.a), c.a_after);
    EXPECT_EQ(marker_hex(areas.b), c.b_after);
  }
}

}  // namespace
}  // namespace vostrel
