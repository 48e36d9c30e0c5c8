/*
 * Drives ERRORCHK and end_run into file errors and compares the exit code, the run state and the
 * screen rows they leave. The fixture renews the process-wide run state and screen before each
 * test, since the code under test reports through both. File calls such as FOPEN or FCLOSE set the
 * code that FERROR() returns, ERRORCHK turns it into the end of the run, and the tests then read
 * rows 11, 13 and 15.
 */
#include "run/errorchk.h"

#include <gtest/gtest.h>

#include <string>

#include "host/process.h"
#include "host/screen.h"
#include "run/run_state.h"
#include "tests/support/test_support.h"
#include "util/console.h"

namespace vostrel {
namespace {

using testing::TempDir;

// A fresh run state and screen; ERRORCHK's exit is caught.
class ErrorchkTest : public ::testing::Test {
 protected:
  ErrorchkTest() {
    reset_run_state();
    host::screen() = host::Screen();
  }

  // ERRORCHK's exit code, or -1 when it returned.
  int check() {
    return testing::exit_code_of([] { ERRORCHK(); });
  }

  std::string row(int r) const { return host::screen().row_text(r); }

  TempDir dir_;
};

TEST_F(ErrorchkTest, ReturnsAndWritesNothingAfterSuccess) {
  testing::write_file(dir_ / "ok.dat", "x");
  int16_t handle = FOPEN(dir_ / "ok.dat", 0);
  ASSERT_GE(handle, 0);
  write_at(11, 2, "earlier text");
  EXPECT_EQ(check(), -1);
  EXPECT_EQ(run_state().ER, 0);
  // Eleven empty rows, 0 to 10, precede the text, so the whole screen is compared and a stray
  // write on another row would show.
  EXPECT_EQ(host::screen().dump(), "\n\n\n\n\n\n\n\n\n\n\n  earlier text\n");
  FCLOSE(handle);
}

TEST_F(ErrorchkTest, FailedOpenShowsFileCodeAndExitLine) {
  struct Case {
    std::string name;
    const char* message;
  };
  const Case kCases[] = {
      {"MISSING.CFG", "  File Error 2 has occured. Aborting..."},
      {"NODIR/MISSING.CFG", "  File Error 3 has occured. Aborting..."},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // The cases share one fixture, so state and screen are renewed here; otherwise rows left by
    // the first case could satisfy the second.
    reset_run_state();
    host::screen() = host::Screen();
    run_state().ER = 1;  // messages already moved: the abort still ends with 2
    run_state().ERROR_LINE = c.name;
    EXPECT_EQ(FOPEN(dir_ / c.name, 0), -1);
    EXPECT_EQ(check(), 2);
    EXPECT_EQ(run_state().ER, 2);
    EXPECT_EQ(row(11), "  " + c.name);
    EXPECT_EQ(row(13), c.message);
    EXPECT_EQ(row(15), "  Exit Errorlevel 2");
    // The exit sequence's two line breaks leave the cursor two rows lower.
    EXPECT_EQ(host::screen().cursor_row(), 17);
    EXPECT_EQ(host::screen().cursor_column(), 0);
  }
}

TEST_F(ErrorchkTest, OverwritesWithoutClearing) {
  write_at(11, 0, "PACKER: index C:\\PCB\\MSGS\\CHAT.NDX too short");
  write_at(13, 0, "0123456789012345678901234567890123456789012345678901234567890123");
  write_at(15, 40, "kept");
  run_state().ERROR_LINE = "WRONG";
  EXPECT_EQ(testing::exit_code_of([] { end_run(5, "LOG"); }), 2);
  // LOG covers columns 2 to 4 only, the CKE of PACKER, so PA and R stay and give PALOGR.
  EXPECT_EQ(row(11), "PALOGR: index C:\\PCB\\MSGS\\CHAT.NDX too short");
  // The message has 37 characters and fills columns 2 to 38; the old digits resume at column 39
  // with a 9.
  EXPECT_EQ(row(13), "01File Error 5 has occured. Aborting...9012345678901234567890123");
  EXPECT_EQ(row(15), "  Exit Errorlevel 2                     kept");
}

TEST_F(ErrorchkTest, UnsetErrorLineLeavesRowElevenAsItWas) {
  write_at(11, 2, "No C:\\FIDO\\CHAT\\*.MSG to process");
  EXPECT_EQ(testing::exit_code_of([] { end_run(2); }), 2);
  EXPECT_EQ(row(13), "  File Error 2 has occured. Aborting...");
  // ERROR_LINE is empty after the reset, and writing an empty text at row 11 changes nothing
  // there.
  EXPECT_EQ(row(11), "  No C:\\FIDO\\CHAT\\*.MSG to process");
}

TEST_F(ErrorchkTest, LabelIsShownOnlyWhenTheRunEnds) {
  run_state().ERROR_LINE = "EARLIER";
  EXPECT_EQ(testing::exit_code_of([] { ERRORCHK("UNUSED"); }), -1);
  EXPECT_EQ(run_state().ERROR_LINE, "EARLIER");
  // Closing a handle that is not open fails and leaves DOS error 6 pending for the next ERRORCHK.
  EXPECT_FALSE(FCLOSE(99));
  EXPECT_EQ(testing::exit_code_of([] { ERRORCHK("C:\\PCB\\MSGS"); }), 2);
  EXPECT_EQ(row(11), "  C:\\PCB\\MSGS");
  EXPECT_EQ(row(13), "  File Error 6 has occured. Aborting...");
}

// A run ends by unwinding to its top: what it holds is given back on the
// way, in a test as in the real process, and the files still open are
// closed there.
TEST_F(ErrorchkTest, RunEndsByUnwindingAndClosesItsFiles) {
  testing::write_file(dir_ / "held", "x");
  struct Held {
    bool& released;
    ~Held() { released = true; }
  };
  bool released = false;
  int16_t handle = -1;
  EXPECT_EQ(testing::exit_code_of([&] {
              // Lives inside the step, so its destructor runs only if the end of the run unwinds
              // the stack; released and handle are declared outside to outlive it.
              Held held{released};
              handle = FOPEN(dir_ / "held", 0);
              FCLOSE(99);
              ERRORCHK();
            }),
            2);
  EXPECT_TRUE(released);
  // Proves the open succeeded; with a handle of -1 the failed FCLOSE below would say nothing about
  // the file having been closed.
  ASSERT_GE(handle, 5);
  EXPECT_FALSE(FCLOSE(handle));  // closed already
  EXPECT_EQ(row(13), "  File Error 6 has occured. Aborting...");
}

TEST_F(ErrorchkTest, PendingCodeStaysForASecondCheck) {
  EXPECT_FALSE(FCLOSE(99));
  EXPECT_EQ(check(), 2);
  const std::string first = host::screen().dump();
  // A blank screen makes the second check draw every row itself. ERRORCHK only reads FERROR(), and
  // ERROR_LINE is unchanged, so both dumps must match.
  host::screen() = host::Screen();
  EXPECT_EQ(check(), 2);
  EXPECT_EQ(host::screen().dump(), first);
  EXPECT_EQ(row(13), "  File Error 6 has occured. Aborting...");
}

}  // namespace
}  // namespace vostrel
