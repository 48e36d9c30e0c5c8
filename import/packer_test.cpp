#include "import/packer.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <vector>

#include "host/process.h"
#include "host/screen.h"
#include "host/testing/faulty_files.h"
#include "import/import_fixture.h"
#include "run/run_state.h"
#include "tests/support/test_support.h"

namespace vostrel {
namespace {

using namespace vostrel::testing;

// A message file holding messages of the given block counts under the high
// number hi, and its index as given (none when index is null).
struct Base {
  double hi;
  std::vector<uint8_t> blocks;
};

std::string message_file(const Base& b) {
  std::string file = base_header(b.hi, 1, b.hi);
  for (size_t i = 0; i < b.blocks.size(); ++i) file += stored_message(i + 1.0, b.blocks[i]);
  return file;
}

// Entries first, first + 1, ... for n messages of one block each.
std::vector<double> counting(double first, size_t n) {
  std::vector<double> v;
  for (size_t i = 0; i < n; ++i) v.push_back(first + i);
  return v;
}

std::string repeated(const std::string& s, size_t n) {
  std::string out;
  for (size_t i = 0; i < n; ++i) out += s;
  return out;
}

// An area in a fresh directory, run state and screen set up for PACKER.
class PackerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_run_state();
    host::screen() = host::Screen();
    ASSERT_TRUE(in_dir_.ok());
    run_state().MSGS_PATH = "msgs";
    run_state().NDX_PATH = "msgs.Ndx";
    run_state().ER = 1;
  }
  void write(const Base& b, const std::string& index) {
    write_file(dir_ / "msgs", message_file(b));
    write_file(dir_ / "msgs.Ndx", index);
  }
  std::string index() { return read_file(dir_ / "msgs.Ndx"); }
  std::string row(int r) { return host::screen().row_text(r); }
  // PACKER under a caught exit: -1 when it returned.
  int run() {
    host::ThrowOnExit throw_on_exit;
    try {
      PACKER();
    } catch (const host::Exited& e) {
      return e.code;
    }
    return -1;
  }

  TempDir dir_;
  InDirectory in_dir_{dir_.path()};
};

struct IndexCase {
  const char* name;
  Base base;
  std::string old_index;
  std::string want;
  bool reported;
};

std::vector<uint8_t> ones(size_t n) { return std::vector<uint8_t>(n, 1); }

TEST_F(PackerTest, IndexCases) {
  const std::string seven = bs(7), zero = bs(0);
  const IndexCase cases[] = {
      {"1024 entries, high 1000", {1000, ones(1000)}, repeated(seven, 1024),
       index_entries(counting(2, 1000)) + repeated(seven, 24), false},
      {"1024 entries, high 1030", {1030, ones(1030)}, repeated(seven, 1024),
       index_entries(counting(2, 1030)) + repeated(zero, 1018), true},
      {"0 bytes, high 5", {5, ones(5)}, "", index_entries(counting(2, 5)) + repeated(zero, 1019), true},
      {"0 bytes, high 2000", {2000, ones(2000)}, "", index_entries(counting(2, 2000)), true},
      {"10 bytes, high 2", {2, ones(2)}, "0123456789", index_entries({2, 3}) + "89", false},
      {"high 0", {0, ones(3)}, "0123456789", "0123456789", false},
      {"block counts 2, 1, 4", {3, {2, 1, 4}}, repeated(seven, 3), index_entries({2, 4, 5}), false},
      {"high above the stored messages", {5, {2, 3}}, repeated(seven, 5),
       index_entries({2, 4, 7, 7, 7}), false},
      {"a block count of 0", {4, {1, 0, 1}}, repeated(seven, 4), index_entries({2, 3, 3, 3}), false},
      {"10 bytes, high 5", {5, ones(5)}, "0123456789",
       index_entries(counting(2, 5)) + repeated(zero, 1021), true},
  };
  for (const IndexCase& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    write(c.base, c.old_index);
    EXPECT_EQ(run(), -1);
    EXPECT_EQ(hex(index()), hex(c.want));
    EXPECT_EQ(run_state().NDX_PATH, "MSGS.NDX");
    EXPECT_EQ(run_state().PRESENT, c.reported);
    EXPECT_EQ(run_state().ER, c.reported ? 3 : 1);
    EXPECT_EQ(row(11), c.reported ? "  INCREASE INDEX BLOCK SIZE FOR MSGS.NDX" : "");
  }
}

TEST_F(PackerTest, ShortIndexMessageBlanksRowsElevenToThirteen) {
  host::screen().write_at(12, 0, std::string(80, 'x'));
  write({5, ones(5)}, "");
  EXPECT_EQ(run(), -1);
  EXPECT_EQ(row(12), "xx" + std::string(77, ' ') + "x");
}

TEST_F(PackerTest, MissingIndexIsReportedAndNotCreated) {
  write_file(dir_ / "msgs", message_file({2, ones(2)}));
  EXPECT_EQ(run(), -1);
  EXPECT_EQ(row(11), "  MSGS.NDX is missing. Run PCBPACK!");
  EXPECT_EQ(run_state().ER, 3);
  EXPECT_TRUE(run_state().PRESENT);
  EXPECT_EQ(run_state().NDX_PATH, "msgs.Ndx");
  EXPECT_FALSE(exists(dir_ / "msgs.Ndx"));
  EXPECT_FALSE(exists(dir_ / "MSGS.NDX"));
}

// The upper-case name is for the screen only: where it names another file,
// that file is left alone.
TEST_F(PackerTest, WritesTheIndexTheConfigurationNames) {
  write({2, ones(2)}, repeated(bs(0), 1024));
  write_file(dir_ / "MSGS.NDX", "another base's index");
  EXPECT_EQ(run(), -1);
  EXPECT_EQ(index(), index_entries({2, 3}) + repeated(bs(0), 1022));
  EXPECT_EQ(read_file(dir_ / "MSGS.NDX"), "another base's index");
  EXPECT_EQ(run_state().NDX_PATH, "MSGS.NDX");
}

TEST_F(PackerTest, ReadOnlyIndexEndsTheRun) {
  write({2, ones(2)}, "");
  set_read_only(dir_ / "msgs.Ndx", true);
  EXPECT_EQ(run(), 2);
  EXPECT_EQ(row(13), "  File Error 5 has occured. Aborting...");
}

// The entries and the zero fill go out in one write.
TEST_F(PackerTest, IndexIsWrittenInOneCall) {
  write({1030, ones(1030)}, repeated(bs(7), 1024));
  host::FaultyFiles counting(host::posix_files());
  host::UseFiles use(counting);
  EXPECT_EQ(run(), -1);
  EXPECT_EQ(counting.calls(host::Call::kWrite), 1);
  EXPECT_EQ(index().size(), 2048u * 4);
}

// A failed or short write of the index ends the run with its error. A short
// index is reported when the write got past the entries (the zero entries
// that lengthen it are what did not fit), not when it stopped within them.
TEST_F(PackerTest, FailedIndexWriteEndsTheRun) {
  struct Fault {
    const char* name;
    int short_bytes;  // -1: the write fails with error
    int error;
    const char* message;
    bool reported;
  };
  const Fault faults[] = {
      {"disk full", -1, ENOSPC, "  File Error 29 has occured. Aborting...", false},
      {"refused", -1, EACCES, "  File Error 5 has occured. Aborting...", false},
      {"short within the entries", 10, 0, "  File Error 29 has occured. Aborting...", false},
      {"short within the zero entries", 100, 0, "  File Error 29 has occured. Aborting...", true},
  };
  for (const Fault& f : faults) {
    SCOPED_TRACE(f.name);
    SetUp();
    write({5, ones(5)}, "");
    host::FaultyFiles faulty(host::posix_files());
    if (f.short_bytes >= 0) {
      faulty.short_write(1, static_cast<size_t>(f.short_bytes));
    } else {
      faulty.fail_call(1, f.error);
    }
    host::UseFiles use(faulty);
    EXPECT_EQ(run(), 2);
    EXPECT_TRUE(faulty.fired());
    EXPECT_EQ(row(11), f.reported ? "  INCREASE INDEX BLOCK SIZE FOR MSGS.NDX" : "");
    EXPECT_EQ(row(13), f.message);
    EXPECT_EQ(row(15), "  Exit Errorlevel 2");
    EXPECT_EQ(run_state().PRESENT, f.reported);
  }
}

// A read or positioning that fails during the rebuild ends the run before
// the index is written: an index built from bytes never read would name no
// real headers.
TEST_F(PackerTest, FailedReadOrPositioningEndsTheRunBeforeTheIndexIsWritten) {
  struct Fault {
    const char* name;
    host::Call kind;
    int k;
  };
  const Fault faults[] = {
      {"the index's length", host::Call::kSeek, 1},
      {"the index back to its start", host::Call::kSeek, 2},
      {"the base header's positioning", host::Call::kSeek, 3},
      {"the base header", host::Call::kRead, 1},
      {"the first block counts", host::Call::kRead, 2},
      {"later block counts", host::Call::kRead, 3},
  };
  const std::string old_index = repeated(bs(7), 1024);
  for (const Fault& f : faults) {
    SCOPED_TRACE(f.name);
    SetUp();
    write({1500, ones(1500)}, old_index);
    host::FaultyFiles faulty(host::posix_files());
    faulty.fail_call(f.k, EIO, f.kind);
    host::UseFiles use(faulty);
    EXPECT_EQ(run(), 2);
    EXPECT_TRUE(faulty.fired());
    EXPECT_EQ(row(13), "  File Error 29 has occured. Aborting...");
    EXPECT_EQ(faulty.calls(host::Call::kWrite), 0);
    EXPECT_EQ(index(), old_index);
  }
}

}  // namespace
}  // namespace vostrel
