// The recorder of a run's updates: every update the calls make is in its log
// in order, with the bytes and the place, and the log applied to the disk
// before gives the disk after.
#include "tests/support/update_recorder.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "host/testing/seams.h"
#include "tests/support/stored_files.h"
#include "tests/support/test_support.h"

namespace vostrel::testing::power_cut {
namespace {

int put(host::Files& f, int handle, const std::string& bytes) {
  return static_cast<int>(
      f.write(handle, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()).value);
}

// An update as text: "write FILE AT BYTES", "length FILE N", "sync FILE",
// "link FILE PATH", "unlink PATH", "rename FILE FROM PATH", "syncdir PATH".
std::string text(const Update& u) {
  const std::string f = std::to_string(u.file);
  switch (u.kind) {
    case Update::kWrite: return "write " + f + " " + std::to_string(u.at) + " " + u.bytes;
    case Update::kLength: return "length " + f + " " + std::to_string(u.at);
    case Update::kSync: return "sync " + f;
    case Update::kLink: return "link " + f + " " + u.path;
    case Update::kUnlink: return "unlink " + u.path;
    case Update::kRename: return "rename " + f + " " + u.from + " " + u.path;
    case Update::kSyncDirectory: return "syncdir " + u.path;
  }
  return "";
}

void run_calls(host::Files& r) {
  // In place, then at the end, then the end moved back by a write of nothing.
  const int base = static_cast<int>(r.open("Base/M", 2).value);
  put(r, base, "HEAD");
  r.seek(base, 0, 2);
  put(r, base, "msg1");
  r.seek(base, 6, 0);
  r.write(base, nullptr, 0);
  r.sync(base);
  // A marker: its count written and the file cut after it, then, after a
  // write of the base, its count written again in place.
  const int marker = static_cast<int>(r.open("in/lastmsg.pcb", 2).value);
  put(r, marker, std::string("\x02\x00", 2));
  r.truncate(marker, 2);
  r.seek(base, 0, 2);
  put(r, base, "m2");
  r.seek(marker, 0, 0);
  put(r, marker, std::string("\x05\x01", 2));
  r.close(marker);
  // A new file without a name, named; a log emptied; a new file, removed.
  const int part = static_cast<int>(r.create_part("out/", "VOSTREL.$$$").value);
  put(r, part, "new message");
  r.sync(part);
  r.name_part(part, "out/2.msg", false);
  r.sync_directory("OUT\\");
  r.close(part);
  const int log = static_cast<int>(r.create("VOSTREL.LOG").value);
  put(r, log, "log");
  r.close(log);
  const int temp = static_cast<int>(r.create_new("out/T").value);
  r.close(temp);
  r.remove("OUT/t");
  r.sync_directory("");
  r.close(base);
}

TEST(UpdateRecorder, LogsEveryUpdateInOrderWithItsBytes) {
  for (bool named_parts : {false, true}) {
    SCOPED_TRACE(named_parts ? "named parts" : "files without names");
    TempDir dir;
    for (const char* d : {"/Base", "/in", "/out"}) make_dir(dir.path() + d);
    write_file(dir / "Base/M", "head");
    write_file(dir / "in/LASTMSG.PCB", std::string("\x01\x00old", 5));
    write_file(dir / "vostrel.log", "old log");
    const Disk before = read_disk(dir.path());
    UpdateRecorder recorder(host::posix_files(), dir.path());
    {
      std::unique_ptr<host::NamedPartsOnly> only;
      if (named_parts) only = std::make_unique<host::NamedPartsOnly>();
      InDirectory in(dir.path());
      run_calls(recorder);
    }
    const Log& log = recorder.log();
    std::vector<std::string> seen;
    for (const Update& u : log.updates) seen.push_back(text(u));
    // Files 0 to 2 were there before (in the order of the walk); 3 is the
    // part, 4 the temporary file.
    auto number = [&](const std::string& path) {
      for (size_t f = 0; f < log.files.size(); ++f) {
        if (log.files[f] == path) return std::to_string(f);
      }
      return std::string("?");
    };
    const std::string b = number("Base/M"), m = number("in/LASTMSG.PCB"), l = number("vostrel.log");
    std::vector<std::string> want = {
        "write " + b + " 0 HEAD", "write " + b + " 4 msg1", "length " + b + " 6", "sync " + b,
        "write " + m + " 0 " + std::string("\x02\x00", 2), "length " + m + " 2",
        "write " + b + " 6 m2", "write " + m + " 0 " + std::string("\x05\x01", 2),
    };
    if (named_parts) {
      want.push_back("link 3 out/VOSTREL.$$$");
      want.push_back("write 3 0 new message");
      want.push_back("sync 3");
      want.push_back("rename 3 out/VOSTREL.$$$ out/2.msg");
    } else {
      want.push_back("write 3 0 new message");
      want.push_back("sync 3");
      want.push_back("link 3 out/2.msg");
    }
    for (const std::string& w : {std::string("syncdir out"), "length " + l + " 0", "write " + l + " 0 log",
                                 std::string("link 4 out/T"), std::string("unlink out/T"),
                                 std::string("syncdir ")}) {
      want.push_back(w);
    }
    EXPECT_EQ(seen, want);
    EXPECT_EQ(log.files.size(), 5u);
    const Disk after = read_disk(dir.path());
    EXPECT_EQ(after.files.at("in/LASTMSG.PCB"), std::string("\x05\x01", 2));
    EXPECT_EQ(apply_all(before, log), after);
  }
}

}  // namespace
}  // namespace vostrel::testing::power_cut
