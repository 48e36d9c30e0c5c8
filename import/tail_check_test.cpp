#include "import/tail_check.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "host/process.h"
#include "tests/support/stored_files.h"
#include "tests/support/test_support.h"
#include "util/file_access.h"

namespace vostrel::testing {
namespace {

// Three messages of 1, 2 and 1 blocks (numbers 1 to 3) and their index.
PcbBase three() {
  PcbMessage a, b, c;
  b.text = "two blocks";
  return build_base({a, b, c});
}

struct Case {
  const char* name;
  std::string base;   // the message file before the check
  std::string index;  // "" for none
  std::string after;  // the message file after it
  bool covers;
};

std::vector<Case> cases() {
  const PcbBase b = three();
  const std::string whole = b.messages;
  const std::string rest = whole.substr(12);
  // A fourth message whose second block never came: high and active raised.
  PcbMessage d;
  d.text = std::string(200, 'd');
  const std::string torn = pcb_message(d, 4).substr(0, 128 + 100);
  const std::string raised = base_numbers(4, 1, 4) + rest;
  // A fourth, whole, message after the ones the index names.
  const std::string fourth = base_numbers(4, 1, 4) + rest + pcb_message(PcbMessage{}, 4);
  return {
      {"a whole base whose index names its last message", whole, b.index, whole, true},
      {"a whole base without an index", whole, "", whole, false},
      {"a message cut off in its body", raised + torn, b.index, whole, false},
      {"a message cut off in its header", raised + torn.substr(0, 50), b.index, whole, false},
      {"the numbers raised, the message never written", raised, b.index, whole, false},
      {"the same without an index: the whole base walked", raised + torn, "", whole, false},
      {"a whole message after the indexed ones stays", fourth, b.index, fourth, false},
      {"a block count of 0: nothing changed", raised + std::string(128, '\0') + "x", b.index,
       raised + std::string(128, '\0') + "x", false},
  };
}

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class TailCheck : public ::testing::TestWithParam<Case> {};

TEST_P(TailCheck, CutsOnlyWhatIsNotWhole) {
  const Case& c = GetParam();
  TempDir dir;
  write_file(dir / "msgs", c.base);
  if (!c.index.empty()) write_file(dir / "msgs.NDX", c.index + index_entries(std::vector<double>(100, 0)));
  const int16_t handle = FOPEN(dir / "msgs");
  ASSERT_GE(handle, 0);
  bool covers = false;
  EXPECT_EQ(testing::exit_code_of([&] { covers = check_tail(handle, dir / "msgs.NDX"); }), -1);
  EXPECT_EQ(covers, c.covers);
  FCLOSE(handle);
  EXPECT_EQ(hex(read_file(dir / "msgs")), hex(c.after));
}

INSTANTIATE_TEST_SUITE_P(Bases, TailCheck, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           std::string n;
                           for (char ch : std::string(info.param.name)) {
                             if (std::isalnum(static_cast<unsigned char>(ch))) n += ch;
                           }
                           return n;
                         });

}  // namespace
}  // namespace vostrel::testing
