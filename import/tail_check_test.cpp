#include "import/tail_check.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "host/process.h"
#include "import/packer.h"
#include "run/run_state.h"
#include "tests/support/stored_files.h"
#include "tests/support/test_support.h"
#include "util/file_access.h"

namespace vostrel::testing {
namespace {

// Messages numbered from 1 with texts of the given lengths, and their index.
PcbBase numbered(const std::vector<size_t>& text_lengths) {
  std::vector<PcbMessage> messages;
  for (size_t i = 0; i < text_lengths.size(); ++i) {
    PcbMessage m;
    for (size_t n = 0; m.text.size() < text_lengths[i]; ++n) {
      m.text += "line " + std::to_string(n) + " of message " + std::to_string(i + 1) + "\xE3";
    }
    m.text.resize(text_lengths[i]);
    messages.push_back(m);
  }
  return build_base(messages);
}

struct Case {
  const char* name;
  std::string base;   // the message file before the check
  std::string index;  // "" for none
  std::string after;  // the message file after it
  bool covers;        // the index names the last message
  int exit_code;      // -1: the check returned; 2: it ended the run (13)
};

std::vector<Case> cases() {
  const PcbBase b = numbered({0, 10, 0});  // 1, 2 and 1 blocks
  const std::string whole = b.messages;
  const std::string rest = whole.substr(12);
  // A fourth message whose second block never came.
  PcbMessage d;
  d.text = std::string(200, 'd');
  const std::string torn = pcb_message(d, 4).substr(0, 128 + 100);
  const std::string torn_sixth = pcb_message(d, 6).substr(0, 128 + 100);
  const std::string raised = base_numbers(4, 1, 4) + rest;
  const std::string behind = base_numbers(3, 1, 3) + rest;
  const std::string fourth = pcb_message(PcbMessage{}, 4);
  const std::string fifth = pcb_message(PcbMessage{}, 5);
  // Eight messages whose second one's block count is one short: the walk
  // from block 2 meets its last body block, text, where a header should be.
  PcbBase eight = numbered({300, 300, 300, 300, 300, 300, 300, 300});
  std::string short_count = eight.messages;
  short_count[eight.headers[1] + 9] = static_cast<char>(short_count[eight.headers[1] + 9] - 1);
  const std::string seven_entries = eight.index.substr(0, 7 * 4);
  // A message whose block count runs past the end over a whole message.
  std::string over = behind + fourth + fifth;
  over[whole.size() + 9] = 5;
  return {
      {"a whole base whose index names its last message", whole, b.index, whole, true, -1},
      {"a whole base without an index", whole, "", whole, false, -1},
      {"a message cut off in its body", raised + torn, b.index, whole, false, -1},
      {"a message cut off in its header", raised + torn.substr(0, 50), b.index, whole, false, -1},
      {"high without a message, as a packed base keeps it", raised, b.index, raised, true, -1},
      {"a cut message found by the walk of the whole base", raised + torn, "", whole, false, -1},
      {"a whole message after the indexed ones stays", raised + fourth, b.index, raised + fourth,
       false, -1},
      {"whole messages after high: the numbers raised", behind + fourth + fifth, b.index,
       base_numbers(5, 1, 5) + rest + fourth + fifth, false, -1},
      {"whole messages after high, then one cut off", behind + fourth + fifth + torn_sixth,
       b.index, base_numbers(5, 1, 5) + rest + fourth + fifth, false, -1},
      {"an empty base, a header cut off after it: high stays 0",
       base_numbers(0, 0, 0) + rest.substr(0, 116) + torn.substr(0, 60), "",
       base_numbers(0, 0, 0) + rest.substr(0, 116), false, -1},
      {"a message cut off repeating the last number: high stays", behind + pcb_message(d, 3).substr(0, 228),
       b.index, behind, false, -1},
      {"a block count of 0: left as it is", raised + std::string(128, '\0') + "x", b.index,
       raised + std::string(128, '\0') + "x", false, 2},
      {"a block count one short, the last message not indexed", short_count, seven_entries,
       short_count, false, 2},
      {"a message running past the end over a whole one", over, b.index, over, false, 2},
      {"a number below the one before", behind + pcb_message(PcbMessage{}, 2), b.index,
       behind + pcb_message(PcbMessage{}, 2), false, 2},
  };
}

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Case.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class TailCheck : public ::testing::TestWithParam<Case> {};

// What the import does before its first message: whether the index names
// the last message, then the walk of the whole base and its mending.
TEST_P(TailCheck, RemovesOnlyWhatIsNotWhole) {
  const Case& c = GetParam();
  TempDir dir;
  write_file(dir / "msgs", c.base);
  if (!c.index.empty()) write_file(dir / "msgs.NDX", c.index + index_entries(std::vector<double>(100, 0)));
  reset_run_state();
  run_state().MSGS_PATH = dir / "msgs";
  const int16_t handle = FOPEN(dir / "msgs");
  ASSERT_GE(handle, 0);
  bool covers = false;
  const int code = exit_code_of([&] {
    covers = index_names_last(handle, dir / "msgs.NDX");
    formats::PcbBaseHeader n;
    ASSERT_EQ(formats::read_base_header(handle, n), 0);
    int64_t length = file_length(handle);
    check_base(handle, n, length);
    EXPECT_EQ(length, file_length(handle));
  });
  EXPECT_EQ(code, c.exit_code);
  EXPECT_EQ(covers, c.covers);
  if (c.exit_code == 2) {
    EXPECT_EQ(host::exit_note(), "vostrel: File Error 13 (invalid data): " + (dir / "msgs"));
  }
  FCLOSE(handle);
  EXPECT_EQ(hex(read_file(dir / "msgs")), hex(c.after));
}

INSTANTIATE_TEST_SUITE_P(Bases, TailCheck, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           // Parameter names may hold only letters, digits and underscores, and
                           // must still differ after the rest is dropped.
                           std::string n;
                           for (char ch : std::string(info.param.name)) {
                             if (std::isalnum(static_cast<unsigned char>(ch))) n += ch;
                           }
                           return n;
                         });

// The .IDX names the last message when it holds exactly a record per number,
// the last one that names a header what that header makes of it, the ones
// after it those of numbers without a message.
TEST(IdxNamesLast, OnlyWhenItsRecordsEndAsTheBaseDoes) {
  PcbBase b = numbered({0, 10, 0});
  b.messages.replace(0, 4, mbf(4));  // high 4: number 4 has no message
  const std::string last = idx_record(512, 3, "ALL", "SYSOP", ' ', 33242);  // 01-05-91
  const std::string head = idx_record(128, 1, "ALL", "SYSOP", ' ', 33242) +
                           idx_record(256, 2, "ALL", "SYSOP", ' ', 33242);
  std::string wrong_status = last;
  wrong_status[58] = '*';
  struct Case {
    const char* name;
    std::string idx;
    bool covers;
  };
  const Case kCases[] = {
      {"every record", head + last + idx_empty(4), true},
      {"one record more", head + last + idx_empty(4) + idx_empty(5), false},
      {"the last number's record missing", head + last, false},
      {"the last message's status not its header's", head + wrong_status + idx_empty(4), false},
      {"no record for the last message", head + idx_empty(3) + idx_empty(4), false},
      {"a record for a number without a message that is not empty",
       head + last + idx_record(0, 4, "", "", ' ', 0), false},
  };
  TempDir dir;
  write_file(dir / "msgs", b.messages);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    write_file(dir / "msgs.IDX", c.idx);
    const int16_t handle = FOPEN(dir / "msgs");
    ASSERT_GE(handle, 0);
    EXPECT_EQ(idx_names_last(handle, dir / "msgs.IDX"), c.covers);
    FCLOSE(handle);
  }
}

}  // namespace
}  // namespace vostrel::testing
