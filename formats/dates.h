// Date and time between the FidoNet date text ('05 Jan 91  12:34:56') and the
// PCBoard date ('01-05-91') and time ('12:34'). Fixed character positions
// only: no calendar, no validation, no century.
#pragma once

#include <cstddef>

#include "util/text.h"

namespace vostrel::formats {

// Characters of an exported date text before its terminating NUL.
constexpr size_t kFidoDateTextLength = 19;

// The month table: "JAN" to "DEC" (trailing blanks ignored) become "01" to
// "12" in place; any other text stays as it is.
void DATER(Text& PART1);

struct PcbDateTime {
  Text date;
  Text time;
};

// The import conversion of a date text (its bytes before the first NUL), by
// fixed positions of the trimmed text: the five characters that start five
// before the last ":" as the time (a leading blank or an empty time becoming
// "0" + the time without its leading white space); characters 4 to 6
// upper-cased as the month, 1 and 2 as the day, the last two of the trimmed
// first ten as the year; date = month + "-" + day + "-" + year. The month
// goes through DATER by way of part1, which is left empty.
PcbDateTime import_date(const Text& date_text, Text& part1);

// The export conversion of a date field and a time field (each as read, its
// bytes before the first NUL): day + " " + month + " " + year + "  " + time +
// ":00", cut or blank-filled to 19, then one NUL: always 20 bytes. The month
// is the first three letters of the month named by the field's first two
// characters ("" when they name none).
Text export_date(const Text& date_field, const Text& time_field);

}  // namespace vostrel::formats
