#include "formats/dates.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "util/strings.h"

namespace vostrel::formats {
namespace {

constexpr const char* kMonthTexts[12] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                         "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};

// count characters of s from the 1-based position from; fewer when s ends
// sooner, "" when from lies beyond it.
Text chars(const Text& s, size_t from, size_t count) {
  if (from < 1 || from > s.size()) return "";
  return s.substr(from - 1, count);
}

// Position of the five-character time in the trimmed date text: five before
// the last colon, counted back from the end when that falls before the start.
size_t time_position(const Text& d) {
  int32_t p = ATLAST(":", d) - 5;
  if (p >= 1) return static_cast<size_t>(p);
  if (p == 0) return 1;
  int32_t back = -p;
  int32_t length = static_cast<int32_t>(d.size());
  if (back >= length) return 1;
  return static_cast<size_t>(length - back + 1);
}

bool leading_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// A time that starts with a blank, or is empty, gets a leading zero in place
// of its leading white space: ' 2:34' becomes '02:34'.
Text zero_filled_time(const Text& time) {
  if (!time.empty() && time[0] != ' ') return time;
  size_t first = 0;
  while (first < time.size() && leading_space(time[first])) ++first;
  return "0" + time.substr(first);
}

// The month number of a date field: its first two characters, a leading
// "0" dropped, read as a decimal number after any leading blanks.
int32_t month_number(const Text& date_field) {
  Text m = LEFT(date_field, 2);
  if (!m.empty() && m[0] == '0') m = m.substr(1, 1);
  size_t i = 0;
  while (i < m.size() && m[i] == ' ') ++i;
  int32_t n = 0;
  for (; i < m.size() && m[i] >= '0' && m[i] <= '9'; ++i) n = n * 10 + (m[i] - '0');
  return n;
}

}  // namespace

void DATER(Text& PART1) {
  // The month numbers as texts once, not once per date.
  static const std::array<Text, 12> numbers = [] {
    std::array<Text, 12> texts;
    for (size_t i = 0; i < texts.size(); ++i) texts[i] = (i < 9 ? "0" : "") + std::to_string(i + 1);
    return texts;
  }();
  // A month name matches as the run compares texts, after trailing blanks
  // are removed: PART1 must be 3 characters then, the name's own length.
  if (PART1.find_last_not_of(' ') != 2) return;
  for (size_t i = 0; i < numbers.size(); ++i) {
    if (PART1.compare(0, 3, kMonthTexts[i]) == 0) {
      PART1 = numbers[i];
      return;
    }
  }
}

PcbDateTime import_date(const Text& date_text, Text& part1) {
  const Text d = ALLTRIM(date_text);
  PcbDateTime out;
  out.time = zero_filled_time(chars(d, time_position(d), 5));

  part1 = upper(chars(d, 4, 3));
  DATER(part1);
  // The month taken out of the work field, which is left empty.
  Text month;
  month.swap(part1);

  const Text day = chars(d, 1, 2);
  const Text year = RIGHT(ALLTRIM(LEFT(d, 10)), 2);
  out.date = month;
  out.date += '-';
  out.date += day;
  out.date += '-';
  out.date += year;
  return out;
}

Text export_date(const Text& date_field, const Text& time_field) {
  const Text month = LEFT(NUM2MONTH(month_number(date_field)), 3);
  const Text day = chars(date_field, 4, 2);
  const Text year = RIGHT(date_field, 2);
  Text text = day + " " + month + " " + year + "  " + time_field + ":00";
  // The field is 20 bytes and NUL-terminated: 19 characters at most, so a
  // bad month or a short field never shifts the fields that follow it.
  text.resize(kFidoDateTextLength, ' ');
  text.push_back('\0');
  return text;
}

}  // namespace vostrel::formats
