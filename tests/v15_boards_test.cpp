// Boards of version 15 through the built program: bases with the .IDX their
// board reads, built byte by byte from the layout of its records, imported
// into and exported from beside a base of version 14.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/stored_files.h"
#include "tests/support/test_support.h"

namespace vostrel::testing {
namespace {

const std::string kDate = "05 Jan 91  12:34:00";
constexpr uint16_t kJanuary5th1991 = 33242;

// One stored message of a board: its number and its fields.
struct BoardMessage {
  double number;
  PcbMessage m;
  uint16_t julian;  // the julian day of m.date
};

// A message as the board stores it.
BoardMessage message(double number, char status, bool killed, const std::string& date,
                     uint16_t julian) {
  BoardMessage b{number, PcbMessage{}, julian};
  b.m.echo = ' ';
  b.m.status = status;
  b.m.active = killed ? 226 : 225;
  b.m.date = date;
  b.m.to = "SYSOP";
  b.m.from = "CALLER " + std::to_string(static_cast<int>(number));
  b.m.text = "Stored text of " + std::to_string(static_cast<int>(number)) + "\xE3";
  return b;
}

// The two messages each area's import stores, 1.MSG having been taken in
// before: two blocks each, status blank, their date 01-05-91.
std::vector<BoardMessage> imported(double first) {
  std::vector<BoardMessage> out;
  for (int i = 0; i < 2; ++i) {
    BoardMessage b{first + i, PcbMessage{}, kJanuary5th1991};
    b.m.to = "ALL";
    b.m.from = "ANN SMITH";
    b.m.text = "Text\xE3";
    out.push_back(b);
  }
  return out;
}

// A base as a board keeps it: the message file, its .NDX (an entry by
// number, 1024 of them) and its .IDX (a record by number, low to high).
struct Board {
  std::string messages;
  std::string ndx;
  std::string idx;
};

Board board(double high, double low, const std::vector<BoardMessage>& stored, double active) {
  Board b;
  b.messages = base_header(high, low, active);
  std::vector<std::string> records;
  std::vector<double> entries;
  for (double n = low; n <= high; ++n) {
    records.push_back(idx_empty(static_cast<int32_t>(n)));
    entries.push_back(0);
  }
  for (const BoardMessage& s : stored) {
    const auto offset = static_cast<int32_t>(b.messages.size());
    const bool killed = s.m.active == 226;
    const auto k = static_cast<size_t>(s.number - low);
    records[k] = idx_record(killed ? -offset : offset, static_cast<int32_t>(s.number), s.m.to,
                            s.m.from, s.m.status, s.julian);
    entries[k] = (killed ? -1 : 1) * static_cast<double>(offset / 128 + 1);
    b.messages += pcb_message(s.m, s.number);
  }
  for (const std::string& r : records) b.idx += r;
  entries.resize(1024, 0);
  b.ndx = index_entries(entries);
  return b;
}

// One area of the table: its base before the import, and which indexes the
// board keeps.
struct Case {
  const char* name;
  double high, low;
  std::vector<BoardMessage> stored;
  double active;
  bool ndx, idx;
  std::string idx_before;  // "" for the board's own
};

std::vector<BoardMessage> with(std::vector<BoardMessage> a, const std::vector<BoardMessage>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

std::vector<Case> cases() {
  const std::vector<BoardMessage> killed = {
      message(1, '*', false, "03-24-93", 34051), message(2, ' ', true, "03-24-93", 34051),
      message(3, '-', false, "04-05-24", 45386), message(4, '+', true, "04-05-24", 45386)};
  const std::vector<BoardMessage> packed = {
      message(1, ' ', false, "04-05-24", 45386), message(3, ' ', false, "04-05-24", 45386),
      message(4, '$', false, "04-05-24", 45386), message(6, '%', false, "04-05-24", 45386)};
  const std::vector<BoardMessage> low_2000 = {
      message(2000, ' ', false, "02-29-24", 45350), message(2001, '-', false, "12-31-78", 65379),
      message(2002, '!', false, "01-01-79", 28855), message(2003, '~', false, "12-31-99", 36524)};
  const std::vector<BoardMessage> two = {message(1, ' ', false, "04-05-24", 45386),
                                         message(2, ' ', false, "04-05-24", 45386)};
  // What a program that kept only the .NDX left: the records of the first
  // two messages, none for the others.
  const std::string short_idx = board(2001, 2000, {low_2000[0], low_2000[1]}, 2).idx;
  return {
      {"a fresh base of version 15", 0, 1, {}, 0, true, true, ""},
      {"killed messages", 4, 1, killed, 4, true, true, ""},
      {"a packed base, numbers 2, 5 and 7 without a message", 7, 1, packed, 4, true, true, ""},
      {"low 2000, an .IDX that names two of its four", 2003, 2000, low_2000, 4, true, true,
       short_idx},
      {"a board that keeps no .NDX", 2, 1, two, 2, false, true, ""},
      {"a base of version 14", 2, 1, two, 2, true, false, ""},
  };
}

std::string area_dir(size_t a) { return "f" + std::to_string(a); }
std::string base_name(size_t a) { return "b" + std::to_string(a); }

// After an import of two messages into each area, every .IDX record and
// .NDX entry is the one the layout gives for the base the board then holds;
// a board without .NDX gets none, a base of version 14 no .IDX; exit code 1
// (nothing is missing).
TEST(V15Boards, ImportKeepsEveryIndexRecordAndEntry) {
  TempDir dir;
  const std::vector<Case> table = cases();
  std::vector<AreaConfig> areas;
  for (size_t a = 0; a < table.size(); ++a) {
    const Case& c = table[a];
    areas.push_back({c.name, area_dir(a) + "/", base_name(a)});
    make_dir(dir / area_dir(a));
    write_file(dir / (area_dir(a) + "/1.msg"), fido_message("Old", "All", "Old", kDate, "old\r"));
    for (int i = 2; i <= 3; ++i) {
      write_file(dir / (area_dir(a) + "/" + std::to_string(i) + ".msg"),
                 fido_message("Ann Smith", "All", "Hello", kDate, "Text\r"));
    }
    write_file(dir / (area_dir(a) + "/LASTMSG.PCB"), std::string("\x01\x00", 2));
    const Board b = board(c.high, c.low, c.stored, c.active);
    write_file(dir / base_name(a), b.messages);
    if (c.ndx) write_file(dir / (base_name(a) + ".NDX"), b.ndx);
    if (c.idx) write_file(dir / (base_name(a) + ".IDX"), c.idx_before.empty() ? b.idx : c.idx_before);
  }
  write_file(dir / "v.cfg", config_text(areas));

  const RunResult r = run_vostrel({"/I", "/G:v.cfg"}, dir.path());
  EXPECT_EQ(r.exit_code, 1) << r.out;

  for (size_t a = 0; a < table.size(); ++a) {
    const Case& c = table[a];
    SCOPED_TRACE(c.name);
    const Board want = board(c.high + 2, c.low, with(c.stored, imported(c.high + 1)), c.active + 2);
    const std::string base = read_file(dir / base_name(a));
    EXPECT_EQ(hex(base.substr(0, 12)), hex(want.messages.substr(0, 12)));
    ASSERT_EQ(base.size(), want.messages.size());
    EXPECT_EQ(exists(dir / (base_name(a) + ".NDX")), c.ndx);
    if (c.ndx) {
      EXPECT_EQ(hex(read_file(dir / (base_name(a) + ".NDX"))), hex(want.ndx));
    }
    EXPECT_EQ(exists(dir / (base_name(a) + ".IDX")), c.idx);
    if (c.idx) {
      const std::string idx = read_file(dir / (base_name(a) + ".IDX"));
      ASSERT_EQ(idx.size(), want.idx.size());
      for (size_t k = 0; k * 64 < idx.size(); ++k) {
        EXPECT_EQ(hex(idx.substr(k * 64, 64)), hex(want.idx.substr(k * 64, 64))) << "record " << k;
      }
    }
  }
}

// The export walks the .IDX when the base has one, the board's own index:
// beside a .NDX that names nothing, and without a .NDX. Clearing the flags
// changes nothing the .IDX holds.
TEST(V15Boards, ExportWalksTheIdx) {
  TempDir dir;
  std::vector<BoardMessage> stored = {message(1, ' ', false, "04-05-24", 45386),
                                      message(2, ' ', false, "04-05-24", 45386),
                                      message(4, ' ', false, "04-05-24", 45386)};
  stored[0].m.echo = 'E';
  stored[2].m.echo = 'E';
  const Board b = board(4, 1, stored, 3);
  std::vector<AreaConfig> areas;
  for (size_t a = 0; a < 2; ++a) {
    areas.push_back({"Area", area_dir(a) + "/", base_name(a)});
    make_dir(dir / area_dir(a));
    write_file(dir / base_name(a), b.messages);
    write_file(dir / (base_name(a) + ".IDX"), b.idx);
  }
  write_file(dir / (base_name(0) + ".NDX"), index_entries(std::vector<double>(1024, 0)));
  write_file(dir / "v.cfg", config_text(areas));

  const RunResult r = run_vostrel({"/E", "/G:v.cfg"}, dir.path());
  EXPECT_EQ(r.exit_code, 1) << r.out;
  for (size_t a = 0; a < 2; ++a) {
    SCOPED_TRACE(a);
    EXPECT_TRUE(exists(dir / (area_dir(a) + "/2.msg")));
    EXPECT_TRUE(exists(dir / (area_dir(a) + "/3.msg")));
    EXPECT_FALSE(exists(dir / (area_dir(a) + "/4.msg")));
    std::string cleared = b.messages;
    cleared[128 + 121] = ' ';
    cleared[128 + 4 * 128 + 121] = ' ';
    EXPECT_EQ(read_file(dir / base_name(a)), cleared);
    EXPECT_EQ(read_file(dir / (base_name(a) + ".IDX")), b.idx);
  }
  EXPECT_FALSE(exists(dir / (base_name(1) + ".NDX")));
}

// An empty base (of version 15 with its .IDX, or 14) and a FidoNet directory
// whose marker has taken 1.msg: the run of options takes 2.msg, the message
// file given, into the base.
void import_one(const TempDir& dir, bool v15, const std::string& message,
                const std::vector<std::string>& options) {
  make_dir(dir / "f");
  write_file(dir / "f/1.msg", fido_message("Old", "All", "Old", kDate, "old\r"));
  write_file(dir / "f/2.msg", message);
  write_file(dir / "f/LASTMSG.PCB", std::string("\x01\x00", 2));
  const Board b = board(0, 1, {}, 0);
  write_file(dir / "b", b.messages);
  write_file(dir / "b.NDX", b.ndx);
  if (v15) write_file(dir / "b.IDX", b.idx);
  write_file(dir / "v.cfg", config_text({{"Area", "f/", "b"}}));
  ASSERT_EQ(run_vostrel(options, dir.path()).exit_code, 1);
}

// A name of 35 characters and a subject of 71 go whole into extended header
// records on a base of version 15 (the subject cut to the 60 a record
// holds), the header's fields keep what they hold; the export takes them from
// the records and sends the text after them, no record byte in it. On a base
// of version 14 the same message gets no record.
TEST(V15Boards, LongNamesAndSubjectsRoundTrip) {
  const std::string name = "Johann Sebastian Bach-Abendroth Xy";  // 34
  const std::string from = name + "z";                              // 35
  std::string subject;
  while (subject.size() < 71) subject += "Subject words ";
  subject.resize(71);
  auto upper = [](std::string t) {
    for (char& c : t) {
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    }
    return t;
  };
  for (bool v15 : {true, false}) {
    SCOPED_TRACE(v15 ? "version 15" : "version 14");
    TempDir dir;
    ASSERT_NO_FATAL_FAILURE(import_one(dir, v15, fido_message(from, "All", subject, kDate, "Text\r"),
                                       {"/I", "/G:v.cfg"}));

    std::string base = read_file(dir / "b");
    const std::vector<StoredMessage> stored = walk_base(base);
    ASSERT_EQ(stored.size(), 1u);
    const std::string& head = stored[0].head;
    EXPECT_EQ(head.substr(58, 25), upper(from).substr(0, 25));
    EXPECT_EQ(head.substr(83, 25), upper(subject).substr(0, 24) + " ");
    const std::string records = std::string("\xFF\x40") + "FROM   :" + padded(upper(from), 60, ' ') + "N\xE3" +
                                std::string("\xFF\x40") + "SUBJECT:" + upper(subject).substr(0, 60) + "N\xE3";
    if (v15) {
      EXPECT_EQ(static_cast<uint8_t>(head[126]), 0x06);
      EXPECT_EQ(stored[0].body.substr(0, 144), records);
      EXPECT_EQ(stored[0].body.substr(144, 5), "Text\xE3");
      EXPECT_EQ(stored[0].blocks(), 3);  // 149 bytes of body
    } else {
      EXPECT_EQ(head[126], ' ');
      EXPECT_EQ(stored[0].body.substr(0, 5), "Text\xE3");
      EXPECT_EQ(stored[0].blocks(), 2);
    }

    base[128 + 121] = 'E';
    write_file(dir / "b", base);
    make_dir(dir / "out");
    write_file(dir / "v.cfg", config_text({{"Area", "out/", "b"}}));
    ASSERT_EQ(run_vostrel({"/E", "/G:v.cfg"}, dir.path()).exit_code, 1);
    const std::string sent = read_file(dir / "out/2.msg");
    ASSERT_GT(sent.size(), 190u);
    const std::string want_from = v15 ? "Johann Sebastian Bach-Abendroth Xyz" : "Johann Sebastian Bach-Abe";
    EXPECT_EQ(sent.substr(0, 36), padded(want_from, 36, '\0'));
    EXPECT_EQ(sent.substr(72, 72), padded(upper(subject).substr(0, v15 ? 60 : 24), 72, '\0'));
    EXPECT_EQ(sent.find('\xFF'), std::string::npos);
    EXPECT_EQ(sent.find("FROM   :"), std::string::npos);
    EXPECT_EQ(sent.substr(190, 5), "Text\r");
  }
}


// A no-break space and "@" at the start of a text are, in code page 437,
// the id of an extended header: the import stores a blank for the space, so
// that neither the board nor the export takes the text for a record.
TEST(V15Boards, TextThatBeginsWithARecordsIdStaysText) {
  for (bool v15 : {true, false}) {
    SCOPED_TRACE(v15 ? "version 15" : "version 14");
    TempDir dir;
    ASSERT_NO_FATAL_FAILURE(import_one(
        dir, v15, fido_message("Ann", "All", "At", kDate, "\xC2\xA0@home\r"), {"/I", "/8", "/G:v.cfg"}));
    std::string base = read_file(dir / "b");
    const std::vector<StoredMessage> stored = walk_base(base);
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].body.substr(0, 7), " @home\xE3");

    base[128 + 121] = 'E';
    write_file(dir / "b", base);
    make_dir(dir / "out");
    write_file(dir / "v.cfg", config_text({{"Area", "out/", "b"}}));
    ASSERT_EQ(run_vostrel({"/E", "/G:v.cfg"}, dir.path()).exit_code, 1);
    EXPECT_EQ(read_file(dir / "out/2.msg").substr(190, 7), " @home\r");
  }
}

}  // namespace
}  // namespace vostrel::testing
