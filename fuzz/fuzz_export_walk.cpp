// The export run over one area whose index and message file come from the
// input: the first two bytes give the index length L (0 to 4,095), the next
// L bytes are the index, the rest is the message file. The FidoNet directory
// starts empty, there is no ORIGIN file.
//
// Properties, against a walk made here from the format's rules (entry k names
// the header of message LO + k at byte (|entry| - 1) * 128; an entry of 0 or
// past the end of the file names none; the walk ends at the end of the
// index):
// - a base header whose high or low number is no whole number from 0 to
//   16,777,216 ends the run with exit code 2 and DOS error 13 before anything
//   is written;
// - so does a named header that cannot be a message: one starting before
//   byte 128, with a block count of 0, or a number that is no whole number
//   from 0 to 16,777,216 or lies below the number named before, or a message
//   named after one that runs past the end of the file;
// - otherwise the message file afterwards is the walked one: exactly the
//   echo flags "E" of the named messages turned into a blank, nothing else,
//   except those of messages cut off by the end of the file;
// - one message file per message taken that its status ("`", "~", and the
//   private "*", "+", "!", "#", "$") or active flag (226) does not bar, numbered upwards in walk order, and nothing else
//   unless a file was written: then LASTMSG.PCB holds the count (and the
//   runs' record of it, with no export in progress) and the log
//   the area title; ER is 1 then, else 0 with "No messages to EXPORT";
// - each file: the 190-byte header with NUL-filled name and subject fields
//   (the names those of the board, trimmed, the alias applied, only the case
//   of letters changed; the subject trimmed), a 20-byte date text whose last
//   byte is its only NUL and which is the export conversion of the date and
//   time fields, zero numbers and the blank fill; then the body read from the base (its blocks up to a NUL),
//   the tail of two blank lines, tear and origin line, every byte 227 turned
//   into CR, and one final NUL;
// - nothing stays open.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "export/export.h"
#include "formats/dates.h"
#include "formats/marker_file.h"
#include "formats/pcb_base.h"
#include "fuzz/fuzz_support.h"
#include "host/screen.h"
#include "run/config.h"
#include "run/run_state.h"
#include "util/binary_records.h"
#include "util/file_access.h"
#include "run/errorchk.h"

using namespace vostrel;

namespace {

// The n bytes at pos as a read takes them: up to the end of the file, cut at
// a NUL.
Text read_at(const Text& base, size_t pos, size_t n) {
  if (pos >= base.size()) return "";
  Text t = base.substr(pos, n);
  return t.substr(0, t.find('\0'));
}

// The header fields of a message taken, as its reads find them.
struct Taken {
  Text date, time, to, from, subject, body;
};

struct Walk {
  Text base;                 // the message file as the walk leaves it
  std::vector<Taken> taken;  // the messages written, in order
  bool damaged = false;      // a header named cannot be a message
};

// The message header at byte at of the base, whole in the file: its number
// when that is a whole number from 0 to 16,777,216, else -1.
double number_at(const Text& base, size_t at) {
  const double n = basic_single_value(reinterpret_cast<const uint8_t*>(base.data()) + at + 1);
  return n >= 0 && n <= 16777216 && n == std::floor(n) ? n : -1;
}

// The headers the index names from LO to HI, in its order: each must be a
// message (whole, a block count, a number not below the one before), or one
// cut off by the end of the file after which the index names no message.
// Entries of 0 or past the end of the file name none.
std::vector<size_t> named_headers(const Text& index, const Text& base, double LO, double HI,
                                  bool& damaged) {
  Text entries = index;
  entries.resize((index.size() + 3) / 4 * 4, '\0');
  std::vector<size_t> named;
  double previous = -1;
  bool cut_off = false;
  for (double X = LO; X <= HI; ++X) {
    const double k = X - LO;
    if (k * 4 >= static_cast<double>(index.size())) break;
    // A killed message's entry is the negative of its header block.
    const double entry = std::fabs(
        basic_single_value(reinterpret_cast<const uint8_t*>(entries.data()) + static_cast<size_t>(k) * 4));
    if (entry == 0) continue;
    const double p = (entry - 1) * 128;
    if (p >= static_cast<double>(base.size())) continue;
    damaged = !(p >= 128 && p + 128 <= 2147483648.0);
    if (damaged) return {};
    const auto at = static_cast<size_t>(p);
    if (at + 128 > base.size()) {
      cut_off = true;
      continue;
    }
    const double number = number_at(base, at);
    const size_t blocks = static_cast<uint8_t>(base[at + 9]);
    damaged = blocks == 0 || number < 0 || number < previous;
    if (damaged) return {};
    if (at + blocks * 128 > base.size()) {
      cut_off = true;
      continue;
    }
    damaged = cut_off;
    if (damaged) return {};
    previous = number;
    named.push_back(at);
  }
  return named;
}

Walk walk(const Text& index, const Text& base, double LO, double HI) {
  Walk w{base, {}};
  for (const size_t at : named_headers(index, base, LO, HI, w.damaged)) {
    if (w.base[at + 121] != 'E') continue;
    w.base[at + 121] = ' ';
    const int status = static_cast<uint8_t>(w.base[at]);
    const int active = static_cast<uint8_t>(w.base[at + 120]);
    // Comments to the sysop, private messages and killed ones go nowhere.
    if (status == '`' || status == '~' || active == 226) continue;
    if (status == '*' || status == '+' || status == '!' || status == '#' || status == '$') continue;
    Taken t;
    t.date = read_at(w.base, at + 10, 8);
    t.time = read_at(w.base, at + 18, 5);
    t.to = read_at(w.base, at + 23, 25);
    t.from = read_at(w.base, at + 58, 25);
    t.subject = read_at(w.base, at + 83, 25);
    const size_t blocks = static_cast<uint8_t>(w.base[at + 9]);
    t.body = read_at(w.base, at + 128, (blocks - 1) * 128);
    w.taken.push_back(t);
  }
  return w;
}

Text with_cr(Text s) {
  for (char& c : s) {
    if (c == '\xE3') c = '\r';
  }
  return s;
}

Text trimmed(const Text& s) {
  size_t first = s.find_first_not_of(' ');
  if (first == Text::npos) return "";
  return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

Text upper_case(Text s) {
  for (char& c : s) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  }
  return s;
}

Text value(const Text& field) { return field.substr(0, field.find('\0')); }

// A name as written: the board's field trimmed, the alias applied, only the
// case of letters changed.
bool same_name(const Text& written, const Text& board) {
  Text name = trimmed(board);
  if (name == "TOBIAS VRELL") name = "Odell Prayne";
  return upper_case(value(written)) == upper_case(name);
}

// A name or subject field: its value, then NUL bytes only.
bool nul_filled(const Text& field) {
  size_t nul = field.find('\0');
  return nul == Text::npos || field.find_first_not_of('\0', nul) == Text::npos;
}

void check_file(const Text& file, const Taken& t) {
  FUZZ_CHECK(file.size() > 190);
  FUZZ_CHECK(same_name(file.substr(0, 36), t.from));
  FUZZ_CHECK(same_name(file.substr(36, 36), t.to));
  FUZZ_CHECK(value(file.substr(72, 72)) == trimmed(t.subject));
  FUZZ_CHECK(file.substr(144, 20) == formats::export_date(t.date, t.time));
  FUZZ_CHECK(nul_filled(file.substr(0, 36)));
  FUZZ_CHECK(nul_filled(file.substr(36, 36)));
  FUZZ_CHECK(nul_filled(file.substr(72, 72)));
  FUZZ_CHECK(file.find('\0', 144) == 163);
  FUZZ_CHECK(file.compare(164, 12, Text(12, '\0')) == 0);
  FUZZ_CHECK(file.compare(176, 8, Text(8, ' ')) == 0);
  FUZZ_CHECK(file.compare(184, 2, Text(2, '\0')) == 0);
  FUZZ_CHECK(file.compare(188, 2, Text(2, '\0')) == 0);
  const Text tail = "\r \r \r--- Vostrel 1.03\r * Origin: This Space Reserved For Origin Line (1:2/3)\r";
  FUZZ_CHECK(file.substr(190) == with_cr(t.body) + tail + Text(1, '\0'));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  fuzz::fresh_process_state();
  size_t index_size = (data[0] | (data[1] << 8)) & 0x0FFF;
  if (index_size > size - 2) index_size = size - 2;
  const Text index(reinterpret_cast<const char*>(data + 2), index_size);
  const Text base(reinterpret_cast<const char*>(data + 2 + index_size), size - 2 - index_size);

  static const std::string dir = fuzz::scratch_path("export");
  const std::string fido = dir + "/fido";
  fuzz::remove_all(dir);
  fuzz::make_dir(fido);
  fuzz::write_file(dir + "/base", base);
  fuzz::write_file(dir + "/base.NDX", index);
  fuzz::write_file(dir + "/vostrel.cfg", "1:2/3\r\n" + dir + "/log.txt\r\nFuzz Area\r\n" + fido +
                                             "/\r\n" + dir + "/base\r\n");

  RunState& rs = run_state();
  rs.HANDLECFG = FOPEN(dir + "/vostrel.cfg", 0);
  FUZZ_CHECK(rs.HANDLECFG >= 0);
  read_config_head(rs);
  FUZZ_CHECK(rs.DOIT_TIMES == 1);

  const int exit_code = run_to_end([] { EXPORT(); });
  FCLOSE(rs.HANDLECFG);
  fuzz::check_no_open_handles();

  Text head = base.substr(0, 12);
  head.resize(12, '\0');
  const double HI = basic_single_value(reinterpret_cast<const uint8_t*>(head.data()));
  const double LO = basic_single_value(reinterpret_cast<const uint8_t*>(head.data()) + 4);
  Text base_after;
  FUZZ_CHECK(fuzz::read_file(dir + "/base", base_after));
  const std::vector<std::string> names = fuzz::dir_names(fido);

  if (!formats::sound_message_number(HI) || !formats::sound_message_number(LO)) {
    FUZZ_CHECK(exit_code == 2);
    FUZZ_CHECK(host::screen().row_text(13) == "  File Error 13 has occured. Aborting...");
    FUZZ_CHECK(base_after == base);
    FUZZ_CHECK(names.empty());
    FUZZ_CHECK(!fuzz::file_there(dir + "/log.txt"));
    return 0;
  }
  const Walk w = walk(index, base, LO, HI);
  if (w.damaged) {
    FUZZ_CHECK(exit_code == 2);
    FUZZ_CHECK(host::screen().row_text(13) == "  File Error 13 has occured. Aborting...");
    FUZZ_CHECK(base_after == base);
    FUZZ_CHECK(names.empty());
    return 0;
  }
  FUZZ_CHECK(exit_code == -1);

  FUZZ_CHECK(base_after == w.base);

  const size_t n = w.taken.size();
  std::map<long, std::string> numbered;
  bool marker = false;
  for (const std::string& name : names) {
    if (name == "LASTMSG.PCB") {
      marker = true;
      continue;
    }
    size_t dot = name.find('.');
    FUZZ_CHECK(dot != std::string::npos && dot > 0 && name.substr(dot) == ".msg");
    FUZZ_CHECK(name.find_first_not_of("0123456789") == dot && name[0] != '0');
    numbered[std::stol(name.substr(0, dot))] = name;
  }
  FUZZ_CHECK(numbered.size() == n);
  FUZZ_CHECK(marker == (n > 0));
  size_t i = 0;
  for (const auto& [number, name] : numbered) {
    Text file;
    FUZZ_CHECK(fuzz::read_file(fido + "/" + name, file));
    check_file(file, w.taken[i++]);
  }

  Text log;
  const bool has_log = fuzz::read_file(dir + "/log.txt", log);
  if (n > 0) {
    Text count;
    FUZZ_CHECK(fuzz::read_file(fido + "/LASTMSG.PCB", count));
    const formats::MarkerRecord record = formats::decode_marker_record(
        reinterpret_cast<const uint8_t*>(count.data()), count.size());
    FUZZ_CHECK(count.size() == formats::kMarkerRecordSize && record.sound);
    FUZZ_CHECK(record.count == static_cast<int32_t>(n) && record.export_first == 0);
    FUZZ_CHECK(has_log && log == "Fuzz Area\r\n");
    FUZZ_CHECK(rs.ER == 1);
  } else {
    FUZZ_CHECK(!has_log);
    FUZZ_CHECK(rs.ER == 0);
    FUZZ_CHECK(host::screen().row_text(7) == "  No messages to EXPORT");
  }
  return 0;
}
