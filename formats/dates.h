// Date and time between the FidoNet date text ('05 Jan 91  12:34:56') and the
// PCBoard date ('01-05-91') and time ('12:34'). Fixed character positions
// only: no calendar, no validation, no century.
#pragma once

#include "util/file_access.h"

namespace vostrel::formats {

// The month table: "JAN" to "DEC" (trailing blanks ignored) become "01" to
// "12" in place; any other text stays as it is.
void DATER(Text& PART1);

struct PcbDateTime {
  Text date;
  Text time;
};

// The import conversion of a date text. The month goes through DATER by way
// of part1, which is left empty.
PcbDateTime import_date(const Text& date_text, Text& part1);

// The export conversion: day + " " + month + " " + year + "  " + time + ":00",
// cut or blank-filled to 19, then one NUL: always 20 bytes.
Text export_date(const Text& date_field, const Text& time_field);

}  // namespace vostrel::formats
