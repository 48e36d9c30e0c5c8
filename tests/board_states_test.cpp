// Message bases and areas in the states a running board leaves them in,
// through the built program: a packed base (low number above 1) holding a
// killed message, and areas of more than 9,999 message files.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/stored_files.h"
#include "tests/support/test_support.h"

namespace vostrel::testing {
namespace {

const std::string kDate = "05 Jan 91  12:34:56";
constexpr int64_t k2GiB = int64_t{1} << 31;

// n bytes of the file at offset.
std::string bytes_at(const std::string& path, int64_t offset, size_t n) {
  std::string out(n, '\0');
  const int fd = ::open(path.c_str(), O_RDONLY);
  EXPECT_GE(fd, 0) << path;
  const ssize_t got = ::pread(fd, &out[0], n, static_cast<off_t>(offset));
  ::close(fd);
  out.resize(got > 0 ? static_cast<size_t>(got) : 0);
  return out;
}

int64_t size_of(const std::string& path) {
  return static_cast<int64_t>(std::filesystem::file_size(path));
}

// Row n of a screen dump, "" past its end.
std::string row(const RunResult& r, size_t n) {
  const std::vector<std::string> lines = dump_lines(r.out);
  return n < lines.size() ? lines[n] : "";
}

// A stored message as a board leaves it: header and body blocks, active
// flag 225 (226 when killed), the echo flag as given.
std::string board_message(double number, const std::string& subject, bool killed, char echo,
                          const std::string& text) {
  std::string h = stored_message(number, static_cast<uint8_t>(1 + (text.size() + 127) / 128));
  h.replace(10, 13, "01-05-9112:34");
  h.replace(23, 25, padded("ALL", 25, ' '));
  h.replace(58, 25, padded("SYSOP", 25, ' '));
  h.replace(83, 25, padded(subject, 25, ' '));
  h[120] = static_cast<char>(killed ? 226 : 225);
  h[121] = echo;
  return h.substr(0, 128) + padded(text, (text.size() + 127) / 128 * 128, ' ');
}

// One area: FidoNet directory fido/, message base msgs and its index.
struct Area {
  TempDir dir;
  Area() {
    make_dir(dir / "fido");
    write_file(dir / "area.cfg", config_text({{"Area", "fido/", "msgs"}}));
  }
  RunResult run(const char* mode) { return run_vostrel({"/G:area.cfg", mode}, dir.path()); }
  std::string read(const std::string& name) { return read_file(dir / name); }
  // An empty file of the given name in fido/ (the import never reads the
  // messages before the marker).
  void empty_message(int n) {
    const std::string path = dir / ("fido/" + std::to_string(n) + ".msg");
    const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
    ASSERT_GE(fd, 0) << path;
    ::close(fd);
  }
  void message(int n, const std::string& subject) {
    write_file(dir / ("fido/" + std::to_string(n) + ".msg"),
               fido_message("Ann", "All", subject, kDate, "Text of " + subject + "\r"));
  }
  void marker(int count) {
    write_file(dir / "fido/LASTMSG.PCB", std::string{static_cast<char>(count & 0xFF),
                                                     static_cast<char>(count >> 8)});
  }
};

// The subjects of the stored messages from block 2 on, in file order.
std::vector<std::string> stored_subjects(const std::string& file) {
  std::vector<std::string> out;
  for (const StoredMessage& m : walk_base(file)) {
    const std::string s = m.head.substr(83, 25);
    out.push_back(s.substr(0, s.find_last_not_of(' ') + 1));
  }
  return out;
}

// A packed base (messages 2000 to 2002, 2001 killed; an index of one block
// as the board keeps it, unused entries 0) takes two messages in; its index
// then names every header, the killed one negative. The export that follows
// sends the flagged message and refuses the killed one, clearing both flags.
TEST(BoardStates, PackedBaseWithAKilledMessageThenExport) {
  Area a;
  const std::string text(200, 't');
  std::string base = base_header(2002, 2000, 2);
  base += board_message(2000, "FLAGGED", false, 'E', text);   // blocks 2 to 4
  base += board_message(2001, "KILLED", true, 'E', "");       // block 5
  base += board_message(2002, "PLAIN", false, ' ', "short");  // blocks 6 and 7
  write_file(a.dir / "msgs", base);
  std::vector<double> board_index(1024, 0);
  board_index[0] = 2, board_index[1] = -5, board_index[2] = 6;
  write_file(a.dir / "msgs.NDX", index_entries(board_index));
  a.message(1, "OLD");
  a.message(2, "NEW ONE");
  a.message(3, "NEW TWO");
  a.marker(1);

  RunResult in = a.run("/I");

  ASSERT_EQ(in.exit_code, 1) << in.out;
  const std::string msgs = a.read("msgs");
  EXPECT_EQ(msgs.substr(0, 12), mbf(2004) + mbf(2000) + mbf(4));
  EXPECT_EQ(stored_subjects(msgs),
            (std::vector<std::string>{"FLAGGED", "KILLED", "PLAIN", "NEW ONE", "NEW TWO"}));
  std::vector<double> want(1024, 0);
  const double entries[] = {2, -5, 6, 8, 10};
  for (size_t k = 0; k < 5; ++k) want[k] = entries[k];
  EXPECT_EQ(hex(a.read("msgs.NDX")), hex(index_entries(want)));
  for (size_t k = 0; k < 5; ++k) {
    SCOPED_TRACE(k);
    const double block = entries[k] < 0 ? -entries[k] : entries[k];
    EXPECT_EQ(mbf_at(msgs, static_cast<size_t>(block - 1) * 128 + 1), 2000.0 + k);
  }

  RunResult out = a.run("/E");

  ASSERT_EQ(out.exit_code, 1) << out.out;
  const std::string sent = a.read("fido/4.msg");
  EXPECT_EQ(sent.substr(72, 8), std::string("FLAGGED") + '\0');
  EXPECT_NE(sent.find(text), std::string::npos);
  EXPECT_FALSE(exists(a.dir / "fido/5.msg"));
  // Both flags are cleared, the killed message's too; nothing else changes.
  std::string cleared = msgs;
  cleared[128 + 121] = ' ';
  cleared[4 * 128 + 121] = ' ';
  EXPECT_EQ(hex(a.read("msgs")), hex(cleared));
}

// An area that grew past 9,999 files: 1.msg to 10,012.msg without 10,006.msg
// (taken in and purged), the marker 10,005. The six new messages come in,
// in numeric order. Every file up to the marker is empty: the import never
// reads them.
TEST(BoardStates, AreaPastNineThousandNineHundredNinetyNineFiles) {
  Area a;
  for (int n = 1; n <= 10005; ++n) a.empty_message(n);
  for (int n = 10007; n <= 10012; ++n) a.message(n, std::to_string(n));
  a.marker(10005);
  write_file(a.dir / "msgs", base_header(0, 1, 0));
  write_file(a.dir / "msgs.NDX", index_entries(std::vector<double>(1024, 0)));

  RunResult r = a.run("/I");

  EXPECT_EQ(r.exit_code, 1) << r.out;
  EXPECT_EQ(stored_subjects(a.read("msgs")),
            (std::vector<std::string>{"10007", "10008", "10009", "10010", "10011", "10012"}));
  EXPECT_EQ(hex(a.read("fido/LASTMSG.PCB").substr(0, 2)), hex(std::string("\x1B\x27", 2)));  // 10,011
}

// A sparse message file of size bytes holding messages of 255 blocks each
// numbered from 1 (their bodies holes of zeros), the last one shorter so
// that they end at size (size is a whole number of blocks); its header's
// high number is the last one's, its active count active. The number of
// messages.
double sparse_base(const std::string& path, int64_t size, double active) {
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
  EXPECT_GE(fd, 0) << path;
  double number = 0;
  for (int64_t block = 2; (block - 1) * 128 < size; ) {
    const int64_t left = size / 128 - (block - 1);
    const auto blocks = static_cast<uint8_t>(std::min<int64_t>(left, 255));
    const std::string head = stored_message(++number, 1);
    std::string h = head.substr(0, 128);
    h[9] = static_cast<char>(blocks);
    EXPECT_EQ(::pwrite(fd, h.data(), h.size(), static_cast<off_t>((block - 1) * 128)), 128);
    block += blocks;
  }
  const std::string header = base_header(number, 1, active);
  EXPECT_EQ(::pwrite(fd, header.data(), header.size(), 0), 128);
  EXPECT_EQ(::ftruncate(fd, static_cast<off_t>(size)), 0);
  ::close(fd);
  return number;
}

// The limits of the format are never wrapped: a message that would end past
// byte 2^31 - 1 of the message file, take a number above 16,777,216 or raise
// the active count above 32,767 is not written; the run ends with a write fault naming the base. The messages
// stored before it stay whole, the rest of the base as it was. The bases are
// sparse files: messages of 255 blocks up to their size, or a header block
// and zeros past the limit of file offsets.
TEST(BoardStates, LimitsOfTheBaseEndTheRunBeforeAnythingPassesThem) {
  struct Case {
    const char* what;
    int64_t size;
    double high, low;  // of a base of no messages (high -1: as many as fill the size)
    int stored;  // of three new messages (two blocks each)
    double active = 1000;
  };
  const Case kCases[] = {
      {"a base ending 256 bytes below 2 GiB", k2GiB - 256, -1, 1, 1},
      {"a base ending 128 bytes below 2 GiB", k2GiB - 128, -1, 1, 0},
      {"a base of 4 GiB + 384 bytes", 2 * k2GiB + 384, 10, 1, 0},
      {"high number 16,777,215", 128, 16777215, 16777210, 1},
      {"high number 16,777,216", 128, 16777216, 16777210, 0},
      {"active count 32,766", 128, 40000, 7000, 1, 32766},
      {"active count 32,767", 128, 40000, 7000, 0, 32767},
  };
  for (Case c : kCases) {
    SCOPED_TRACE(c.what);
    Area a;
    if (c.high < 0) {
      c.high = sparse_base(a.dir / "msgs", c.size, c.active);
    } else {
      write_file(a.dir / "msgs", base_header(c.high, c.low, c.active));
      ASSERT_EQ(::truncate((a.dir / "msgs").c_str(), static_cast<off_t>(c.size)), 0);
    }
    const size_t entries = (static_cast<size_t>(std::max(0.0, c.high - c.low + 1)) + 4) / 1024 * 1024 + 1024;
    write_file(a.dir / "msgs.NDX", index_entries(std::vector<double>(entries, 0)));
    for (int n = 1; n <= 4; ++n) a.message(n, "NEW " + std::to_string(n));
    a.marker(1);

    RunResult r = a.run("/I");

    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(row(r, 11), "  msgs");
    EXPECT_EQ(row(r, 13), "  File Error 29 has occured. Aborting...");
    const std::string base = a.dir / "msgs";
    ASSERT_EQ(size_of(base), c.size + c.stored * 256);
    EXPECT_EQ(hex(bytes_at(base, 0, 128)),
              hex(base_header(c.high + c.stored, c.low, c.active + c.stored)));
    if (c.stored == 1) {
      const std::string stored = bytes_at(base, c.size, 256);
      EXPECT_EQ(mbf_at(stored, 1), c.high + 1);
      EXPECT_EQ(stored[9], 2);
      EXPECT_EQ(stored.substr(83, 6), "NEW 2 ");
      EXPECT_EQ(stored.substr(128, 15), "Text of NEW 2\xE3 ");
    }
    EXPECT_EQ(size_of(a.dir / "msgs.NDX"), static_cast<int64_t>(entries * 4));
    // The marker names the last file taken.
    EXPECT_EQ(hex(a.read("fido/LASTMSG.PCB").substr(0, 2)), hex(std::string{static_cast<char>(1 + c.stored), 0}));
  }
}

// LASTMSG.PCB cannot count more than 65,535 message files. With 65,536 in
// the area, the marker run and the import end with invalid data naming the
// marker before anything of the area is written (the marker run would store
// the count cut to 16 bits, 0); with 65,535 files, all imported, so does the
// export before it makes a 65,536th.
TEST(BoardStates, AreaOfMoreFilesThanTheMarkerHoldsEndsTheRun) {
  Area a;
  for (int n = 1; n <= 65536; ++n) a.empty_message(n);
  a.marker(65535);
  const std::string base = base_header(1, 1, 1) + board_message(1, "FLAGGED", false, 'E', "text");
  write_file(a.dir / "msgs", base);
  const std::string index = index_entries({2}) + index_entries(std::vector<double>(1023, 0));
  write_file(a.dir / "msgs.NDX", index);

  for (const char* mode : {"/LM", "/I", "/E"}) {
    SCOPED_TRACE(mode);
    if (mode[1] == 'E') std::filesystem::remove(a.dir / "fido/65536.msg");
    RunResult r = a.run(mode);
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(row(r, 11), "  fido/LASTMSG.PCB");
    EXPECT_EQ(row(r, 13), "  File Error 13 has occured. Aborting...");
    EXPECT_EQ(r.err, "vostrel: File Error 13 (invalid data): fido/LASTMSG.PCB\n");
    EXPECT_EQ(row(r, 7), "") << "no count reported";
    EXPECT_EQ(hex(a.read("msgs")), hex(base)) << "the flag stays for a later run";
    EXPECT_EQ(a.read("msgs.NDX"), index);
    EXPECT_EQ(a.read("fido/LASTMSG.PCB").substr(0, 2), std::string("\xFF\xFF", 2));
  }
  EXPECT_FALSE(exists(a.dir / "fido/65536.msg"));
}

}  // namespace
}  // namespace vostrel::testing
