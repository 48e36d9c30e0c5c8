/*
 * Checks how stored PCBoard messages become FidoNet files, first through the pure helpers for
 * names, body text, extended headers and file positions, then end to end on a real base in a
 * temporary directory. The end-to-end tests share a fixture: a base is built and opened, one
 * message goes through header reading, writing and naming, and the result is compared with bytes
 * assembled by hand. Run settings and the screen are process-wide, so they are reset before a
 * test. A run that ends is caught as an exit code, and it closes the message file on its way out.
 */
#include "export/export_msg.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <limits>

#include "tests/support/stored_files.h"
#include "formats/dates.h"
#include "formats/pcb_ext_header.h"
#include "host/process.h"
#include "host/screen.h"
#include "host/testing/faulty_files.h"
#include "util/file_access.h"
#include "util/strings.h"
#include "util/text_lines.h"

namespace vostrel {
namespace {

using testing::build_base;
using testing::fido_file;
using testing::fido_tail;
using testing::PcbMessage;
using testing::read_file;
using testing::TempDir;
using testing::write_base;

// Built by count, because a Text made from the literal "\0" would stop at the NUL and be empty.
const Text kNul(1, '\0');

Text nuls(size_t n) { return Text(n, '\0'); }

// Each field passes through both steps in the order the export uses them: fido_name trims, applies
// the alias and fills to 36, then capitalise_name changes letters only. Both results are compared
// with their NUL fill, so a change in length fails too.
TEST(ExportNames, TrimsAliasesFillsAndCapitalises) {
  struct Case {
    Text field;   // as read from the 25-byte field
    Text value;   // trimmed and aliased, before its NUL fill to 36
    Text written;
  };
  // The MC rule looks only at what follows the first blank and only at capitals: "ALPHA X MCBETA"
  // has "X MCBETA" there, a lone "MCBETA" has no blank, and "McBeta" does not start with "MC", so
  // all three end in "Mcbeta". The alias needs an exact match in capitals after trimming; mixed
  // case or an added "JR" leaves the name alone.
  const Case kCases[] = {
      {"ALPHA BETA", "ALPHA BETA", "Alpha Beta"},
      {"ALPHA MCBETA", "ALPHA MCBETA", "Alpha McBeta"},
      {"ALPHA X MCBETA", "ALPHA X MCBETA", "Alpha X Mcbeta"},
      {"MCBETA", "MCBETA", "Mcbeta"},
      {"SYSOP", "SYSOP", "Sysop"},
      {"ALPHA-GAMMA BETA", "ALPHA-GAMMA BETA", "Alpha-Gamma Beta"},
      {"Alpha McBeta", "Alpha McBeta", "Alpha Mcbeta"},
      {"ALPHA MC", "ALPHA MC", "Alpha Mc"},
      {"O'BRIEN MCDONALD", "O'BRIEN MCDONALD", "O'brien McDonald"},
      {"TOBIAS VRELL", "Odell Prayne", "Odell Prayne"},
      {"  TOBIAS VRELL           ", "Odell Prayne", "Odell Prayne"},
      {"Tobias Vrell", "Tobias Vrell", "Tobias Vrell"},
      {"TOBIAS VRELL JR", "TOBIAS VRELL JR", "Tobias Vrell Jr"},
      {"   ", "", ""},
      {"", "", ""},
      {"ABCDEFGHIJKLMNOPQRSTUVWXY", "ABCDEFGHIJKLMNOPQRSTUVWXY", "Abcdefghijklmnopqrstuvwxy"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE("[" + c.field + "]");
    const Text v = fido_name(c.field);
    EXPECT_EQ(v, c.value + nuls(36 - c.value.size()));
    EXPECT_EQ(capitalise_name(v), c.written + nuls(36 - c.written.size()));
  }
}

TEST(ExportBody, AppendsTailAndTurnsLineEndsIntoCr) {
  const Text origin = " * Origin: Test (1:2/3)";
  struct Case {
    const char* what;
    Text body;
    Text origin_line;
    Text composed;
  };
  // Texts holding a NUL are given with their length, or they would end there. "\xE3" "B" is split
  // in two because a hex escape would otherwise take the B as a further digit. In the second case
  // 8 bytes of text and 120 blanks make one full 128-byte block, and those blanks are kept in
  // front of the tail.
  const Case kCases[] = {
      {"empty body: the tail alone", "", origin, fido_tail(origin)},
      {"last block's fill forms a line of its own",
       "One\xE3Two\xE3" + Text(120, ' '), origin,
       "One\rTwo\r" + Text(120, ' ') + fido_tail(origin)},
      {"NUL inside the body ends it", Text("AB\0CD\xE3", 6), origin, "AB" + fido_tail(origin)},
      {"byte 227 in the origin line ends a line too", "X",
       " * Origin: A\xE3" "B (1:2/3)", "X" + fido_tail(" * Origin: A\rB (1:2/3)")},
      {"other bytes stay", "\n\x01\x8D\t", origin, "\n\x01\x8D\t" + fido_tail(origin)},
      {"a NUL in the origin line ends the text there", "X\xE3", Text(" * Origin: A\0\xE3", 14),
       "X\r\r \r \r--- Vostrel 1.03\r * Origin: A" + kNul},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(compose_body(c.body, "--- Vostrel 1.03", c.origin_line), c.composed);
  }
}

// The records at the start of a body give the names and the subject (cut
// to the FidoNet fields), unknown functions are dropped, the text after the
// last record is sent.
TEST(ExportExtHeaders, ReplaceTheFieldsAndLeaveTheTextAfterThem) {
  // Forty characters overrun the name field, so 35 must remain with one NUL after them. The
  // subject has 15 + 45 = 60 characters, below its limit of 71, and must come through uncut. ROUTE
  // stands between the two used records to show that a dropped function does not stop the
  // decoding.
  const Text record_to = formats::encode_ext_header("TO", Text(40, 'T'));
  const Text route = formats::encode_ext_header("ROUTE", "1:2/3 4/5");
  const Text subject = formats::encode_ext_header("SUBJECT", "A LONG SUBJECT " + Text(45, 'S'));
  ExportHeader h;
  h.TO_NAME = fido_name("SHORT TO");
  h.FROM_NAME = fido_name("SYSOP");
  h.SUBJECT = formats::nul_filled("CUT", formats::kFidoSubjectWidth);
  Text body = record_to + route + subject + "Text\xE3   ";
  take_ext_headers(h, body);
  EXPECT_EQ(h.TO_NAME, fido_name(Text(35, 'T')));
  // No FROM record was given, so the author from the stored header has to survive.
  EXPECT_EQ(h.FROM_NAME, fido_name("SYSOP"));
  EXPECT_EQ(h.SUBJECT, formats::nul_filled("A LONG SUBJECT " + Text(45, 'S'), formats::kFidoSubjectWidth));
  EXPECT_EQ(body, "Text\xE3   ");
  // Without records take_ext_headers returns before it touches anything; the body must not lose
  // its first bytes.
  Text plain = "No records\xE3";
  take_ext_headers(h, plain);
  EXPECT_EQ(plain, "No records\xE3");
}

TEST(ExportPositions, StayPastTheEndRatherThanWrap) {
  struct Case {
    double position;
    int32_t offset;
  };
  // The range is tested before truncation, so -0.5 gives -1 and not 0. 2147483647 is the last
  // position accepted. 4294967296 + 121 would come out as 121 if it wrapped at 32 bits, which is a
  // byte inside the file. NaN fails every comparison and so falls to -1 as well.
  const Case kCases[] = {
      {0, 0},
      {249.9, 249},
      {2147483647.0, 2147483647},
      {-7, -1},
      {-0.5, -1},
      {2147483648.0, -1},
      {4294967296.0 + 121, -1},
      {1.7e38, -1},
      {-1.7e38, -1},
      {std::numeric_limits<double>::quiet_NaN(), -1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.position);
    EXPECT_EQ(file_offset(c.position), c.offset);
  }
}

// A base in a temporary directory, opened for reading and writing.
class ExportMessage : public ::testing::Test {
 protected:
  // MSG_PATH ends in its separator because file names are appended to it directly. MSGS_PATH is
  // the path shown on row 7 and the label when a read fails.
  void SetUp() override {
    reset_run_state();
    host::screen() = host::Screen();
    testing::make_dir(dir_ / "fido");
    run_state().MSG_PATH = dir_ / "fido/";
    run_state().MSGS_PATH = dir_ / "msgs";
  }
  // Tests set handle_ to -1 once the file is closed, by themselves or by the end of the run, so
  // that it is not closed a second time here.
  void TearDown() override {
    if (handle_ >= 0) FCLOSE(handle_);
  }
  // Stores the messages and opens the message file.
  void store(const std::vector<PcbMessage>& messages) {
    base_ = build_base(messages);
    write_base(dir_ / "msgs", base_);
    handle_ = FOPEN(dir_ / "msgs", 2);
    ASSERT_GE(handle_, 5);
  }
  // EXPORT_HDR and EXPORT_MSG of message k; the exit code when the run ends.
  int export_message(size_t k, const Text& origin = kOrigin) {
    // Numbering and window are new for each call, so nothing is carried over from an earlier
    // export. The result is -1 when the run did not end. Naming is a separate step after writing,
    // and its failure is turned into an end of the run here, since name_new_file only returns the
    // error.
    const double p = static_cast<double>(base_.headers[k]);
    return testing::exit_code_of([&] {
      AreaNumbering numbers(run_state().MSG_PATH);
      BaseWindow base(handle_);
      NewFile made = EXPORT_MSG(base, p, EXPORT_HDR(base, p), "--- Vostrel 1.03", origin, numbers, 0);
      const uint16_t error = name_new_file(numbers, made);
      if (error != 0) end_run(error, made.NEW_MSG);
    });
  }
  // Read from the file on disk, so it shows what was really stored and not what a window holds in
  // memory.
  Text echo_flag(size_t k) { return read_file(dir_ / "msgs").substr(base_.echo_at(k), 1); }

  static constexpr const char* kOrigin = " * Origin: Test Board (1:2/3)";
  TempDir dir_;
  testing::PcbBase base_;
  int16_t handle_ = -1;
};

TEST_F(ExportMessage, ReadsHeaderFieldsFromTheirOwnOffsets) {
  // The three bytes of text need one body block, so the stored count is 2 and NUMBLOCKS 1. The NUL
  // inside the addressee ends that field at "AL", and the NUL status reads as an empty text. Names
  // are still in capitals at this point; capitalising happens only when the image is built.
  PcbMessage m;
  m.status = '\0';
  m.to = std::string("AL\0PHA", 6);
  m.from = "  ALPHA MCBETA  ";
  m.subject = "Mixed Case Subject Of 25!";
  m.active = 0;
  m.text = "Hi\xE3";
  store({m});
  BaseWindow base(handle_);
  const ExportHeader h = EXPORT_HDR(base, 128);
  EXPECT_EQ(h.STATUS, "");
  EXPECT_EQ(h.NUMBLOCKS, 1);
  EXPECT_EQ(h.MSG_DATE, "05 Jan 91  12:34:00" + kNul);
  EXPECT_EQ(h.TO_NAME, "AL" + nuls(34));
  EXPECT_EQ(h.FROM_NAME, "ALPHA MCBETA" + nuls(24));
  EXPECT_EQ(h.SUBJECT, "Mixed Case Subject Of 25!" + nuls(47));
  EXPECT_EQ(h.ACTIVE, 0);
}

TEST_F(ExportMessage, HeaderCutByTheEndOfTheFileKeepsTheBytesThatExist) {
  PcbMessage m;
  m.to = "ADDRESSEE";
  m.from = "AUTHOR";
  m.subject = "SUBJECT";
  m.status = '~';
  m.active = 226;
  store({m});
  // The file is rewritten and reopened for each length below, so the handle from store must go
  // first.
  FCLOSE(handle_);
  const Text whole = read_file(dir_ / "msgs");
  // A field's bytes that lie in a file of the given length, up to a NUL.
  auto field = [](const Text& bytes, size_t length, size_t at, size_t width) {
    const Text f = at < length ? bytes.substr(at, std::min(width, length - at)) : "";
    return f.substr(0, f.find('\0'));
  };
  // Runs from no header byte at all (128) to the whole header (256), so each field is met missing,
  // cut at each of its bytes, and complete.
  for (size_t length = 128; length <= whole.size(); ++length) {
    SCOPED_TRACE(length);
    testing::write_file(dir_ / "msgs", whole.substr(0, length));
    handle_ = FOPEN(dir_ / "msgs", 2);
    BaseWindow base(handle_);
    const ExportHeader h = EXPORT_HDR(base, 128);
    const Text block = whole.substr(128);
    const size_t in_block = length - 128;
    EXPECT_EQ(h.STATUS, field(block, in_block, 0, 1));
    // The block count is byte 9. When it is missing it reads as 0, which gives -1 body blocks; the
    // stored count of 1 gives 0.
    EXPECT_EQ(h.NUMBLOCKS, in_block > 9 ? 0 : -1);
    EXPECT_EQ(h.MSG_DATE, formats::export_date(field(block, in_block, 10, 8),
                                               field(block, in_block, 18, 5)));
    EXPECT_EQ(h.TO_NAME, fido_name(field(block, in_block, 23, 25)));
    EXPECT_EQ(h.FROM_NAME, fido_name(field(block, in_block, 58, 25)));
    EXPECT_EQ(h.SUBJECT, nuls(0) + ALLTRIM(field(block, in_block, 83, 25)) +
                             nuls(72 - ALLTRIM(field(block, in_block, 83, 25)).size()));
    EXPECT_EQ(h.ACTIVE, in_block > 120 ? 226 : 0);
    FCLOSE(handle_);
  }
  handle_ = -1;
}

TEST_F(ExportMessage, HeaderBeforeByteZeroReadsEachFieldAtItsOwnPosition) {
  // An index entry of 0.5 puts the header at byte -64: the fields up to the
  // author lie before the file and read empty; the active flag (byte 56) and
  // the subject's last bytes lie in block 1.
  store({PcbMessage{}});
  FCLOSE(handle_);
  Text bytes = read_file(dir_ / "msgs");
  // Byte 19 is where the subject would lie, -64 + 83. The text planted there must not appear: the
  // subject is read straight after the author without positioning, and the author's own position,
  // -64 + 58 = -6, is before the file.
  bytes.replace(19, 8, "SUBJ END");
  bytes[56] = static_cast<char>(226);
  testing::write_file(dir_ / "msgs", bytes);
  handle_ = FOPEN(dir_ / "msgs", 2);
  BaseWindow base(handle_);
  const ExportHeader h = EXPORT_HDR(base, -64);
  EXPECT_EQ(h.STATUS, "");
  EXPECT_EQ(h.NUMBLOCKS, -1);
  EXPECT_EQ(h.TO_NAME, nuls(36));
  EXPECT_EQ(h.FROM_NAME, nuls(36));
  EXPECT_EQ(h.SUBJECT, nuls(72));  // read on from the author's failed position
  EXPECT_EQ(h.ACTIVE, 226);
}

TEST_F(ExportMessage, WritesTheWholeFileByteForByte) {
  PcbMessage m;
  m.from = "ALPHA MCBETA";
  m.to = "TOBIAS VRELL";
  m.subject = "Re: Hello There";
  m.text = "First line\xE3Second line\xE3";
  store({m});
  EXPECT_EQ(export_message(0), -1);
  // The two lines take 11 + 12 = 23 bytes, so 105 blanks complete the block and are sent as a line
  // of their own. The first file made in the empty directory is expected to be 2.msg.
  const Text want =
      "Alpha McBeta" + nuls(24) +            // from, author first
      "Odell Prayne" + nuls(24) +            // to, the alias
      "Re: Hello There" + nuls(57) +         // subject
      "05 Jan 91  12:34:00" + kNul +         // date text
      nuls(12) + "        " +                // six zero words, eight blanks
      Text("\0\0\0\x01\0\0", 6) +            // reply link, Local, next reply
      "First line\rSecond line\r" + Text(105, ' ') +  // body, its fill a line
      "\r \r \r--- Vostrel 1.03\r * Origin: Test Board (1:2/3)\r" + kNul;
  EXPECT_EQ(testing::hex(read_file(dir_ / "fido/2.msg")), testing::hex(want));
  EXPECT_EQ(run_state().ERROR_LINE, dir_ / "fido/2.msg");
  EXPECT_EQ(echo_flag(0), "E");  // the walk blanks it once the file is whole
}

TEST_F(ExportMessage, BodyEdges) {
  struct Case {
    const char* what;
    Text text;
    int block_count;
    Text body;
  };
  // Counts 0 and 1 give NUMBLOCKS -1 and 0, and neither reads a body, even when text is stored
  // behind the header. The full block has no fill, so its last byte, a line end, meets the tail
  // directly.
  const Case kCases[] = {
      {"block count 1: the tail alone", "", 1, ""},
      {"block count 0: an empty body", "Not read\xE3", 0, ""},
      {"a NUL inside the body", Text("Up to\0here\xE3", 11), -1, "Up to"},
      {"exactly one full block", Text(127, 'x') + "\xE3", -1, Text(127, 'x') + "\r"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    PcbMessage m;
    m.text = c.text;
    m.block_count = c.block_count;
    store({m});
    EXPECT_EQ(export_message(0), -1);
    EXPECT_EQ(read_file(dir_ / "fido/2.msg"),
              fido_file("Sysop", "All", "HELLO", "05 Jan 91  12:34:00",
                        c.body + fido_tail(kOrigin)));
    // The next case expects the name 2.msg again, so this one has to go.
    std::remove((dir_ / "fido/2.msg").c_str());
    FCLOSE(handle_);
    handle_ = -1;
  }
}

// With /8 a message that sends a byte above 127 anywhere names code page 437
// in its first line; a plain ASCII one, and every one without /8, does not.
TEST_F(ExportMessage, EightBitNamesCodePage437WhenALetterAbove127GoesOut) {
  struct Case {
    const char* what;
    bool eight_bit;
    const char* from;
    const char* subject;
    Text text;
    Text origin;
    bool kludge;
  };
  const Text kAsciiOrigin = kOrigin;
  const Text kOriginOf437 = " * Origin: G\x94teborg Board (1:2/3)";
  // Byte 227 is itself above 127 but does not count as a letter: line ends are already CR when the
  // check runs on the composed body. Byte 128 is the lowest value that must trigger the line.
  // Author, subject and origin line are each tried alone, with everything else plain.
  const Case kCases[] = {
      {"ASCII, line ends 227", true, "SYSOP", "HELLO", "Hi\xE3", kAsciiOrigin, false},
      {"a letter in the text", true, "SYSOP", "HELLO", "G\x94teborg\xE3", kAsciiOrigin, true},
      {"byte 128 in the text", true, "SYSOP", "HELLO", "\x80" "a va\xE3", kAsciiOrigin, true},
      {"a letter in the author", true, "J\x94RG", "HELLO", "Hi\xE3", kAsciiOrigin, true},
      {"a letter in the subject", true, "SYSOP", "GR\x9A\xE1" "E", "Hi\xE3", kAsciiOrigin, true},
      {"a letter in the origin line", true, "SYSOP", "HELLO", "Hi\xE3", kOriginOf437, true},
      {"without /8", false, "SYSOP", "GR\x9A\xE1" "E", "G\x94teborg\xE3", kOriginOf437, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    reset_run_state();
    run_state().MSG_PATH = dir_ / "fido/";
    run_state().MSGS_PATH = dir_ / "msgs";
    run_state().EIGHT_BIT = c.eight_bit;
    PcbMessage m;
    m.from = c.from;
    m.subject = c.subject;
    m.text = c.text;
    store({m});
    EXPECT_EQ(export_message(0, c.origin), -1);
    // The expected body is the text filled to its single block plus the tail, with line ends
    // turned to CR. The kludge goes in front afterwards, outside the block arithmetic, just as the
    // export inserts it after composing.
    Text body = c.text + Text(128 - c.text.size(), ' ') + fido_tail(c.origin);
    for (char& b : body) b = b == '\xE3' ? '\r' : b;
    if (c.kludge) body = "\x01" "CHRS: CP437 2\r" + body;
    EXPECT_EQ(testing::hex(read_file(dir_ / "fido/2.msg")),
              testing::hex(fido_file(capitalise_name(c.from), "All", c.subject,
                                     "05 Jan 91  12:34:00", body)));
    std::remove((dir_ / "fido/2.msg").c_str());
    FCLOSE(handle_);
    handle_ = -1;
  }
}

TEST_F(ExportMessage, ShowsTheNewFileAtRow7) {
  // Only the shown path changes; store still opens the base in the temporary directory.
  run_state().MSGS_PATH = "c:\\pcb\\msgs";
  run_state().MSG_PATH = dir_ / "fido/";
  // The marks show which cells are cleared: columns 2 to 78 are, while 0, 1 and 79 must keep
  // theirs. The text up to the new file's name ends at column 18, hence the 19 in the expected
  // fill.
  host::screen().write_at(7, 0, Text(80, '#'));
  store({PcbMessage{}});
  EXPECT_EQ(export_message(0), -1);
  EXPECT_EQ(host::screen().row_text(7),
            "##C:\\PCB\\MSGS  ->  " + upper(dir_ / "fido/2.msg") +
                Text(79 - 19 - (dir_ / "fido/2.msg").size(), ' ') + "#");
}

TEST_F(ExportMessage, FailedCreateKeepsTheFlag) {
  run_state().MSG_PATH = dir_ / "missing/";
  store({PcbMessage{}});
  // The errorlevel is 2, while the DOS code 3, path not found, appears only on the screen. The
  // label still names 2.msg although no number was given out, because the failed create asks for
  // the upcoming one.
  EXPECT_EQ(export_message(0), 2);
  EXPECT_EQ(echo_flag(0), "E");
  EXPECT_FALSE(testing::exists(dir_ / "missing"));
  EXPECT_EQ(host::screen().row_text(11), "  " + dir_ / "missing/2.msg");
  EXPECT_EQ(host::screen().row_text(13), "  File Error 3 has occured. Aborting...");
  EXPECT_EQ(host::screen().row_text(15), "  Exit Errorlevel 2");
  handle_ = -1;  // closed by the end of the run
}

TEST_F(ExportMessage, FailedOrShortWriteLeavesNoPartialFile) {
  struct Case {
    const char* what;
    bool short_write;
    int error;
    const char* shown;
  };
  const Case kCases[] = {
      {"full disk", false, ENOSPC, "  File Error 29 has occured. Aborting..."},
      {"I/O error", false, EIO, "  File Error 29 has occured. Aborting..."},
      {"short write", true, 0, "  File Error 29 has occured. Aborting..."},
      {"refused", false, EACCES, "  File Error 5 has occured. Aborting..."},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    host::screen() = host::Screen();
    PcbMessage m;
    m.text = "Body\xE3";
    // Stored through the real files before the fault is set up, so that the writes of the base
    // itself are not counted.
    store({m});
    host::FaultyFiles faulty(host::posix_files());
    // The message file's image is the first write from here on.
    if (c.short_write) {
      // A short write reports no error of its own; write_all has to notice that fewer bytes than
      // the image were written and turn that into a write fault, 29.
      faulty.short_write(1, 100);
    } else {
      faulty.fail_call(1, c.error);
    }
    int code;
    {
      // The faulty files are in place only for the export, so the checks below read the disk
      // through the normal ones.
      host::UseFiles use(faulty);
      code = export_message(0);
    }
    // Without this a fault that never struck could be mistaken for a failure of another kind.
    EXPECT_TRUE(faulty.fired());
    EXPECT_EQ(code, 2);
    EXPECT_EQ(echo_flag(0), "E");
    // The number was given out before the write, so the label names 2.msg, yet no such file may
    // exist because naming comes after a complete write. This also leaves the name free for the
    // next case.
    EXPECT_FALSE(testing::exists(dir_ / "fido/2.msg"));
    EXPECT_EQ(host::screen().row_text(11), "  " + dir_ / "fido/2.msg");
    EXPECT_EQ(host::screen().row_text(13), c.shown);
    handle_ = -1;  // closed by the end of the run
  }
}

}  // namespace
}  // namespace vostrel
