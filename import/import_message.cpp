#include "import/import_message.h"

#include <new>

#include <algorithm>

#include "formats/alias.h"
#include "formats/dates.h"
#include "formats/fido_msg.h"
#include "formats/pcb_base.h"
#include "import/append.h"
#include "import/national_text.h"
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

// The whole message file, read in one call when it holds the expected
// size, into a buffer kept from one message to the next; closed, also when
// the buffer cannot grow to the file's size. A read that fails ends the run
// through the file-error check: fields and a body that were never read must
// not be stored as empty ones.
struct MessageFile {
  Text bytes;
  size_t size = 0;
};

const MessageFile& read_message(int16_t handle, size_t expected) {
  static MessageFile file;
  uint16_t error = 0;
  try {
    error = read_expected(handle, expected, file.bytes, file.size);
  } catch (const std::bad_alloc&) {
    FCLOSE(handle);
    throw;
  }
  FCLOSE(handle);
  if (error != 0) end_run(error);
  return file;
}

void show_message(RunState& rs, const Text& path) {
  // The line's second half names the base, the same for the whole area; the
  // line is made in a buffer kept from one message to the next.
  static Text base_path;
  static Text to_base;
  if (base_path != rs.MSGS_PATH) {
    base_path = rs.MSGS_PATH;
    to_base = "  ->  " + upper(rs.MSGS_PATH);
  }
  static Text line;
  line = path;
  upper_in_place(line);
  line += to_base;
  clear_cells(7, 2, 7, 78);
  write_at(7, 2, line);
  rs.TOTAL_MSGS += 1;
  line = "Total Msgs Processed: ";
  line += number_text(rs.TOTAL_MSGS);
  write_at(9, 2, line);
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

namespace {

// The message read from the open file at handle, stored unless its author is
// skipped.
void take_message(OpenBase& base, int16_t handle, size_t expected) {
  RunState& rs = run_state();
  const MessageFile& file = read_message(handle, expected);
  const size_t body_at = std::min<size_t>(file.size, formats::kFidoHeaderSize);
  formats::FidoMsgHeader fields = formats::decode_fido_header(Text(file.bytes, 0, body_at));
  if (rs.EIGHT_BIT) national_fields(fields, file.bytes.data() + body_at, file.size - body_at);
  formats::PcbMsgHeader header;
  header.to = stored_addressee(fields.to);
  StoredAuthor author = stored_author(fields.from);
  if (author.skip) return;
  header.from = author.name;
  header.subject = stored_subject(fields.subject);
  formats::PcbDateTime when = formats::import_date(fields.date, rs.PART1);
  header.date = when.date;
  header.time = when.time;
  static Text work;
  convert_into(file.bytes.data() + body_at, file.size - body_at, rs, work, rs.FINAL_TEMP);
  rs.ERROR_LINE = rs.MSGS_PATH;
  append_message(base, header, rs.FINAL_TEMP);
  rs.ER = 1;
}

// The size a message file is read for when its listing did not say: a short
// text still takes one call.
constexpr size_t kUnlistedSize = (size_t{1} << 16) - 1;

// A message larger than the memory the run can have ends the run through
// the file-error check (8, not enough memory), naming the message file,
// before anything of it is stored.
void take_in_memory(OpenBase& base, int16_t handle, size_t size, const Text& path) {
  try {
    take_message(base, handle, size);
  } catch (const std::bad_alloc&) {
    end_run(kDosNotEnoughMemory, path);
  }
}

}  // namespace

// A failure names the file whose access failed: this message file until its
// body is read, then the base it goes into.

void import_message(OpenBase& base, const Text& path) {
  show_message(run_state(), path);
  run_state().ERROR_LINE = path;
  int16_t handle = FOPEN(path);
  ERRORCHK();
  take_in_memory(base, handle, kUnlistedSize, path);
}

void import_message(OpenBase& base, const Text& path, const Listing& listing, size_t i) {
  show_message(run_state(), path);
  run_state().ERROR_LINE = path;
  int16_t handle = open_listed_file(path, listing, i);
  ERRORCHK();
  take_in_memory(base, handle, listing.sized ? listing.file_size(i) : kUnlistedSize, path);
}

}  // namespace vostrel
