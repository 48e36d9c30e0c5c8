// Hostile input, end to end: message files, message bases, indexes and
// configurations as a damaged disk or another program may leave them, run
// through the built program. Each case gets its prescribed result, within a
// bound on time and memory, never a crash or a hang.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "tests/robust_fixture.h"
#include "tests/support/test_support.h"

namespace vostrel::testing::robust {
namespace {

// A run that needs more than this is a runaway, whatever the machine.
constexpr long kMemoryBoundKb = 2L * 1024 * 1024;

std::string import_config(const std::string& dir = "in/", const std::string& base = "base/M") {
  return "1:2/3\r\nvostrel.log\r\nArea\r\n" + dir + "\r\n" + base + "\r\n";
}

// A FidoNet directory holding 1.msg and the given 2.msg, no marker, and an
// empty base with an index of 1024 entries: the import takes both files in.
void import_pair(const std::string& root, const std::string& second) {
  make_dir(root + "/in");
  make_dir(root + "/base");
  write_file(root + "/robust.cfg", import_config());
  write_file(root + "/in/1.msg", fido_message("First One", "All", "First", "first\r"));
  write_file(root + "/in/2.msg", second);
  const Base b = build_base({});
  write_file(root + "/base/M", b.messages);
  write_file(root + "/base/M.NDX", b.index);
}

std::string field(const std::string& head, size_t at, size_t width) { return head.substr(at, width); }

// The messages the import appended to an empty base: all but the first
// (1.msg) belong to 2.msg.
Walk second_message(const std::string& root) {
  Walk w = walk_base(read_file(root + "/base/M"));
  EXPECT_TRUE(w.whole) << "the walk from block 2 breaks";
  EXPECT_GE(w.heads.size(), 2u);
  return w;
}

void expect_base(const std::string& root, size_t messages) {
  const Walk w = walk_base(read_file(root + "/base/M"));
  EXPECT_TRUE(w.whole);
  EXPECT_EQ(w.heads.size(), messages);
}

std::string full_message() {
  return fido_message("Tru Ncated", "Some Body", "Truncated", "never seen\r");
}

std::string origin_tail() {
  return "\r \r \r--- Vostrel 1.03\r * Origin: This Space Reserved For Origin Line (1:2/3)\r" +
         std::string(1, '\0');
}

// The body of an exported message file (after its 190-byte header).
std::string exported_body(const std::string& msg) { return msg.size() > 190 ? msg.substr(190) : ""; }

// Base header bytes for a damaged number.
std::string with_number(const std::string& base, size_t at, const std::string& bytes) {
  std::string b = base;
  b.replace(at, 4, bytes);
  return b;
}

std::string row(const std::vector<std::string>& rows, size_t n) { return n < rows.size() ? rows[n] : ""; }

struct Hostile {
  const char* name;
  std::function<void(const std::string& root)> setup;
  std::vector<std::string> args;
  int exit_code;
  std::function<void(const std::string& root, const BoundedRun& run)> check;
};

const std::vector<std::string> kImport = {"/G:robust.cfg", "/I"};
const std::vector<std::string> kExport = {"/G:robust.cfg", "/E"};

// Truncated message files: what is there of the header is taken, the rest
// reads as empty; the body is empty.
Hostile truncated(const char* name, size_t bytes) {
  return {name,
          [bytes](const std::string& root) { import_pair(root, full_message().substr(0, bytes)); },
          kImport, 1,
          [bytes](const std::string& root, const BoundedRun&) {
            const Walk w = second_message(root);
            ASSERT_EQ(w.heads.size(), 2u);
            const std::string& h = w.heads[1];
            EXPECT_EQ(static_cast<uint8_t>(h[9]), 1) << "an empty body takes the header block only";
            EXPECT_EQ(field(h, 58, 25), fill(bytes >= 36 ? "TRU NCATED" : "AUTHOR UNKNOWN", 25, ' '));
            EXPECT_EQ(field(h, 23, 25), fill(bytes >= 45 ? "SOME BODY" : "ALL", 25, ' '));
            EXPECT_EQ(field(h, 83, 25), fill(bytes >= 81 ? "TRUNCATED" : "???", 25, ' '));
            EXPECT_EQ(marker_value(root + "/in/LASTMSG.PCB"), 2);
          }};
}

// A damaged message file (what damage makes of a sound one): the run ends
// with DOS error 13 before anything is written.
Hostile damaged_base(const char* name, bool import,
                     std::function<std::string(const std::string&)> damage) {
  return {name,
          [import, damage](const std::string& root) {
            if (import) {
              import_pair(root, fido_message("Ann", "All", "Two", "two\r"));
              write_file(root + "/base/M", damage(read_file(root + "/base/M")));
            } else {
              Base b = build_base({Stored{'E', ' ', "ONE", "one\xE3"}});
              b.messages = damage(b.messages);
              export_area(root, "robust.cfg", b);
            }
            write_file(root + "/before.copy", read_file(root + "/base/M") + read_file(root + "/base/M.NDX"));
          },
          import ? kImport : kExport, 2,
          [import](const std::string& root, const BoundedRun& run) {
            const std::vector<std::string> rows = dump_lines(run.out);
            EXPECT_EQ(row(rows, 11), "  base/M");
            EXPECT_EQ(row(rows, 13), "  File Error 13 has occured. Aborting...");
            EXPECT_EQ(row(rows, 15), "  Exit Errorlevel 2");
            EXPECT_EQ(read_file(root + "/base/M") + read_file(root + "/base/M.NDX"),
                      read_file(root + "/before.copy"))
                << "nothing is written for a damaged base";
            EXPECT_FALSE(exists(root + "/in/LASTMSG.PCB"));
            if (!import) {
              EXPECT_TRUE(msg_files(root + "/out").empty());
            }
          }};
}

// A base header number no sound base holds.
Hostile damaged_number(const char* name, bool import, size_t at, const std::string& bytes) {
  return damaged_base(name, import,
                      [at, bytes](const std::string& b) { return with_number(b, at, bytes); });
}

// The index rebuild over a base whose one old message (a header block and one
// body block) claims the given block count, when 2.msg is appended: the
// entry the walk gives the new message, and the message at the file's end.
// A stored message whose block count is 0 (the walk stops there) or runs
// past the end of the file (a message cut off: it is taken away before the
// new message is appended in its place).
Hostile rebuild_over(const char* name, uint8_t blocks, double second_entry, size_t messages_after) {
  return {name,
          [blocks](const std::string& root) {
            import_pair(root, fido_message("Ann", "All", "Two", "two\r"));
            write_file(root + "/in/LASTMSG.PCB", std::string("\x01\x00", 2));
            const Base b = build_base({Stored{' ', ' ', "OLD", "old\xE3", blocks}});
            write_file(root + "/base/M", b.messages);
            write_file(root + "/base/M.NDX", b.index);
          },
          kImport, 1,
          [second_entry, messages_after](const std::string& root, const BoundedRun&) {
            const std::string index = read_file(root + "/base/M.NDX");
            ASSERT_EQ(index.size(), 4096u);
            EXPECT_EQ(index.substr(0, 12), mbf(2) + mbf(second_entry) + mbf(0));
            EXPECT_EQ(read_file(root + "/base/M").size(), (1 + 2 * messages_after) * 128u)
                << "appended at the end";
          }};
}

std::vector<Hostile> cases() {
  std::vector<Hostile> t;
  t.push_back(truncated("MessageFileOf0Bytes", 0));
  t.push_back(truncated("MessageFileOf100Bytes", 100));
  t.push_back(truncated("MessageFileOf189Bytes", 189));
  t.push_back(truncated("MessageFileOf190Bytes", 190));

  t.push_back({"BodyOf1MBWithoutLineEnd",
               [](const std::string& root) {
                 import_pair(root, fido_message("Big", "All", "Big", std::string(1 << 20, 'x')));
               },
               kImport, 1,
               [](const std::string& root, const BoundedRun&) {
                 const Walk w = second_message(root);
                 std::string text;
                 for (size_t i = 1; i < w.heads.size(); ++i) {
                   EXPECT_LE(static_cast<uint8_t>(w.heads[i][9]), 255);
                   EXPECT_EQ(field(w.heads[i], 83, 25), fill("BIG", 25, ' '));
                   std::string body = w.bodies[i];
                   body.erase(body.find_last_not_of(' ') + 1);
                   EXPECT_EQ(body.back(), '\xE3') << "each part holds whole lines";
                   size_t line = 0;
                   for (char c : body) {
                     line = c == '\xE3' ? 0 : line + 1;
                     ASSERT_LE(line, 78u) << "a stored line longer than 78";
                   }
                   text += body;
                 }
                 std::string letters;
                 for (char c : text) {
                   if (c != '\xE3') letters += c;
                 }
                 EXPECT_EQ(letters.size(), 1u << 20) << "every byte of the body is stored";
                 EXPECT_EQ(letters.find_first_not_of('x'), std::string::npos);
               }});

  t.push_back({"NameOf36BytesWithoutNul",
               [](const std::string& root) {
                 std::string m = fido_message("", "Reader", "Names", "body\r");
                 m.replace(0, 36, std::string(36, 'N'));
                 import_pair(root, m);
               },
               kImport, 1,
               [](const std::string& root, const BoundedRun&) {
                 const Walk w = second_message(root);
                 ASSERT_EQ(w.heads.size(), 2u);
                 EXPECT_EQ(field(w.heads[1], 58, 25), std::string(25, 'N'));
                 EXPECT_EQ(field(w.heads[1], 23, 25), fill("READER", 25, ' '));
               }});

  // Index entries past the end of the message file, 0, negative (naming the
  // header of a message that is not killed), and a walk longer than the
  // index: the entries that name a header export, the others are passed over.
  t.push_back({"IndexPointsPastTheEndOrAtBlock0",
               [](const std::string& root) {
                 Base b = build_base({Stored{'E', ' ', "ONE", "one\xE3"}, Stored{'E', ' ', "TWO", "two\xE3"},
                                      Stored{'E', ' ', "THREE", "three\xE3"}, Stored{'E', ' ', "FOUR", "four\xE3"},
                                      Stored{'E', ' ', "FIVE", "five\xE3"}});
                 const std::string real = b.index.substr(12, 4);
                 b.index = mbf(999999) + mbf(0) + mbf(-4) + real;  // 4 entries for 5 messages
                 export_area(root, "robust.cfg", b);
               },
               kExport, 1,
               [](const std::string& root, const BoundedRun&) {
                 const auto files = msg_files(root + "/out");
                 ASSERT_EQ(files.size(), 2u);
                 EXPECT_EQ(exported_body(files.begin()->second), "two\r" + std::string(124, ' ') + origin_tail());
                 EXPECT_EQ(exported_body(files.rbegin()->second), "four\r" + std::string(123, ' ') + origin_tail());
                 const std::string base = read_file(root + "/base/M");
                 const Walk w = walk_base(base);
                 ASSERT_EQ(w.heads.size(), 5u);
                 const std::string flags = {w.heads[0][121], w.heads[1][121], w.heads[2][121],
                                            w.heads[3][121], w.heads[4][121]};
                 EXPECT_EQ(flags, "E E E");
               }});

  t.push_back({"BlockCount255PastTheEndOfTheFile",
               [](const std::string& root) {
                 export_area(root, "robust.cfg",
                             build_base({Stored{'E', ' ', "ONE", "one\xE3"},
                                         Stored{'E', ' ', "MANY", "short\xE3", 255}}));
               },
               kExport, 1,
               [](const std::string& root, const BoundedRun&) {
                 const auto files = msg_files(root + "/out");
                 ASSERT_EQ(files.size(), 1u) << "block count 255 past the end of the file: cut off, not sent";
                 EXPECT_EQ(exported_body(files.begin()->second), "one\r" + std::string(124, ' ') + origin_tail());
                 const std::string base = read_file(root + "/base/M");
                 const size_t many = base.find("MANY") - 83;
                 EXPECT_EQ(base[many + 121], 'E') << "the cut-off one keeps its flag";
               }});

  // A block count of 0: the walk cannot tell where the next message lies, so
  // the base is damaged and left as it is (no index rewritten from a walk that
  // stopped there). A message cut off at the end is taken away before the new
  // message is appended in its place.
  const auto count_0 = [](const std::string& b) {
    std::string damaged = b;
    damaged[128 + 9] = 0;
    return damaged;
  };
  t.push_back(damaged_base("BlockCount0InTheExportsBase", false, count_0));
  t.push_back(damaged_base("BlockCount0InTheImportsBase", true, [](const std::string& b) {
    return b + stored_message(Stored{' ', ' ', "OLD", "old\xE3", 0}, 1);
  }));
  t.push_back(rebuild_over("IndexRebuildOverBlockCount255PastTheEnd", 255, 0, 1));

  t.push_back({"HighBelowLow",
               [](const std::string& root) {
                 Base b = build_base({Stored{'E', ' ', "ONE", "one\xE3"}});
                 b.messages.replace(0, 8, mbf(1) + mbf(5));
                 export_area(root, "robust.cfg", b);
                 write_file(root + "/before.copy", b.messages);
               },
               kExport, 0,
               [](const std::string& root, const BoundedRun& run) {
                 EXPECT_EQ(row(dump_lines(run.out), 7), "  No messages to EXPORT");
                 EXPECT_EQ(read_file(root + "/base/M"), read_file(root + "/before.copy"));
                 EXPECT_TRUE(msg_files(root + "/out").empty());
               }});

  const std::string exp255 = std::string("\0\0\0\xFF", 4);          // about 1.7e38
  const std::string exp255_negative = std::string("\0\0\x80\xFF", 4);  // about -1.7e38
  for (bool import : {true, false}) {
    const std::string run = import ? "Import" : "Export";
    static std::vector<std::string> names;
    auto name = [&](const std::string& n) {
      names.push_back(run + n);
      return names.back().c_str();
    };
    t.push_back(damaged_number(name("HighNegative"), import, 0, mbf(-5)));
    t.push_back(damaged_number(name("HighFractional"), import, 0, mbf(2.5)));
    t.push_back(damaged_number(name("LowNegative"), import, 4, mbf(-1)));
    t.push_back(damaged_number(name("LowFractional"), import, 4, mbf(0.5)));
    t.push_back(damaged_number(name("HighExponent255"), import, 0, exp255));
    t.push_back(damaged_number(name("LowExponent255Negative"), import, 4, exp255_negative));
    t.push_back(damaged_number(name("HighAbove16777216"), import, 0, mbf(16777218)));
  }
  // A message appended to a file that is not whole blocks, its header block
  // first, would not start on a block: the index would point into text.
  t.push_back(damaged_base("ImportIntoAnEmptyBaseFile", true,
                           [](const std::string&) { return std::string(); }));
  t.push_back(damaged_base("ImportIntoABaseShorterThanItsHeader", true,
                           [](const std::string& b) { return b.substr(0, 100); }));
  // The start of a block a killed run left at the end: cut off, and the new
  // messages appended on the block grid.
  t.push_back({"ImportIntoABaseEndingInAPartBlock",
               [](const std::string& root) {
                 import_pair(root, fido_message("Ann", "All", "Two", "two\r"));
                 write_file(root + "/base/M", read_file(root + "/base/M") + std::string(50, ' '));
               },
               kImport, 1,
               [](const std::string& root, const BoundedRun&) { expect_base(root, 2); }});

  // Within the range everything stays as described: a high number of 100,000
  // over an empty base gets its index entries.
  t.push_back({"HighOf100000OverAnEmptyBase",
               [](const std::string& root) {
                 import_pair(root, fido_message("Ann", "All", "Two", "two\r"));
                 write_file(root + "/base/M", with_number(read_file(root + "/base/M"), 0, mbf(100000)));
               },
               kImport, 3,
               [](const std::string& root, const BoundedRun& run) {
                 // 100,001 entries, grown to a multiple of 1024 entries.
                 EXPECT_EQ(read_file(root + "/base/M.NDX").size(), 98u * 1024 * 4);
                 EXPECT_EQ(row(dump_lines(run.out), 11), "  INCREASE INDEX BLOCK SIZE FOR BASE/M.NDX");
                 expect_base(root, 2);
               }});

  // The export's walk ends with the index: entries past it read as 0.
  t.push_back({"ExportHighOf100000OverAShortIndex",
               [](const std::string& root) {
                 Base b = build_base({Stored{'E', ' ', "ONE", "one\xE3"}, Stored{'E', ' ', "TWO", "two\xE3"}}, 2);
                 b.messages.replace(0, 4, mbf(100000));
                 export_area(root, "robust.cfg", b);
               },
               kExport, 1,
               [](const std::string& root, const BoundedRun&) {
                 EXPECT_EQ(msg_files(root + "/out").size(), 2u);
               }});

  for (bool import : {true, false}) {
    t.push_back({import ? "ImportConfigurationOfBinaryGarbage" : "ExportConfigurationOfBinaryGarbage",
                 [](const std::string& root) {
                   std::mt19937 random(9);
                   std::string garbage;
                   for (int i = 0; i < 4096; ++i) garbage += static_cast<char>(random() & 0xFF);
                   write_file(root + "/robust.cfg", garbage);
                 },
                 // The garbage's first line is no FidoNet address.
                 import ? kImport : kExport, 2,
                 [](const std::string& root, const BoundedRun& run) {
                   const std::vector<std::string> rows = dump_lines(run.out);
                   EXPECT_EQ(row(rows, 11).rfind("  robust.cfg line 1 is not a FidoNet address", 0), 0u);
                   EXPECT_EQ(row(rows, 13), "  File Error 13 has occured. Aborting...");
                   EXPECT_EQ(tree(root).size(), 1u) << "nothing but the configuration";
                 }});
  }

  t.push_back({"TenThousandImportAreas",
               [](const std::string& root) {
                 std::string cfg = "1:2/3\r\nvostrel.log\r\n";
                 for (int i = 0; i < 10000; ++i) {
                   const std::string n = std::to_string(i);
                   make_dir(root + "/in" + n);
                   cfg += "Area " + n + "\r\nin" + n + "/\r\nbase/M" + n + "\r\n";
                 }
                 write_file(root + "/in9999/1.msg", fido_message("A", "B", "C", "d\r"));
                 write_file(root + "/robust.cfg", cfg);
               },
               kImport, 0,
               [](const std::string&, const BoundedRun& run) {
                 EXPECT_EQ(row(dump_lines(run.out), 7), "  No IN9999/*.MSG to process");
               }});
  t.push_back({"TenThousandExportAreas",
               [](const std::string& root) {
                 export_area(root, "robust.cfg", build_base({Stored{' ', ' ', "ONE", "one\xE3"}}, 1));
                 const Base base = build_base({Stored{' ', ' ', "ONE", "one\xE3"}}, 1);
                 std::string cfg = "1:2/3\r\nvostrel.log\r\n";
                 for (int i = 0; i < 10000; ++i) {
                   const std::string n = std::to_string(i);
                   make_dir(root + "/out" + n);
                   write_base(root + "/base/M" + n, base);
                   cfg += "Area " + n + "\r\nout" + n + "/\r\nbase/M" + n + "\r\n";
                 }
                 write_file(root + "/robust.cfg", cfg);
               },
               kExport, 0,
               [](const std::string& root, const BoundedRun& run) {
                 EXPECT_EQ(row(dump_lines(run.out), 7), "  No messages to EXPORT");
                 EXPECT_FALSE(exists(root + "/vostrel.log"));
               }});

  // Blanks and bytes above 127 in paths are kept as they are; the screen shows
  // them as their code page 437 glyphs.
  t.push_back({"ImportPathsWithBlanksAndNonAscii",
               [](const std::string& root) {
                 make_dir(root + "/in box \x82");
                 make_dir(root + "/base \xC3\xA9");
                 write_file(root + "/robust.cfg", import_config("in box \x82/", "base \xC3\xA9/M"));
                 write_file(root + "/in box \x82/1.msg", fido_message("A", "B", "One", "one\r"));
                 write_file(root + "/in box \x82/2.msg", fido_message("A", "B", "Two", "two\r"));
                 const Base b = build_base({});
                 write_file(root + "/base \xC3\xA9/M", b.messages);
                 write_file(root + "/base \xC3\xA9/M.NDX", b.index);
               },
               kImport, 1,
               [](const std::string& root, const BoundedRun& run) {
                 EXPECT_EQ(row(dump_lines(run.out), 7),
                           "  IN BOX \xC3\xA9/2.MSG  ->  BASE \xE2\x94\x9C\xE2\x8C\x90/M");
                 EXPECT_EQ(walk_base(read_file(root + "/base \xC3\xA9/M")).heads.size(), 2u);
                 EXPECT_EQ(marker_value(root + "/in box \x82/LASTMSG.PCB"), 2);
               }});
  t.push_back({"ExportPathsWithBlanksAndNonAscii",
               [](const std::string& root) {
                 make_dir(root + "/out box \x82");
                 make_dir(root + "/base \xC3\xA9");
                 write_file(root + "/robust.cfg",
                            "1:2/3\r\nvostrel.log\r\nArea\r\nout box \x82/\r\nbase \xC3\xA9/M\r\n");
                 const Base b = build_base({Stored{'E', ' ', "ONE", "one\xE3"}});
                 write_file(root + "/base \xC3\xA9/M", b.messages);
                 write_file(root + "/base \xC3\xA9/M.NDX", b.index);
               },
               kExport, 1,
               [](const std::string& root, const BoundedRun&) {
                 const auto files = msg_files(root + "/out box \x82");
                 ASSERT_EQ(files.size(), 1u);
                 EXPECT_EQ(exported_body(files.begin()->second), "one\r" + std::string(124, ' ') + origin_tail());
                 EXPECT_EQ(marker_value(root + "/out box \x82/LASTMSG.PCB"), 1);
               }});

  // File names holding ESC and BEL: taken in like any other, and shown as
  // glyphs, so no raw control byte reaches the output.
  t.push_back({"MessageFileNamesHoldingEscapeBytes",
               [](const std::string& root) {
                 import_pair(root, fido_message("A", "B", "Two", "two\r"));
                 write_file(root + "/in/\x1b[2J.msg", fido_message("A", "B", "Esc", "esc\r"));
                 write_file(root + "/in/\x1b]0;X\x07.msg", fido_message("A", "B", "Title", "title\r"));
               },
               kImport, 1,
               [](const std::string& root, const BoundedRun&) {
                 expect_base(root, 4);
                 EXPECT_EQ(marker_value(root + "/in/LASTMSG.PCB"), 4);
               }});
  return t;
}

void PrintTo(const Hostile& h, std::ostream* os) { *os << h.name; }

class HostileInput : public ::testing::TestWithParam<Hostile> {};

TEST_P(HostileInput, GetsItsPrescribedResultWithinBounds) {
  const Hostile& h = GetParam();
  TempDir dir;
  h.setup(dir.path());
  const BoundedRun run = run_bounded(h.args, dir.path());
  ASSERT_FALSE(run.killed) << "the run did not end";
  ASSERT_EQ(run.signal, 0) << "ended by signal " << run.signal << "\n" << run.err;
  // A run that fails says why in one line on standard error; others say nothing.
  if (h.exit_code == 2) {
    EXPECT_EQ(run.err.rfind("vostrel: ", 0), 0u) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  } else {
    EXPECT_EQ(run.err, "");
  }
  EXPECT_LT(run.max_rss_kb, kMemoryBoundKb);
  EXPECT_EQ(run.exit_code, h.exit_code) << run.out;
  for (char c : run.out) {
    ASSERT_TRUE(c == '\n' || static_cast<unsigned char>(c) >= 32)
        << "raw control byte " << static_cast<int>(c) << " in the output";
  }
  h.check(dir.path(), run);
}

INSTANTIATE_TEST_SUITE_P(Cases, HostileInput, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<Hostile>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace vostrel::testing::robust
