// The date conversions between the FidoNet date text and the PCBoard date and
// time. The first byte picks the case; the rest is a date text (at most 20
// bytes, as the field is read), or a date field and a time field for the
// export, or the digits and month of a well-formed date.
//
// Properties:
// - import, any text: the work field PART1 is left empty; the time is 1 to 5
//   characters, a "0" in front when the five taken began with a blank; the
//   date is month (at most 3 characters, or "01" to "12"), "-", day (at most
//   2), "-", year (at most 2);
// - import of 'DD Mon YY  HH:MM:SS' (month in any case): 'MM-DD-YY' and
//   'HH:MM';
// - export, any fields: 20 bytes, the last a NUL and the only one;
// - export of 'MM-DD-YY' (01 to 12) and 'HH:MM': 'DD Mon YY  HH:MM:00' and the
//   NUL, and the import of that text gives back the same date and time.
#include <cstddef>
#include <cstdint>
#include <string>

#include "formats/dates.h"
#include "fuzz/fuzz_support.h"

using namespace vostrel;
using namespace vostrel::formats;

namespace {

const char* const kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

Text cut_at_nul(const Text& s) { return s.substr(0, s.find('\0')); }

void check_import_any(const Text& field) {
  Text part1 = "left over";
  const PcbDateTime out = import_date(cut_at_nul(field), part1);
  FUZZ_CHECK(part1.empty());
  FUZZ_CHECK(!out.time.empty() && out.time.size() <= 5);
  const size_t first = out.date.find('-');
  FUZZ_CHECK(first != Text::npos && first <= 3);
  const Text after = out.date.substr(first + 1);
  // The day and year may hold "-" themselves: the date is at most
  // 3 + 1 + 2 + 1 + 2 characters and holds at least the two dashes.
  FUZZ_CHECK(out.date.size() <= 9 && after.find('-') != Text::npos);
}

char digit(uint8_t b) { return static_cast<char>('0' + b % 10); }

Text two_digits(uint8_t a, uint8_t b) { return Text{digit(a), digit(b)}; }

void check_well_formed(const uint8_t* b) {
  const int month = b[0] % 12;
  Text mon = kMonths[month];
  if (b[1] & 1) mon[0] = static_cast<char>(mon[0] + 32);  // any case
  if (b[1] & 2) mon[1] = static_cast<char>(mon[1] - 32);
  if (b[1] & 4) mon[2] = static_cast<char>(mon[2] - 32);
  const Text mm = (month < 9 ? "0" : "") + std::to_string(month + 1);
  const Text dd = two_digits(b[2], b[3]), yy = two_digits(b[4], b[5]);
  const Text hh = two_digits(b[6], b[7]), mi = two_digits(b[8], b[9]), ss = two_digits(b[10], b[11]);

  Text part1;
  const PcbDateTime in = import_date(dd + " " + mon + " " + yy + "  " + hh + ":" + mi + ":" + ss, part1);
  FUZZ_CHECK(in.date == mm + "-" + dd + "-" + yy);
  FUZZ_CHECK(in.time == hh + ":" + mi);

  const Text text = export_date(mm + "-" + dd + "-" + yy, hh + ":" + mi);
  FUZZ_CHECK(text == dd + " " + kMonths[month] + " " + yy + "  " + hh + ":" + mi + ":00" + Text(1, '\0'));
  const PcbDateTime back = import_date(cut_at_nul(text), part1);
  FUZZ_CHECK(back.date == mm + "-" + dd + "-" + yy);
  FUZZ_CHECK(back.time == hh + ":" + mi);
}

void check_export_any(const Text& date_field, const Text& time_field) {
  const Text text = export_date(cut_at_nul(date_field), cut_at_nul(time_field));
  FUZZ_CHECK(text.size() == 20);
  FUZZ_CHECK(text.find('\0') == 19);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const Text rest(reinterpret_cast<const char*>(data + 1), size - 1);
  switch (data[0] % 3) {
    case 0:
      check_import_any(rest.substr(0, 20));
      break;
    case 1:
      check_export_any(rest.substr(0, 8), rest.size() > 8 ? rest.substr(8, 5) : Text());
      break;
    default: {
      uint8_t b[12] = {0};
      for (size_t i = 0; i < 12 && i < rest.size(); ++i) b[i] = static_cast<uint8_t>(rest[i]);
      check_well_formed(b);
      break;
    }
  }
  return 0;
}
