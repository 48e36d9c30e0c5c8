#include "export/export_msg.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "formats/alias.h"
#include "formats/charset.h"
#include "formats/dates.h"
#include "formats/fido_msg.h"
#include "formats/pcb_base.h"
#include "formats/pcb_ext_header.h"
#include "run/errorchk.h"
#include "util/console.h"
#include "util/strings.h"

namespace vostrel {

namespace {

using formats::kPcbBlockSize;
// The characters of a FidoNet name field, its NUL aside.
constexpr int32_t kFidoNameLength = formats::kFidoFromWidth - 1;


// The value of a one-byte field as read: 0 for an empty read.
double byte_value(const Text& s) { return s.empty() ? 0 : static_cast<uint8_t>(s[0]); }

void show_new_file(const Text& MSGS_PATH, const Text& NEW_MSG) {
  clear_cells(7, 2, 7, 78);
  write_at(7, 2, upper(MSGS_PATH) + "  ->  " + upper(NEW_MSG));
}

// A new message is written whole into a file without a name and only named
// once it is durable, so that no run that ends on the way, however it ends,
// leaves a message file cut short. Where files cannot be made without a
// name, each file of a batch is written under a name of its own first (no
// tosser takes it: it is no *.MSG name); a run killed between leaves it
// behind, and the next one writes over it.
Text part_name(int slot) {
  const char digits[] = {static_cast<char>('0' + slot / 10 % 10), static_cast<char>('0' + slot % 10), '\0'};
  return Text("VOSTREL.$") + digits;
}

// The next number given out, its file's name in NEW_MSG (row 7 shows it).
// A number whose name the import would not count ends the run before the
// file is made, naming the directory (renumber it, then /LM): the message
// keeps its flag for the run after that.
int32_t next_name(AreaNumbering& numbers, Text& NEW_MSG) {
  const RunState& rs = run_state();
  const int32_t number = numbers.next();
  if (!AreaNumbering::countable(number)) end_run(kDosInvalidData, rs.MSG_PATH);
  NEW_MSG = formats::message_file_name(rs.MSG_PATH, number);
  show_new_file(rs.MSGS_PATH, NEW_MSG);
  return number;
}

// Writes the whole image: 0, or the DOS error of the failure.
uint16_t write_all(int16_t file, const Text& image) {
  const int32_t written = FWRITE(file, image);
  uint16_t code = FERROR();
  if (code == 0 && written != static_cast<int32_t>(image.size())) code = kDosWriteFault;
  return code;
}

// A message whose text or fields hold a byte above 127 names the board's
// set, code page 437, in its first line: readers that take another set for
// a message without a kludge then show its letters.
void name_code_page(Text& MSG_BODY, const ExportHeader& h) {
  const Text* const texts[] = {&MSG_BODY, &h.FROM_NAME, &h.TO_NAME, &h.SUBJECT};
  for (const Text* t : texts) {
    if (formats::has_high_byte(t->data(), t->size())) {
      MSG_BODY.insert(0, formats::board_chrs_line());
      return;
    }
  }
}

// A message whose header or body cannot be read whole would go out damaged:
// the run ends with the message file as the label instead.
void check_read(uint16_t code) {
  if (code != 0) end_run(code, run_state().MSGS_PATH);
}
void check_read() { check_read(FERROR()); }

ExportHeader from_stored(const formats::PcbStoredHeader& stored) {
  ExportHeader h;
  h.STATUS = stored.status;
  h.NUMBLOCKS = stored.block_count - 1;
  h.MSG_DATE = formats::export_date(stored.date, stored.time);
  h.TO_NAME = fido_name(stored.to);
  h.FROM_NAME = fido_name(stored.from);
  h.SUBJECT = formats::nul_filled(ALLTRIM(stored.subject), formats::kFidoSubjectWidth);
  h.ACTIVE = stored.active;
  return h;
}

// The fields one by one at their own positions, as a header that starts
// before byte 0 needs them: each position on its own decides whether the
// field lies in the file.
ExportHeader header_by_fields(int16_t handle, double p) {
  ExportHeader h;
  auto seek = [&](int32_t offset) {
    FSEEK(handle, file_offset(p + offset));
    check_read();
  };
  auto read = [&](int32_t width) {
    Text field = FREADSTR(handle, width);
    check_read();
    return field;
  };
  seek(formats::kPcbStatusAt);
  h.STATUS = read(1);
  seek(formats::kPcbBlocksAt);
  h.NUMBLOCKS = byte_value(read(1)) - 1;
  // Date, time and addressee follow one another: no positioning between.
  const Text date = read(formats::kPcbDateWidth);
  const Text time = read(formats::kPcbTimeWidth);
  h.MSG_DATE = formats::export_date(date, time);
  h.TO_NAME = fido_name(read(formats::kPcbNameWidth));
  seek(formats::kPcbFromAt);
  h.FROM_NAME = fido_name(read(formats::kPcbNameWidth));
  h.SUBJECT =
      formats::nul_filled(ALLTRIM(read(formats::kPcbSubjectWidth)), formats::kFidoSubjectWidth);
  seek(formats::kPcbActiveAt);
  h.ACTIVE = byte_value(read(1));
  return h;
}

}  // namespace

void take_ext_headers(ExportHeader& header, Text& body) {
  const formats::PcbExtHeaders ext = formats::decode_ext_headers(body.data(), body.size());
  if (ext.text_at == 0) return;
  if (!ext.to.empty()) header.TO_NAME = fido_name(LEFT(ext.to, kFidoNameLength));
  if (!ext.from.empty()) header.FROM_NAME = fido_name(LEFT(ext.from, kFidoNameLength));
  if (!ext.subject.empty()) {
    header.SUBJECT = formats::nul_filled(ALLTRIM(LEFT(ext.subject, formats::kFidoSubjectWidth - 1)),
                                         formats::kFidoSubjectWidth);
  }
  body.erase(0, ext.text_at);
}

int32_t file_offset(double position) {
  // A position outside 0 .. 2^31 - 1 lies past the end of every file the
  // program handles; -1, taken by the file routines as 2^32 - 1, stays there
  // rather than wrapping round into the file.
  if (!(position >= 0 && position < static_cast<double>(formats::kPcbFileLimit))) return -1;
  return static_cast<int32_t>(std::trunc(position));
}

bool whole_header_at(double p) { return formats::within_file_limit<double>(p, kPcbBlockSize); }

ExportHeader EXPORT_HDR(BaseWindow& base, double p) {
  if (!whole_header_at(p)) return header_by_fields(base.handle(), p);
  // The whole block at once. Bytes past the end of the file read as NUL, so
  // a field there is empty and one cut by the end keeps the bytes that
  // exist, as reading the fields one by one gives them.
  Text bytes;
  check_read(base.read(file_offset(p), kPcbBlockSize, bytes));
  formats::PcbBlock block{};
  bytes.copy(reinterpret_cast<char*>(block.data()), block.size());
  return from_stored(formats::decode_msg_header(block));
}

Text fido_name(const Text& field) {
  Text name = ALLTRIM(field);
  if (name == formats::kBoardAlias) name = formats::kNetAlias;
  return formats::nul_filled(name, formats::kFidoFromWidth);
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
  const size_t kept = std::min(body.find('\0'), body.size());
  Text MSG_BODY;
  MSG_BODY.reserve(kept + tear_line.size() + origin_line.size() + 8);
  MSG_BODY.append(body, 0, kept);
  MSG_BODY.append("\r \r \r").append(tear_line).append(1, '\r').append(origin_line);
  MSG_BODY.append("\r\0", 2);
  // Line ends become CR up to the first NUL, the tail's too (a byte 227 in
  // the origin text ends a line); the text ends with that NUL. Done in place:
  // the body is the bulk of every message.
  const size_t end = MSG_BODY.find('\0');
  char* p = &MSG_BODY[0];
  while (void* hit = std::memchr(p, formats::kPcbLineEnd, static_cast<size_t>(MSG_BODY.data() + end - p))) {
    p = static_cast<char*>(hit);
    *p++ = '\r';
  }
  MSG_BODY.resize(end + 1);
  return MSG_BODY;
}

Text export_image(BaseWindow& base, double p, const ExportHeader& stored, const Text& TEAR_LINE,
                  const Text& ORIGIN_LIN, bool eight_bit) {
  Text body;
  ExportHeader header = stored;
  if (header.NUMBLOCKS > 0) {
    const int32_t size = static_cast<int32_t>(header.NUMBLOCKS) * kPcbBlockSize;
    check_read(base.read(file_offset(p + kPcbBlockSize), size, body));
    take_ext_headers(header, body);
    cut_at_nul(body);
  }
  Text MSG_BODY = compose_body(body, TEAR_LINE, ORIGIN_LIN);
  if (eight_bit) name_code_page(MSG_BODY, header);
  return formats::fido_message_bytes(capitalise_name(header.FROM_NAME),
                                     capitalise_name(header.TO_NAME), header.SUBJECT,
                                     header.MSG_DATE, formats::kFidoLocal, MSG_BODY);
}

NewFile EXPORT_MSG(BaseWindow& base, double p, const ExportHeader& stored, const Text& TEAR_LINE,
                   const Text& ORIGIN_LIN, AreaNumbering& numbers, int slot) {
  const Text image = export_image(base, p, stored, TEAR_LINE, ORIGIN_LIN, run_state().EIGHT_BIT);
  NewFile made;
  made.part = run_state().MSG_PATH + part_name(slot);
  made.file = create_part_file(run_state().MSG_PATH, part_name(slot));
  // The number is given out once the file is there: a caller that commits
  // and tries again after a refused create gives the message the same one.
  if (made.file < 0) {
    const uint16_t error = FERROR();
    const Text NEW_MSG = formats::message_file_name(run_state().MSG_PATH, numbers.upcoming());
    show_new_file(run_state().MSGS_PATH, NEW_MSG);
    end_run(error, NEW_MSG);
  }
  made.number = next_name(numbers, made.NEW_MSG);
  const uint16_t code = write_all(made.file, image);
  // The failure's own code (the calls since may have replaced the pending
  // one); the message keeps its echo flag "E" for the next run.
  if (code != 0) {
    drop_new_file(made);
    end_run(code, made.NEW_MSG);
  }
  return made;
}

uint16_t name_new_file(AreaNumbering& numbers, NewFile& made) {
  while (!numbers.place(made.number, made.file, made.NEW_MSG)) {
    const uint16_t error = FERROR();
    if (error != kDosFileExists) {
      drop_new_file(made);
      return error;
    }
    made.number = next_name(numbers, made.NEW_MSG);
  }
  const int16_t file = made.file;
  made.file = -1;
  if (!FCLOSE(file)) {
    const uint16_t error = FERROR() != 0 ? FERROR() : kDosWriteFault;
    remove_file(made.NEW_MSG);
    return error;
  }
  numbers.made();
  run_state().ERROR_LINE = made.NEW_MSG;
  return 0;
}

void drop_new_file(NewFile& made) {
  if (made.file < 0) return;
  FCLOSE(made.file);
  made.file = -1;
  remove_file(made.part);
}

}  // namespace vostrel
