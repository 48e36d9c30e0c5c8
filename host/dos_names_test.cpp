#include "host/dos_names.h"

#include <gtest/gtest.h>

namespace vostrel::host {
namespace {

struct MaskCase {
  const char* name;
  const char* mask;
  bool matches;
};

TEST(DosNames, MatchesNamesAsEightDotThree) {
  const MaskCase cases[] = {
      {"1.MSG", "*.MSG", true},
      {"1.msg", "*.MSG", true},
      {"12345678.MSG", "*.MSG", true},
      {"123456789.MSG", "*.MSG", false},  // stem longer than 8
      {"1.MSGS", "*.MSG", false},         // extension longer than 3
      {"1.MSGS", "*.*", false},
      {"1.MSG.BAK", "*.*", false},        // more than one dot
      {".hidden", "*.*", false},          // empty stem
      {"LASTMSG.PCB", "*.MSG", false},
      {"LASTMSG.PCB", "lastmsg.pcb", true},
      {"README", "*", true},
      {"README", "*.*", true},            // empty extension matches "*"
      {"A.B", "*", false},                // no dot in mask: no extension
      {"A.C", "?.C", true},
      {"AB.C", "?.C", false},             // "?" is exactly one byte
      {"12.MSG", "1?.MSG", true},
      {"1.MSG", "1?.MSG", false},
      {"17.MSG", "*7.M*", true},
      {"17.MSG", "*8.M*", false},
      {"ORIGIN", "origin", true},
      {"A.MSG", "*.", false},
      {"A", "*.", true},
      {"", "*", false},
  };
  for (const MaskCase& c : cases) {
    EXPECT_EQ(matches_83(c.name, c.mask), c.matches) << c.name << " vs " << c.mask;
  }
}

TEST(DosNames, TurnsEveryBackslashIntoSlashOnly) {
  EXPECT_EQ(os_path("C:\\BBS\\MSGS\\"), "C:/BBS/MSGS/");
  EXPECT_EQ(os_path("a b/c.d"), "a b/c.d");
}

TEST(DosNames, ComparesOnlyAsciiLettersWithoutCase) {
  EXPECT_TRUE(same_name("LastMsg.PCB", "LASTMSG.pcb"));
  EXPECT_FALSE(same_name("\xe9", "\xc9"));  // not an ASCII letter
  EXPECT_FALSE(same_name("a", "ab"));
}

}  // namespace
}  // namespace vostrel::host
