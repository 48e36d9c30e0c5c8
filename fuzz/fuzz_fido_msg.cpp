// Reading a FidoNet message file, and an import run over one area whose only
// new message file is the input.
//
// Properties:
// - the four header fields the split gives are the bytes of their windows
//   (0-35, 36-71, 72-143, 144-163, as far as the file reaches) before the
//   first NUL; the body is everything from byte 190 up to the first NUL, ""
//   for a file of 190 bytes or fewer;
// - the message is appended after the last block and nothing before it
//   changes (base header bytes 12-127 included); a "QMAIL V1.00" author
//   appends nothing;
// - the appended messages follow one another block by block to the end of
//   the file, numbered on from the old high number, which the base header
//   then holds (and the active count likewise);
// - each header holds status blank, the fields by the name rules cut or
//   blank-filled to their widths, active flag 225 and seven blanks from the
//   echo flag on; each body is its text (at most 32,512 bytes, ending in
//   byte 227) filled with blanks to the end of its last block, no block more
//   than it needs; the texts together are the converted body;
// - the marker then holds 1 in a sound record, the index keeps its size;
//   ER is 1 after a stored message (0 after a skipped one); nothing stays
//   open;
// - when bit 0 of byte 164 (the times-read count, which the import does not
//   read) is set, the run has /8: the fields and the body are stored in code
//   page 437, in the message's set, and no field holds byte 227.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "formats/dates.h"
#include "formats/fido_msg.h"
#include "formats/marker_file.h"
#include "formats/pcb_base.h"
#include "fuzz/fuzz_support.h"
#include "import/import.h"
#include "import/import_message.h"
#include "import/national_text.h"
#include "run/config.h"
#include "import/process_im.h"
#include "run/run_state.h"
#include "util/binary_records.h"
#include "util/file_access.h"
#include "util/strings.h"
#include "run/errorchk.h"

using namespace vostrel;
using namespace vostrel::formats;

namespace {

// Bytes of the window [from, from + width) that exist, before a NUL.
Text window(const Text& bytes, size_t from, size_t width) {
  if (from >= bytes.size()) return "";
  Text w = bytes.substr(from, width);
  return w.substr(0, w.find('\0'));
}

Text blank_filled(const Text& value, size_t width) {
  Text f = value.substr(0, width);
  f.resize(width, ' ');
  return f;
}

Text trimmed_right(const Text& s) {
  size_t last = s.find_last_not_of(' ');
  return last == Text::npos ? "" : s.substr(0, last + 1);
}

Text base_header(double high, double low, double active) {
  Text block;
  for (double n : {high, low, active}) {
    BasicSingle b = basic_single_bytes(n);
    block.append(b.begin(), b.end());
  }
  block.resize(kPcbBlockSize, '\x55');  // bytes nobody may touch
  return block;
}

// The split the import makes of the message image.
void check_split(const Text& bytes) {
  const FidoMsgParts parts = split_fido_message(bytes.data(), bytes.size());
  const FidoMsgHeader& header = parts.header;
  FUZZ_CHECK(header.from == window(bytes, 0, 36));
  FUZZ_CHECK(header.to == window(bytes, 36, 36));
  FUZZ_CHECK(header.subject == window(bytes, 72, 72));
  FUZZ_CHECK(header.date == window(bytes, 144, 20));
  FUZZ_CHECK(parts.body_at == std::min<size_t>(bytes.size(), 190));
  FUZZ_CHECK(bytes.substr(parts.body_at, parts.body_size) ==
             (bytes.size() > 190 ? window(bytes, 190, Text::npos) : Text()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::fresh_process_state();
  const Text bytes(reinterpret_cast<const char*>(data), size);
  static const std::string dir = fuzz::scratch_path("import");
  const std::string fido = dir + "/fido";
  const std::string msg = fido + "/1.MSG";
  const std::string base_path = dir + "/base";
  fuzz::remove_all(dir);
  fuzz::make_dir(fido);
  fuzz::write_file(msg, bytes);
  check_split(bytes);

  // One area: the marker says 0 files were taken, so 1.MSG is new. The index
  // is long enough for every number the message can get.
  fuzz::write_file(fido + "/LASTMSG.PCB", Text(2, '\0'));
  // The base holds one whole message, the high one, of a single block (every
  // other byte of it 0x66): nothing in it is cut off or may be touched.
  const double old_high = 41;
  Text old_message(kPcbBlockSize, '\x66');
  const BasicSingle old_number = basic_single_bytes(old_high);
  old_message.replace(1, 4, reinterpret_cast<const char*>(old_number.data()), 4);
  old_message[9] = 1;
  const Text old_base = base_header(old_high, 3, old_high) + old_message;
  fuzz::write_file(base_path, old_base);
  const Text old_index(4096, '\0');
  fuzz::write_file(base_path + ".NDX", old_index);
  fuzz::write_file(dir + "/vostrel.cfg",
                   "1:2/3\r\n" + dir + "/log.txt\r\nArea\r\n" + fido + "/\r\n" + base_path + "\r\n");

  RunState& rs = run_state();
  const bool eight_bit = bytes.size() > 164 && (bytes[164] & 1) != 0;
  rs.EIGHT_BIT = eight_bit;
  rs.HANDLECFG = FOPEN(dir + "/vostrel.cfg", 0);
  FUZZ_CHECK(rs.HANDLECFG >= 0);
  read_config_head(rs);
  // The run must not end while taking in a readable message.
  FUZZ_CHECK(run_to_end([] { IMPORT(); }) == -1);
  FCLOSE(rs.HANDLECFG);

  Text marker;
  FUZZ_CHECK(fuzz::read_file(fido + "/LASTMSG.PCB", marker));
  const formats::MarkerRecord record =
      formats::decode_marker_record(reinterpret_cast<const uint8_t*>(marker.data()), marker.size());
  FUZZ_CHECK(record.sound && record.count == 1 && record.export_first == 0);
  Text index;
  FUZZ_CHECK(fuzz::read_file(base_path + ".NDX", index));
  FUZZ_CHECK(index.size() == old_index.size());

  Text stored;
  FUZZ_CHECK(fuzz::read_file(base_path, stored));
  FUZZ_CHECK(stored.size() >= old_base.size());
  FUZZ_CHECK(stored.compare(12, old_base.size() - 12, old_base, 12, Text::npos) == 0);

  const Text body_text = bytes.size() > 190 ? window(bytes, 190, Text::npos) : "";
  FidoMsgHeader fields{window(bytes, 0, 36), window(bytes, 36, 36), window(bytes, 72, 72), ""};
  if (eight_bit) {
    national_fields(fields, body_text.data(), body_text.size());
    for (const Text* field : {&fields.from, &fields.to, &fields.subject}) {
      FUZZ_CHECK(field->find('\xE3') == Text::npos);
    }
  }
  const StoredAuthor author = stored_author(fields.from);
  if (author.skip) {
    FUZZ_CHECK(stored == old_base);
    FUZZ_CHECK(rs.ER == 0);
    fuzz::check_no_open_handles();
    return 0;
  }
  FUZZ_CHECK(rs.ER == 1 && !rs.PRESENT);

  Text part1;
  const PcbDateTime when = import_date(window(bytes, 144, 20), part1);
  RunState switches;
  switches.EIGHT_BIT = eight_bit;
  const Text converted = convert_body(body_text, switches);
  Text expected_header(kPcbBlockSize, ' ');
  expected_header.replace(kPcbDateAt, 8, blank_filled(when.date, 8));
  expected_header.replace(kPcbTimeAt, 5, blank_filled(when.time, 5));
  expected_header.replace(kPcbToAt, 25, blank_filled(stored_addressee(fields.to), 25));
  expected_header.replace(kPcbFromAt, 25, blank_filled(author.name, 25));
  const Text subject = trimmed_right(LEFT(stored_subject(fields.subject), 24));
  expected_header.replace(kPcbSubjectAt, 25, blank_filled(subject, 25));
  expected_header[kPcbActiveAt] = static_cast<char>(kPcbActive);
  const BasicSingle zero = basic_single_bytes(0);
  expected_header.replace(kPcbSecondAt, 4, Text(zero.begin(), zero.end()));
  expected_header.replace(kPcbThirdAt, 4, Text(zero.begin(), zero.end()));

  Text texts;
  std::vector<size_t> part_starts;
  size_t at = old_base.size();
  double number = old_high;
  while (at < stored.size()) {
    FUZZ_CHECK(stored.size() - at >= static_cast<size_t>(kPcbBlockSize));
    Text header = stored.substr(at, kPcbBlockSize);
    const uint8_t blocks = static_cast<uint8_t>(header[kPcbBlocksAt]);
    FUZZ_CHECK(blocks >= 1);
    ++number;
    FUZZ_CHECK(basic_single_value(reinterpret_cast<const uint8_t*>(header.data()) + kPcbNumberAt) ==
               number);
    header[kPcbBlocksAt] = ' ';
    header.replace(kPcbNumberAt, 4, "    ");
    FUZZ_CHECK(header == expected_header);
    const size_t body_size = (blocks - 1u) * static_cast<size_t>(kPcbBlockSize);
    FUZZ_CHECK(stored.size() - at - kPcbBlockSize >= body_size);
    const Text body = stored.substr(at + kPcbBlockSize, body_size);
    const size_t end = body.rfind('\xE3');
    const Text text = end == Text::npos ? "" : body.substr(0, end + 1);
    FUZZ_CHECK(text.size() <= static_cast<size_t>(kPcbMaxText));
    FUZZ_CHECK(body.find_first_not_of(' ', text.size()) == Text::npos);
    FUZZ_CHECK(blocks == block_count(text.size()));
    part_starts.push_back(texts.size());
    texts += text;
    at += kPcbBlockSize + body_size;
  }
  FUZZ_CHECK(number > old_high);
  // A part never begins with an extended header's id (FF 40): its first
  // byte is stored as a blank.
  Text expected_texts = converted;
  for (size_t start : part_starts) {
    if (expected_texts.compare(start, 2, "\xFF\x40") == 0) expected_texts[start] = ' ';
  }
  FUZZ_CHECK(texts == expected_texts);
  const uint8_t* head = reinterpret_cast<const uint8_t*>(stored.data());
  FUZZ_CHECK(basic_single_value(head) == number);
  FUZZ_CHECK(basic_single_value(head + 4) == 3);
  FUZZ_CHECK(basic_single_value(head + 8) == number);
  fuzz::check_no_open_handles();
  return 0;
}
