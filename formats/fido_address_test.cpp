/*
 * Runs is_fidonet_address over a table of texts, each with the answer wanted, among them the
 * largest numbers allowed and the first ones beyond.
 */
#include "formats/fido_address.h"

#include <gtest/gtest.h>

namespace vostrel::formats {
namespace {

TEST(FidoAddress, TellsAddressesFromOtherText) {
  struct Case {
    const char* text;
    bool address;
  };
  // 32768 is read whole and fails the range check, while 3000000 already fails at its sixth digit.
  // "toolongdomain" has 13 characters and no dot, so all of it counts against the limit of 8.
  const Case kCases[] = {
      {"2:250/300", true},
      {"1:2/3", true},
      {"2:250/300.1", true},
      {"2:250/0", true},
      {"2:250/300@fidonet", true},
      {"2:250/300.4@fidonet", true},
      {"2:250/300@fidonet.org", true},
      {"32767:32767/32767.32767", true},
      {"", false},
      {"Trial Three BBS", false},
      {"250/300", false},               // no zone
      {"2:250", false},                 // no node
      {"2:250/", false},
      {"0:250/300", false},             // zone 0
      {"2:32768/300", false},
      {"2:250/300.32768", false},
      {"2:250/300.", false},
      {"2:250/300@", false},
      {"2:250/300@fido net", false},
      {"2:250/300@toolongdomain", false},
      {"2:250/300 (Board)", false},
      {"2:250/300.1.2", false},
      {"-2:250/300", false},
      {"2:+250/300", false},
      {"2:250/3000000", false},
  };
  for (const Case& c : kCases) {
    // The brackets keep the empty text visible in a failure message.
    EXPECT_EQ(is_fidonet_address(c.text), c.address) << "[" << c.text << "]";
  }
}

}  // namespace
}  // namespace vostrel::formats
