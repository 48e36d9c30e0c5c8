#include "import/import_message.h"

#include <new>

#include "formats/alias.h"
#include "formats/dates.h"
#include "formats/fido_msg.h"
#include "formats/pcb_base.h"
#include "formats/pcb_ext_header.h"
#include "import/append.h"
#include "import/national_text.h"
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

// The size a message file is read for when its listing did not say: a short
// text still takes one call.
constexpr size_t kUnlistedSize = (size_t{1} << 16) - 1;

// Fields longer than the header keeps: the name fields hold 25 characters,
// the subject field the first 24.
constexpr size_t kNameRoom = formats::kPcbNameWidth;
constexpr size_t kSubjectRoom = formats::kPcbSubjectWidth - 1;

}  // namespace

void keep_long_fields(formats::PcbMsgHeader& header) {
  struct Field {
    const Text& value;
    size_t room;
    const char* function;
    uint8_t bit;
  };
  const Field fields[] = {{header.to, kNameRoom, "TO", formats::kPcbExtTo},
                          {header.from, kNameRoom, "FROM", formats::kPcbExtFrom},
                          {header.subject, kSubjectRoom, "SUBJECT", formats::kPcbExtSubject}};
  for (const Field& f : fields) {
    if (f.value.size() <= f.room) continue;
    header.ext_records += formats::encode_ext_header(f.function, f.value);
    header.ext_flags |= f.bit;
  }
}

void MessageImport::show(RunState& rs, const Text& path) {
  // The line's second half names the base, the same for the whole area.
  if (base_path_ != rs.MSGS_PATH) {
    base_path_ = rs.MSGS_PATH;
    to_base_ = "  ->  " + upper(rs.MSGS_PATH);
  }
  line_ = path;
  upper_in_place(line_);
  line_ += to_base_;
  clear_cells(7, 2, 7, 78);
  write_at(7, 2, line_);
  rs.TOTAL_MSGS += 1;
  line_ = "Total Msgs Processed: ";
  line_ += number_text(rs.TOTAL_MSGS);
  write_at(9, 2, line_);
}

// The whole message file, read in one call when it holds the expected size,
// and closed, also when the buffer cannot grow to the file's size. A read
// that fails ends the run through the file-error check: fields and a body
// that were never read must not be stored as empty ones. A message larger
// than the memory the run can have ends the run through the file-error check
// (8, not enough memory), naming the message file, before anything of it is
// stored.
void MessageImport::take_open(OpenBase& base, int16_t handle, size_t expected, const Text& path) {
  uint16_t error = 0;
  try {
    error = read_expected(handle, expected, image_, size_);
  } catch (const std::bad_alloc&) {
    FCLOSE(handle);
    end_run(kDosNotEnoughMemory, path);
  }
  FCLOSE(handle);
  if (error != 0) end_run(error);
  try {
    take_read(base);
  } catch (const std::bad_alloc&) {
    end_run(kDosNotEnoughMemory, path);
  }
}

// The message read, stored unless its author is skipped.
void MessageImport::take_read(OpenBase& base) {
  RunState& rs = run_state();
  formats::FidoMsgParts parts = formats::split_fido_message(image_.data(), size_);
  formats::FidoMsgHeader& fields = parts.header;
  if (rs.EIGHT_BIT) national_fields(fields, image_.data() + parts.body_at, parts.body_size);
  formats::PcbMsgHeader header;
  header.to = stored_addressee(fields.to);
  StoredAuthor author = stored_author(fields.from);
  if (author.skip) return;
  header.from = author.name;
  header.subject = stored_subject(fields.subject);
  if (base.has_idx) keep_long_fields(header);
  formats::PcbDateTime when = formats::import_date(fields.date, rs.PART1);
  header.date = when.date;
  header.time = when.time;
  PROCESS_IM(image_.data() + parts.body_at, parts.body_size, conversion_);
  rs.ERROR_LINE = rs.MSGS_PATH;
  store_message(base, header, rs.FINAL_TEMP);
  rs.ER = 1;
}

// A failure names the file whose access failed: this message file until its
// body is read, then the base it goes into. A message file is only read, so
// read access is asked for: a tosser's file that the run may read but not
// write (owned by another user, or without write bits) is taken in.

void MessageImport::take(OpenBase& base, const Text& path) {
  show(run_state(), path);
  run_state().ERROR_LINE = path;
  int16_t handle = FOPEN(path, 0);
  ERRORCHK();
  take_open(base, handle, kUnlistedSize, path);
}

void MessageImport::take(OpenBase& base, const Text& path, const Listing& listing, size_t i) {
  show(run_state(), path);
  run_state().ERROR_LINE = path;
  int16_t handle = open_listed_file(path, listing, i);
  ERRORCHK();
  take_open(base, handle, listing.sized ? listing.file_size(i) : kUnlistedSize, path);
}

}  // namespace vostrel
