#include "import/import_message.h"

#include "formats/alias.h"
#include "formats/dates.h"
#include "formats/fido_msg.h"
#include "formats/pcb_base.h"
#include "import/append.h"
#include "import/process_im.h"
#include "run/errorchk.h"
#include "util/binary_records.h"
#include "util/console.h"
#include "util/file_access.h"
#include "util/strings.h"

namespace vostrel {

namespace {

// The net name as the fields are compared: in upper case.
const Text& own_name() {
  static const Text name = upper(formats::kNetAlias);
  return name;
}
constexpr const char* kSkippedAuthor = "QMAIL V1.00";

Text field_value(const Text& field) { return ALLTRIM(upper(field)); }

void show_message(RunState& rs, const Text& path) {
  clear_cells(7, 2, 7, 78);
  write_at(7, 2, upper(path) + "  ->  " + upper(rs.MSGS_PATH));
  rs.TOTAL_MSGS += 1;
  write_at(9, 2, "Total Msgs Processed: " + number_text(rs.TOTAL_MSGS));
}

}  // namespace

Text stored_addressee(const Text& field) {
  Text to = field_value(field);
  if (same_text(to, own_name())) to = formats::kBoardAlias;
  if (is_empty_text(to)) to = "ALL";
  return to;
}

StoredAuthor stored_author(const Text& field) {
  Text from = field_value(field);
  if (same_text(from, own_name())) return {formats::kBoardAlias, false};
  if (is_empty_text(from)) return {"AUTHOR UNKNOWN", false};
  if (same_text(from, kSkippedAuthor)) return {from, true};
  return {from, false};
}

Text stored_subject(const Text& field) {
  Text subject = field_value(field);
  return is_empty_text(subject) ? Text("???") : subject;
}

void import_message(OpenBase& base, const Text& path) {
  RunState& rs = run_state();
  show_message(rs, path);
  // A failure names the file whose access failed: this message file until
  // its body is read, then the base it goes into.
  rs.ERROR_LINE = path;
  int16_t handle = FOPEN(path);
  ERRORCHK();
  formats::FidoMsgHeader fields;
  const uint16_t error = formats::read_fido_header(handle, fields);
  if (error != 0) end_run(error);
  formats::PcbMsgHeader header;
  header.to = stored_addressee(fields.to);
  StoredAuthor author = stored_author(fields.from);
  if (author.skip) {
    FCLOSE(handle);
    return;
  }
  header.from = author.name;
  header.subject = stored_subject(fields.subject);
  formats::PcbDateTime when = formats::import_date(fields.date, rs.PART1);
  header.date = when.date;
  header.time = when.time;
  rs.FINAL_TEMP.clear();
  PROCESS_IM(handle);
  rs.ERROR_LINE = rs.MSGS_PATH;
  append_message(base, header, rs.FINAL_TEMP);
  rs.ER = 1;
}

}  // namespace vostrel
