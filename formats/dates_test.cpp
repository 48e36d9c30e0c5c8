#include "formats/dates.h"

#include <gtest/gtest.h>

#include "formats/pcb_base.h"

namespace vostrel::formats {
namespace {

TEST(Dater, MapsTheMonthTableInPlace) {
  struct Case {
    const char* in;
    const char* want;
  };
  const Case kCases[] = {
      {"JAN", "01"}, {"FEB", "02"}, {"MAR", "03"},  {"APR", "04"},  {"MAY", "05"},
      {"JUN", "06"}, {"JUL", "07"}, {"AUG", "08"},  {"SEP", "09"},  {"OCT", "10"},
      {"NOV", "11"}, {"DEC", "12"}, {"JAN  ", "01"},                 // trailing blanks
      {"Jan", "Jan"}, {" JAN", " JAN"}, {"JANUARY", "JANUARY"},      // exact otherwise
      {"AN ", "AN "}, {"", ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.in);
    Text part1 = c.in;
    DATER(part1);
    EXPECT_EQ(part1, c.want);
  }
}

struct ImportCase {
  const char* text;
  const char* date;
  const char* time;
};

TEST(ImportDate, ConvertsByFixedPositions) {
  const ImportCase kCases[] = {
      {"05 Jan 91  12:34:56", "01-05-91", "12:34"},
      {"05 JAN 91  12:34:56", "01-05-91", "12:34"},
      {"05 jan 91  12:34:56", "01-05-91", "12:34"},
      {"31 Dec 99  23:59:59", "12-31-99", "23:59"},
      {"05 Jan 91   2:34:56", "01-05-91", "02:34"},  // one-digit hour after three blanks
      {"05 Jan 91  2:34:56", "01-05-91", "02:34"},
      {"05 Jan 91  12:34", "01-05-91", "1  12"},     // no seconds: five before the last colon
      {"05 Foo 91  12:34:56", "FOO-05-91", "12:34"},  // unknown month stays, upper-cased
      {" 5 Jan 91  12:34:56", "AN -5 -91", "12:34"},  // trimmed first, so everything shifts
      {"", "--", "0"},
      {"   ", "--", "0"},
      {"  05 Jan 91  12:34:56  ", "01-05-91", "12:34"},  // blanks around are trimmed
      {"05 Jan 91", "01-05-91", "an 91"},  // no colon: the last five characters
      {"1234", "4-12-34", "1234"},         // no colon, short: all of it
      {"ab:cd", "CD-ab-cd", "cd"},         // colon at 3: p = -2, two from the end
      {"1234:x", "4:X-12-:x", "1234:"},    // p = 0 reads from position 1
      {"05 Jan 91 \t2:34:56", "01-05-91", "\t2:34"},  // a tab alone adds no zero
  };
  for (const ImportCase& c : kCases) {
    SCOPED_TRACE(c.text);
    Text part1 = "stale";
    PcbDateTime got = import_date(c.text, part1);
    EXPECT_EQ(got.date, c.date);
    EXPECT_EQ(got.time, c.time);
    EXPECT_EQ(part1, "");
  }
}

TEST(ImportDate, NegativeStartCountsBackFromTheEnd) {
  // Last colon at 2 of 8: p = -3, the time starts three from the end.
  Text part1;
  EXPECT_EQ(import_date("1:345678", part1).time, "678");
  // Last colon at 1 of 3: p = -4 reaches back past the start, so position 1.
  EXPECT_EQ(import_date(":ab", part1).time, ":ab");
}

TEST(ImportDate, TimeWithLeadingBlankLosesAllLeadingWhiteSpace) {
  // A time that begins with a blank loses its blanks, tabs, CRs and LFs in
  // front and gets a "0" instead.
  const ImportCase kCases[] = {
      {"05 Jan 91  \r\n1:00", "01-05-91", "01"},
      {"05 Jan 91 \t \n2:00", "01-05-91", "02"},
      {"05 Jan 91 \r\n\t :00", "01-05-91", "0"},
  };
  for (const ImportCase& c : kCases) {
    SCOPED_TRACE(c.text);
    Text part1;
    PcbDateTime got = import_date(c.text, part1);
    EXPECT_EQ(got.date, c.date);
    EXPECT_EQ(got.time, c.time);
  }
}

TEST(ImportDate, StoredFieldsAreCutAndFilled) {
  struct Case {
    const char* text;
    const char* stored_date;
    const char* stored_time;
  };
  const Case kCases[] = {
      {"05 Foo 91  12:34:56", "FOO-05-9", "12:34"},
      {" 5 Jan 91  12:34:56", "AN -5 -9", "12:34"},
      {"", "--      ", "0    "},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    Text part1;
    PcbDateTime got = import_date(c.text, part1);
    PcbMsgHeader h;
    h.date = got.date;
    h.time = got.time;
    PcbBlock b = encode_msg_header(h);
    EXPECT_EQ(Text(reinterpret_cast<const char*>(b.data()) + kPcbDateAt, 8), c.stored_date);
    EXPECT_EQ(Text(reinterpret_cast<const char*>(b.data()) + kPcbTimeAt, 5), c.stored_time);
  }
}

struct ExportCase {
  const char* date;
  const char* time;
  const char* want;  // the 19 characters before the NUL
};

TEST(ExportDate, AlwaysTwentyBytesEndingInNul) {
  const ExportCase kCases[] = {
      {"01-05-91", "12:34", "05 Jan 91  12:34:00"},
      {"12-31-99", "23:59", "31 Dec 99  23:59:00"},
      {"10-10-90", "00:00", "10 Oct 90  00:00:00"},
      {"1-05-91", "12:34", "5- Jan 91  12:34:00"},   // month 1 up to the "-"; day shifts
      {" 9-15-90", "08:15", "15 Sep 90  08:15:00"},  // leading blank skipped
      {"13-05-91", "12:34", "05  91  12:34:00   "},  // no such month: blank-filled
      {"00-05-91", "12:34", "05  91  12:34:00   "},
      {"AB-05-91", "12:34", "05  91  12:34:00   "},
      {"01-05-91", "", "05 Jan 91  :00     "},       // short time field
      {"", "", "    :00            "},
      {"01-05", "12:34", "05 Jan 05  12:34:00"},      // short date: the year is its last two
      {"01-05-91", "12:34:56789", "05 Jan 91  12:34:56"},  // too long: cut at 19
  };
  for (const ExportCase& c : kCases) {
    SCOPED_TRACE(Text(c.date) + "|" + c.time);
    Text got = export_date(c.date, c.time);
    ASSERT_EQ(got.size(), 20u);
    EXPECT_EQ(got.substr(0, 19), c.want);
    EXPECT_EQ(got[19], '\0');
  }
}

TEST(DateRoundTrip, ExportThenImportGivesTheSameDateAndTime) {
  const char* kDates[][2] = {{"01-05-91", "12:34"}, {"12-31-99", "23:59"},
                             {"10-10-90", "00:00"}, {"06-30-00", "07:05"}};
  for (const auto& d : kDates) {
    SCOPED_TRACE(d[0]);
    Text text = export_date(d[0], d[1]);
    Text part1;
    // The import sees the field's bytes before its NUL.
    PcbDateTime back = import_date(text.substr(0, text.find('\0')), part1);
    EXPECT_EQ(back.date, d[0]);
    EXPECT_EQ(back.time, d[1]);
  }
}

}  // namespace
}  // namespace vostrel::formats
