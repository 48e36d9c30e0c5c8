/*
 * Checks that a forwarding wrapper asks its hook once about each call and then hands the call to
 * its target. A journal derived from the wrapper notes the kind, file name and byte count it is
 * shown, while the test builds the list of lines it expects beside each call. The two lists are
 * compared once at the end, so a missing, doubled or misplaced line fails the test. The calls work
 * on real files and build on each other: the listing feeds the open, and later calls use the
 * handles returned.
 */
#include "host/testing/forwarding_files.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/dos_error.h"
#include "host/listing.h"
#include "tests/support/test_support.h"

namespace vostrel::host {
namespace {

using testing::TempDir;

// Notes every call it is asked about as "kind name bytes".
class Journal : public ForwardingFiles {
 public:
  explicit Journal(Files& target) : ForwardingFiles(target) {}
  std::vector<std::string> seen;

 protected:
  // Returning 0 lets the call go on to the target.
  uint16_t fault(const CallSeen& call) override {
    // Indexed by the value of Call, so the names must stand in the enum's order; the assertion
    // below checks only how many there are.
    static const char* const kinds[] = {"open", "create", "close", "read", "write",
                                        "seek", "truncate", "remove", "list", "stat",
                                        "lock", "rename", "sync", "syncdir"};
    static_assert(sizeof kinds / sizeof kinds[0] == kCallKinds, "a name for every kind");
    seen.push_back(std::string(kinds[static_cast<size_t>(call.kind)]) + " " + call.name + " " +
                   std::to_string(call.bytes));
    return 0;
  }
};

// Every call of the interface reaches the hook, with the file a handle was
// opened or named under, and then the target, whose outcome comes back.
TEST(ForwardingFiles, AsksAboutEveryCallWithItsFile) {
  TempDir dir;
  testing::write_file(dir / "A.MSG", "abc");
  Journal j(posix_files());
  std::vector<std::string> want;
  auto expect = [&](const std::string& line) { want.push_back(line); };
  const std::string a = dir / "A.MSG";

  Listing listing;
  EXPECT_EQ(j.list_into(dir / "*.MSG", listing, true).value, 1);
  expect("list " + (dir / "*.MSG") + " 0");
  std::vector<Entry> entries;
  EXPECT_EQ(j.list(dir / "*.MSG", entries).value, 1);
  expect("list " + (dir / "*.MSG") + " 0");
  EXPECT_EQ(j.probe_list(dir / "*.MSG").dos_error, 0);
  expect("list " + (dir / "*.MSG") + " 0");
  Entry e;
  EXPECT_EQ(j.stat(a, e).dos_error, 0);
  expect("stat " + a + " 0");

  // Entry 0 is the search's only match. Access 2 is needed for the write, the truncation and the
  // exclusive lock that follow.
  const int h = static_cast<int>(j.open_listed(a, listing, 0, 2).value);
  expect("open " + a + " 0");
  uint8_t bytes[8] = {};
  EXPECT_EQ(j.read(h, bytes, sizeof bytes).value, 3);
  // The bytes noted are those asked for, 8, not the 3 that were read.
  expect("read " + a + " 8");
  EXPECT_EQ(j.seek(h, 0, 0).value, 0);
  expect("seek " + a + " 0");
  // Puts "ab" over the start of "abc", so the length is still 3 until the truncation cuts it to 2.
  EXPECT_EQ(j.write(h, bytes, 2).value, 2);
  expect("write " + a + " 2");
  EXPECT_EQ(j.length(h).value, 3);
  // length has no kind of its own and is noted as a seek; likewise sync_file_system below is noted
  // as a sync.
  expect("seek " + a + " 0");
  EXPECT_EQ(j.truncate(h, 2).dos_error, 0);
  expect("truncate " + a + " 0");
  EXPECT_EQ(j.lock(h).dos_error, 0);
  expect("lock " + a + " 0");
  EXPECT_EQ(j.sync(h).dos_error, 0);
  expect("sync " + a + " 0");
  EXPECT_EQ(j.sync_file_system(h).dos_error, 0);
  expect("sync " + a + " 0");
  EXPECT_EQ(j.close(h).dos_error, 0);
  expect("close " + a + " 0");
  const Io reopened = j.open(a, 0);
  EXPECT_EQ(reopened.dos_error, 0);
  expect("open " + a + " 0");
  // With a wait of 0 this works only because the first handle, which held the exclusive lock, is
  // closed by now.
  EXPECT_EQ(j.lock_shared(static_cast<int>(reopened.value), 0).dos_error, 0);
  expect("lock " + a + " 0");
  // Closed on the target directly, so the journal gets no line for it.
  posix_files().close(static_cast<int>(reopened.value));

  const int part = static_cast<int>(j.create_part(dir.path() + "/", "P.$$$").value);
  // The name noted is the directory as given with the part name joined on, even where the file has
  // no name on disk yet.
  expect("create " + dir.path() + "/P.$$$ 0");
  EXPECT_EQ(j.name_part(part, dir / "B.MSG", false).dos_error, 0);
  expect("rename " + (dir / "B.MSG") + " 0");
  EXPECT_EQ(j.close(part).dos_error, 0);
  // Naming the part changed the name kept for its handle: the close is noted under B.MSG, not
  // P.$$$.
  expect("close " + (dir / "B.MSG") + " 0");
  const Io created = j.create(dir / "C");
  EXPECT_EQ(created.dos_error, 0);
  expect("create " + (dir / "C") + " 0");
  posix_files().close(static_cast<int>(created.value));
  // The refusal is the target's own, as C exists; the hook was asked all the same, so a line is
  // expected.
  EXPECT_EQ(j.create_new(dir / "C").dos_error, kDosFileExists);
  expect("create " + (dir / "C") + " 0");
  EXPECT_EQ(j.remove(dir / "C").dos_error, 0);
  expect("remove " + (dir / "C") + " 0");
  EXPECT_EQ(j.sync_directory(dir.path() + "/").dos_error, 0);
  expect("syncdir " + dir.path() + "/ 0");
  EXPECT_EQ(j.seen, want);
  EXPECT_EQ(testing::read_file(a), "ab");
}

}  // namespace
}  // namespace vostrel::host
