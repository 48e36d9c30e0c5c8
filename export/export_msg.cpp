#include "export/export_msg.h"

#include <cmath>

#include "formats/dates.h"
#include "formats/fido_msg.h"
#include "formats/pcb_base.h"
#include "run/errorchk.h"
#include "util/console.h"
#include "util/strings.h"

namespace vostrel {

namespace {

using formats::kPcbBlockSize;

constexpr double kFirstOutside = 2147483648.0;  // 2^31

// The value of a one-byte field as read: 0 for an empty read.
double byte_value(const Text& s) { return s.empty() ? 0 : static_cast<uint8_t>(s[0]); }

Text nul_filled(const Text& s, size_t width) {
  Text r = s.substr(0, width);
  r.resize(width, '\0');
  return r;
}

void show_new_file(const Text& MSGS_PATH, const Text& NEW_MSG) {
  clear_cells(7, 2, 7, 78);
  write_at(7, 2, upper(MSGS_PATH) + "  ->  " + upper(NEW_MSG));
}

// Creates the file of the next free number. A file that appeared under that
// name all the same is passed over, never emptied.
int16_t create_next(AreaNumbering& numbers, Text& NEW_MSG) {
  const RunState& rs = run_state();
  for (;;) {
    NEW_MSG = formats::message_file_name(rs.MSG_PATH, numbers.next());
    show_new_file(rs.MSGS_PATH, NEW_MSG);
    const int16_t file = create_new_file(NEW_MSG);
    if (file >= 0 || FERROR() != kDosFileExists) return file;
  }
}

// Writes the whole image and closes the file. 0 when both worked, otherwise
// the DOS error of the first failure (the file then closed or given up).
uint16_t write_whole(int16_t file, const Text& image) {
  const int32_t written = FWRITE(file, image);
  uint16_t code = FERROR();
  if (code == 0 && written != static_cast<int32_t>(image.size())) code = kDosWriteFault;
  if (code != 0) {
    FCLOSE(file);
    return code;
  }
  if (!FCLOSE(file)) return FERROR() != 0 ? FERROR() : kDosWriteFault;
  return 0;
}

// The message goes back to waiting for export, then the run ends with the
// failure's own code: the calls in between replace the pending code.
void give_back(int16_t handle, double p, const Text& NEW_MSG, uint16_t code) {
  FSEEK(handle, file_offset(p + formats::kPcbEchoAt));
  FWRITE(handle, "E");
  pending::set(code);
  run_state().ERROR_LINE = NEW_MSG;
  ERRORCHK();
}

}  // namespace

int32_t file_offset(double position) {
  // A position outside 0 .. 2^31 - 1 lies past the end of every file the
  // program handles; -1, taken by the file routines as 2^32 - 1, stays there
  // rather than wrapping round into the file.
  if (!(position >= 0 && position < kFirstOutside)) return -1;
  return static_cast<int32_t>(std::trunc(position));
}

ExportHeader EXPORT_HDR(int16_t handle, double p) {
  ExportHeader h;
  FSEEK(handle, file_offset(p + formats::kPcbStatusAt));
  h.STATUS = FREADSTR(handle, 1);
  FSEEK(handle, file_offset(p + formats::kPcbBlocksAt));
  h.NUMBLOCKS = byte_value(FREADSTR(handle, 1)) - 1;
  // Date, time and addressee follow one another: no positioning between.
  const Text date = FREADSTR(handle, formats::kPcbDateWidth);
  const Text time = FREADSTR(handle, formats::kPcbTimeWidth);
  h.MSG_DATE = formats::export_date(date, time);
  h.TO_NAME = fido_name(FREADSTR(handle, formats::kPcbNameWidth));
  FSEEK(handle, file_offset(p + formats::kPcbFromAt));
  h.FROM_NAME = fido_name(FREADSTR(handle, formats::kPcbNameWidth));
  h.SUBJECT = nul_filled(ALLTRIM(FREADSTR(handle, formats::kPcbSubjectWidth)),
                         formats::kFidoSubjectWidth);
  FSEEK(handle, file_offset(p + formats::kPcbActiveAt));
  h.ACTIVE = byte_value(FREADSTR(handle, 1));
  return h;
}

Text fido_name(const Text& field) {
  Text name = ALLTRIM(field);
  if (name == kBoardAlias) name = kNetAlias;
  return nul_filled(name, formats::kFidoFromWidth);
}

Text capitalise_name(const Text& v) {
  const size_t f = v.find(' ');
  if (f == Text::npos) return CAPFIRST(v);
  const Text FIRST_NAME = v.substr(0, f);
  const Text LAST_NAME = v.substr(f + 1);
  if (LAST_NAME.compare(0, 2, "MC") == 0) {
    return CAPFIRST(FIRST_NAME) + " " + CAPFIRST("MC") + CAPFIRST(LAST_NAME.substr(2));
  }
  return CAPFIRST(FIRST_NAME) + " " + CAPFIRST(LAST_NAME);
}

Text compose_body(const Text& body, const Text& tear_line, const Text& origin_line) {
  const Text CR(1, '\r');
  Text MSG_BODY = body.substr(0, body.find('\0'));
  MSG_BODY += CR + " " + CR + " " + CR + tear_line + CR + origin_line + CR + Text(1, '\0');
  // The tail is converted too: a byte 227 in the origin text ends a line.
  return CHRSWAP(MSG_BODY, Text(1, '\xE3'), CR);
}

void EXPORT_MSG(int16_t handle, double p, const ExportHeader& header, const Text& TEAR_LINE,
                const Text& ORIGIN_LIN, AreaNumbering& numbers) {
  Text body;
  if (header.NUMBLOCKS > 0) {
    FSEEK(handle, file_offset(p + kPcbBlockSize));
    body = FREADSTR(handle, static_cast<int32_t>(header.NUMBLOCKS) * kPcbBlockSize);
  }
  const Text MSG_BODY = compose_body(body, TEAR_LINE, ORIGIN_LIN);
  const Text image = formats::fido_message_bytes(
      capitalise_name(header.FROM_NAME), capitalise_name(header.TO_NAME), header.SUBJECT,
      header.MSG_DATE, formats::kFidoLocal, MSG_BODY);

  Text NEW_MSG;
  const int16_t file = create_next(numbers, NEW_MSG);
  if (file < 0) {
    give_back(handle, p, NEW_MSG, FERROR());
    return;
  }
  const uint16_t code = write_whole(file, image);
  if (code != 0) {
    remove_file(NEW_MSG);
    give_back(handle, p, NEW_MSG, code);
    return;
  }
  numbers.made();
  run_state().ERROR_LINE = NEW_MSG;
}

}  // namespace vostrel
