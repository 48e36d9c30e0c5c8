// An export cut off between the files it wrote and the commit that counts
// them (a kill or a power cut), as the disk may hold it: LASTMSG.PCB's
// record naming the export's first number, some of the export's own files
// there, the echo flags still "E" or blanked in part, and a tosser's file
// after them. The next night begins with /E or with /I: each counts the
// export's own files (their flags blanked), never stores one back into its
// base, sends no message twice and leaves the tosser's file as it is.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "formats/marker_file.h"
#include "tests/robust_fixture.h"
#include "tests/support/test_support.h"

namespace vostrel::testing::robust {
namespace {

namespace fs = std::filesystem;

// Eight messages, the seventh without the flag: seven files, 2.msg to 8.msg.
constexpr int kMessages = 8;
constexpr int kSent = 7;
const std::string kTosserSubject = "FROM THE LINK";

std::string subject_of_file(const std::string& bytes) {
  std::string s = bytes.substr(72, 72);
  return s.substr(0, s.find('\0'));
}

std::string subject_of_head(const std::string& head) {
  std::string s = head.substr(83, 25);
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}

// LASTMSG.PCB as an export leaves it before its first file: the record of
// a whole run (its committed high) with no file counted and the export in
// progress from 2.msg.
void write_start_record(const std::string& path, const std::string& whole_run_marker) {
  formats::MarkerRecord start = formats::decode_marker_record(
      reinterpret_cast<const uint8_t*>(whole_run_marker.data()), whole_run_marker.size());
  start.count = 0;
  start.export_first = 2;
  const formats::MarkerRecordBytes bytes = formats::encode_marker_record(start);
  write_file(path, std::string(bytes.begin(), bytes.end()));
}

// The export's own files and the marker, from a whole run.
struct CleanRun {
  std::map<int, std::string> files;  // 2.msg to 8.msg
  std::string marker;                // LASTMSG.PCB's bytes
};

CleanRun clean_run() {
  TempDir dir;
  numbered_export(dir.path(), "cut.cfg", kMessages);
  EXPECT_EQ(run_bounded({"/G:cut.cfg", "/E"}, dir.path()).exit_code, 1);
  CleanRun c;
  c.files = msg_files(dir / "out");
  c.marker = read_file(dir / "out/LASTMSG.PCB");
  return c;
}

// Where the header of the message with the subject lies in the base.
size_t header_of(const std::string& base, const std::string& subject) {
  const size_t at = base.find(fill(subject, 25, ' '));
  EXPECT_NE(at, std::string::npos) << subject;
  return at - 83;
}

struct Case {
  const char* what;
  std::vector<int> kept;     // the export's own files the cut left (of 2 to 8)
  std::vector<int> cleared;  // the messages (1 to 8) whose flag the cut left blank
  const char* first;         // the night's first run
  bool short_tosser = false;  // the tosser's file shorter than a message header
};

// The state the cut leaves: the area before the export, the marker's record
// of the export's start (no file counted, the first number 2), the files
// kept, the flags cleared, and a tosser's file above the highest number.
void make_cut(const std::string& root, const CleanRun& clean, const Case& c, int& tosser) {
  numbered_export(root, "cut.cfg", kMessages);
  write_start_record(root + "/out/LASTMSG.PCB", clean.marker);
  for (const int n : c.kept) write_file(root + "/out/" + std::to_string(n) + ".msg", clean.files.at(n));
  std::string base = read_file(root + "/base/M");
  for (const int i : c.cleared) base[header_of(base, "MSG " + std::to_string(i)) + 121] = ' ';
  write_file(root + "/base/M", base);
  tosser = c.kept.empty() ? 2 : c.kept.back() + 1;
  write_file(root + "/out/" + std::to_string(tosser) + ".msg",
             c.short_tosser ? std::string("short")
                            : fido_message("Tosser", "All", kTosserSubject, "from the link\r"));
}

// The subjects of the messages the export has sent: the files other than
// the tosser's, each counted.
std::map<std::string, int> sent(const std::string& root, int tosser) {
  std::map<std::string, int> out;
  for (const auto& [n, bytes] : msg_files(root + "/out")) {
    if (n != tosser) ++out[subject_of_file(bytes)];
  }
  return out;
}

// The subjects stored in the base, each counted, and those still flagged.
std::map<std::string, int> stored(const std::string& root, std::map<std::string, bool>& flagged) {
  std::map<std::string, int> out;
  for (const std::string& head : walk_base(read_file(root + "/base/M")).heads) {
    ++out[subject_of_head(head)];
    flagged[subject_of_head(head)] = head[121] == 'E';
  }
  return out;
}

TEST(CutExport, NextNightCountsTheExportsOwnFilesAndSendsTheRestOnce) {
  const CleanRun clean = clean_run();
  ASSERT_EQ(clean.files.size(), static_cast<size_t>(kSent));
  const Case kCases[] = {
      {"cut before its first file, then /E", {}, {}, "/E"},
      {"cut before its first file, then /I", {}, {}, "/I"},
      {"cut after 3 of 7 files, then /E", {2, 3, 4}, {}, "/E"},
      {"cut after 3 of 7 files, then /I", {2, 3, 4}, {}, "/I"},
      {"cut after all 7, flags blank in part, then /E", {2, 3, 4, 5, 6, 7, 8}, {1, 2, 3}, "/E"},
      {"cut after all 7, flags blank in part, then /I", {2, 3, 4, 5, 6, 7, 8}, {1, 2, 3}, "/I"},
      {"the cut lost 3.msg between two kept, then /E", {2, 4}, {}, "/E"},
      {"the cut lost 3.msg between two kept, then /I", {2, 4}, {}, "/I"},
      {"a tosser's file shorter than a header after 3, then /E", {2, 3, 4}, {}, "/E", true},
      {"a tosser's file shorter than a header after 3, then /I", {2, 3, 4}, {}, "/I", true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    int tosser = 0;
    make_cut(dir.path(), clean, c, tosser);
    const std::string tosser_file = read_file(dir / ("out/" + std::to_string(tosser) + ".msg"));
    const bool import_first = std::string(c.first) == "/I";
    // The import stores a file without a header as a message without a subject.
    const std::string tosser_subject = c.short_tosser ? "???" : kTosserSubject;

    // The first run: the export's own files counted, their flags blank.
    const BoundedRun first = run_bounded({"/G:cut.cfg", c.first}, dir.path());
    // /E leaves an area whose tosser's file waits for import.
    EXPECT_EQ(first.exit_code, import_first ? 1 : 2);
    const int own = static_cast<int>(c.kept.size());
    EXPECT_EQ(marker_value(dir / "out/LASTMSG.PCB"), own + (import_first ? 1 : 0));
    std::map<std::string, bool> flagged;
    std::map<std::string, int> in_base = stored(dir.path(), flagged);
    for (const int n : c.kept) {
      EXPECT_FALSE(flagged[subject_of_file(clean.files.at(n))]) << n << ".msg counted";
    }
    EXPECT_EQ(in_base[tosser_subject], import_first ? 1 : 0);

    // The rest of the night: every message sent once, none stored back.
    if (!import_first) {
      EXPECT_EQ(run_bounded({"/G:cut.cfg", "/I"}, dir.path()).exit_code, 1);
    }
    EXPECT_EQ(run_bounded({"/G:cut.cfg", "/E"}, dir.path()).exit_code, own == kSent ? 0 : 1);
    in_base = stored(dir.path(), flagged);
    const std::map<std::string, int> out = sent(dir.path(), tosser);
    for (int i = 1; i <= kMessages; ++i) {
      const std::string subject = "MSG " + std::to_string(i);
      EXPECT_EQ(in_base[subject], 1) << subject << " in its base";
      EXPECT_FALSE(flagged[subject]) << subject;
      EXPECT_EQ(out.count(subject) != 0 ? out.at(subject) : 0, i == 7 ? 0 : 1) << subject << " sent";
    }
    EXPECT_EQ(in_base[tosser_subject], 1);
    EXPECT_EQ(read_file(dir / ("out/" + std::to_string(tosser) + ".msg")), tosser_file);
    EXPECT_EQ(marker_value(dir / "out/LASTMSG.PCB"), static_cast<int>(msg_files(dir / "out").size()));
  }
}

// The files of an export with /8 (a first line naming the code page, for a
// text with a letter above 127) cut off before its count: an /I without /8
// counts them as the export's own and stores neither back.
TEST(CutExport, ImportWithoutEightBitCountsTheFilesOfAnExportWithIt) {
  TempDir clean, cut;
  for (const TempDir* dir : {&clean, &cut}) {
    export_area(dir->path(), "cut.cfg",
                build_base({Stored{'E', ' ', "CAFE", "caf\x82 au lait\xE3"},
                            Stored{'E', ' ', "PLAIN", "plain text\xE3"}}));
  }
  ASSERT_EQ(run_bounded({"/G:cut.cfg", "/E", "/8"}, clean.path()).exit_code, 1);
  const std::map<int, std::string> files = msg_files(clean / "out");
  ASSERT_EQ(files.size(), 2u);
  ASSERT_NE(files.at(2).find("CHRS"), std::string::npos) << "the code page is named";
  write_start_record(cut / "out/LASTMSG.PCB", read_file(clean / "out/LASTMSG.PCB"));
  for (const auto& [n, file] : files) write_file(cut / ("out/" + std::to_string(n) + ".msg"), file);

  EXPECT_EQ(run_bounded({"/G:cut.cfg", "/I"}, cut.path()).exit_code, 0);
  EXPECT_EQ(read_file(cut / "base/M"), read_file(clean / "base/M")) << "flags blank, nothing stored";
  EXPECT_EQ(marker_value(cut / "out/LASTMSG.PCB"), 2);
  EXPECT_EQ(msg_files(cut / "out"), files);
}

}  // namespace
}  // namespace vostrel::testing::robust
