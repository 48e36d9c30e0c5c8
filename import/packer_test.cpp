#include "import/packer.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <vector>

#include "host/process.h"
#include "host/screen.h"
#include "host/testing/faulty_files.h"
#include "tests/support/stored_files.h"
#include "run/run_state.h"
#include "tests/support/test_support.h"

namespace vostrel {
namespace {

using namespace vostrel::testing;

// A message file: the base header's high and low numbers, stored messages of
// the given block counts (numbered from low), the killed ones (positions
// counted from 0) with active flag 226, and bytes after the last message.
struct Base {
  double hi;
  double lo;
  std::vector<uint8_t> blocks;
  std::vector<size_t> killed;
  std::string tail;
};

Base low_one(double hi, std::vector<uint8_t> blocks) { return {hi, 1, std::move(blocks), {}, ""}; }

std::string message_file(const Base& b) {
  std::string file = base_header(b.hi, b.lo, b.hi);
  for (size_t i = 0; i < b.blocks.size(); ++i) {
    std::string m = stored_message(b.lo + i, b.blocks[i]);
    for (size_t k : b.killed) {
      if (k == i) m[120] = static_cast<char>(226);
    }
    file += m;
  }
  return file + b.tail;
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
  int run() { return testing::exit_code_of([] { PACKER(); }); }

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
  const std::string seven = mbf(7), zero = mbf(0);
  const std::string block_of_sevens = repeated(seven, 1024);
  const IndexCase cases[] = {
      {"1024 entries, high 1000", low_one(1000, ones(1000)), block_of_sevens,
       index_entries(counting(2, 1000)) + repeated(seven, 24), false},
      {"1024 entries, high 1024", low_one(1024, ones(1024)), block_of_sevens,
       index_entries(counting(2, 1024)), false},
      {"1024 entries, high 1030", low_one(1030, ones(1030)), block_of_sevens,
       index_entries(counting(2, 1030)) + repeated(zero, 1018), true},
      {"1024 entries, high 2100", low_one(2100, ones(2100)), block_of_sevens,
       index_entries(counting(2, 2100)) + repeated(zero, 972), true},
      {"0 bytes, high 5", low_one(5, ones(5)), "",
       index_entries(counting(2, 5)) + repeated(zero, 1019), true},
      {"0 bytes, high 2000", low_one(2000, ones(2000)), "",
       index_entries(counting(2, 2000)) + repeated(zero, 48), true},
      {"10 bytes, high 2", low_one(2, ones(2)), "0123456789", index_entries({2, 3}) + "89", false},
      {"10 bytes, high 5", low_one(5, ones(5)), "0123456789",
       index_entries(counting(2, 5)) + repeated(zero, 1019), true},
      {"high 0", low_one(0, ones(3)), "0123456789", "0123456789", false},
      {"block counts 2, 1, 4", low_one(3, {2, 1, 4}), repeated(seven, 3),
       index_entries({2, 4, 5}), false},
      {"high above the stored messages", low_one(5, {2, 3}), repeated(seven, 5),
       index_entries({2, 4, 0, 0, 0}), false},
      {"a header cut short by the end of the file", {3, 1, {1, 1}, {}, std::string(50, 'h')},
       repeated(seven, 3), index_entries({2, 3, 0}), false},
      {"a body cut short by the end of the file", {3, 1, {1, 1}, {}, stored_message(3, 4).substr(0, 300)},
       repeated(seven, 3), index_entries({2, 3, 0}), false},
      {"numbers missing in the middle", {6, 1, {1, 2, 1}, {}, stored_message(6, 1)},
       repeated(seven, 6), index_entries({2, 3, 5, 0, 0, 6}), false},
      {"a number repeated", {3, 2, {1}, {}, stored_message(2, 1) + stored_message(3, 1)},
       repeated(seven, 2), index_entries({2, 4}), false},
      {"packed base, low 2000", {2004, 2000, {1, 2, 1, 1, 3}, {}, ""}, block_of_sevens,
       index_entries({2, 3, 5, 6, 7}) + repeated(seven, 1019), false},
      {"packed base holding fewer messages than its high number", {2005, 2000, {1, 1}, {}, ""},
       "", index_entries({2, 3, 0, 0, 0, 0}) + repeated(zero, 1018), true},
      {"killed in the middle and at the end", {4, 1, {1, 2, 1, 1}, {1, 3}, ""}, repeated(seven, 4),
       index_entries({2, -3, 5, -6}), false},
      {"packed base with a killed message, grown", {2002, 2000, {2, 1, 1}, {0}, ""}, "",
       index_entries({-2, 4, 5}) + repeated(zero, 1021), true},
      {"high below low", {1999, 2000, {1, 1}, {}, ""}, "0123456789", "0123456789", false},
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

// Messages numbered outside low to high, or repeating the number before,
// get no entry; row 12 and a line for standard error say how many, and the
// rebuild goes on.
TEST_F(PackerTest, MessagesWithoutAnEntryAreReported) {
  write({3, 2, {1}, {}, stored_message(2, 1) + stored_message(3, 1) + stored_message(9, 1)},
        repeated(mbf(0), 1024));
  host::set_arguments(std::vector<std::string>{"vostrel"});
  EXPECT_EQ(run(), -1);
  EXPECT_EQ(row(12), "  MSGS: 2 messages without an index entry");
  EXPECT_EQ(host::run_notes(),
            std::vector<std::string>{
                "vostrel: msgs: 2 messages got no index entry (numbered outside low to high, or repeated)"});
  EXPECT_EQ(index().substr(0, 8), index_entries({2, 4}));
}

// A header that cannot be a message: the run ends with invalid data naming
// the base, the index left as it was.
TEST_F(PackerTest, DamagedBaseLeavesTheIndexAlone) {
  const std::string old_index = repeated(mbf(7), 4);
  const Base kCases[] = {
      low_one(4, {1, 0, 1}),
      {4, 1, {1, 1}, {}, stored_message(1, 1)},
  };
  for (const Base& b : kCases) {
    SetUp();
    write(b, old_index);
    EXPECT_EQ(run(), 2);
    EXPECT_EQ(row(11), "  msgs");
    EXPECT_EQ(row(13), "  File Error 13 has occured. Aborting...");
    EXPECT_EQ(index(), old_index);
  }
}

TEST_F(PackerTest, ShortIndexMessageBlanksRowsElevenToThirteen) {
  host::screen().write_at(12, 0, std::string(80, 'x'));
  write(low_one(5, ones(5)), "");
  EXPECT_EQ(run(), -1);
  EXPECT_EQ(row(12), "xx" + std::string(77, ' ') + "x");
}

TEST_F(PackerTest, MissingIndexIsReportedAndNotCreated) {
  write_file(dir_ / "msgs", message_file(low_one(2, ones(2))));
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
  write(low_one(2, ones(2)), repeated(mbf(0), 1024));
  write_file(dir_ / "MSGS.NDX", "another base's index");
  EXPECT_EQ(run(), -1);
  EXPECT_EQ(index(), index_entries({2, 3}) + repeated(mbf(0), 1022));
  EXPECT_EQ(read_file(dir_ / "MSGS.NDX"), "another base's index");
  EXPECT_EQ(run_state().NDX_PATH, "MSGS.NDX");
}

TEST_F(PackerTest, ReadOnlyIndexEndsTheRun) {
  write(low_one(2, ones(2)), "");
  set_read_only(dir_ / "msgs.Ndx", true);
  EXPECT_EQ(run(), 2);
  EXPECT_EQ(row(13), "  File Error 5 has occured. Aborting...");
}

// The entries and the zero fill go out in one write.
TEST_F(PackerTest, IndexIsWrittenInOneCall) {
  write(low_one(1030, ones(1030)), repeated(mbf(7), 1024));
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
    write(low_one(5, ones(5)), "");
    host::FaultyFiles faulty(host::posix_files());
    if (f.short_bytes >= 0) {
      faulty.short_write(1, static_cast<size_t>(f.short_bytes));
    } else {
      faulty.fail_call(1, f.error);
    }
    host::UseFiles use(faulty);
    EXPECT_EQ(run(), 2);
    EXPECT_TRUE(faulty.fired());
    EXPECT_EQ(row(11), f.reported ? "  INCREASE INDEX BLOCK SIZE FOR MSGS.NDX" : "  msgs.Ndx");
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
  const std::string old_index = repeated(mbf(7), 1024);
  for (const Fault& f : faults) {
    SCOPED_TRACE(f.name);
    SetUp();
    write(low_one(1500, ones(1500)), old_index);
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

// The .IDX brought to its base: only the records that differ are written,
// the last one last; when one before it differs, the last is zeroed first, so
// that a run ended on the way leaves an .IDX that does not name the base's
// last message (and the next run brings it to the base again).
TEST_F(PackerTest, IdxRecordsThatDifferAreWrittenTheLastOneLast) {
  write(low_one(3, {1, 1, 1}), repeated(mbf(0), 1024));
  const std::string base = message_file(low_one(3, {1, 1, 1}));
  auto record = [&](int k) {
    const std::string h = base.substr(128 * (k + 1), 128);
    return idx_record(128 * (k + 1), k + 1, h.substr(23, 25), h.substr(58, 25), h[0], 0);
  };
  const std::string right = record(0) + record(1) + record(2);
  std::string wrong = right;
  wrong[64 + 58] = '*';  // the second record's status
  run_state().IDX_PATH = "msgs.IDX";
  for (int fail_at : {0, 2}) {
    SCOPED_TRACE(fail_at);
    write_file(dir_ / "msgs.IDX", wrong + idx_empty(4));
    host::FaultyFiles faulty(host::posix_files());
    if (fail_at > 0) faulty.fail_call(fail_at, EIO);
    int code;
    {
      host::UseFiles use(faulty);
      code = testing::exit_code_of([] {
        const int16_t msgs = FOPEN("msgs", 0);
        formats::PcbBaseHeader n;
        formats::read_base_header(msgs, n);
        rebuild_idx(msgs, n, file_length(msgs));
        FCLOSE(msgs);
      });
    }
    if (fail_at == 0) {
      EXPECT_EQ(code, -1);
      EXPECT_EQ(faulty.calls(host::Call::kWrite), 3);  // the last zeroed, the second, the last
      EXPECT_EQ(hex(read_file(dir_ / "msgs.IDX")), hex(right));
    } else {
      EXPECT_EQ(code, 2);
      EXPECT_EQ(read_file(dir_ / "msgs.IDX"), wrong.substr(0, 128) + std::string(64, '\0') + idx_empty(4));
    }
  }
}

}  // namespace
}  // namespace vostrel
