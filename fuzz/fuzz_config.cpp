// The configuration reader: the head, every area entry and the marker walk,
// over a configuration file holding the input bytes.
//
// Properties, against a reading of the format made here from its rules (a
// line ends at CR or Ctrl-Z, which are taken; LF is taken and dropped; NUL
// reads as a blank; at most 80 bytes per read in the head and the entries,
// 512 in the marker walk; a value is cut before its first ";" and trimmed of
// blanks):
// - DOIT_TIMES is (number of CRs - 2) / 3, fraction kept;
// - NET_ADDRES, LOG_PATH and the three values of every area are those lines'
//   values, in order; none holds CR, LF, NUL, ";" or more than 80 bytes;
// - the marker walk hands over exactly the non-empty values of lines 4, 7,
//   10, ... read with its own limit, and closes the file;
// - nothing stays open.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "run/config.h"
#include "run/run_state.h"
#include "util/file_access.h"

using namespace vostrel;

namespace {

struct Reader {
  const Text& bytes;
  size_t pos = 0;

  Text line(size_t limit) {
    Text out;
    size_t end = pos + limit < bytes.size() ? pos + limit : bytes.size();
    while (pos < end) {
      char b = bytes[pos++];
      if (b == '\r' || b == '\x1A') break;
      if (b == '\n') continue;
      out.push_back(b == '\0' ? ' ' : b);
    }
    return out;
  }
};

Text value_of(const Text& line) {
  Text v = line.substr(0, line.find(';'));
  size_t first = v.find_first_not_of(' ');
  if (first == Text::npos) return "";
  return v.substr(first, v.find_last_not_of(' ') - first + 1);
}

bool empty_text(const Text& s) { return s.find_first_not_of(" \t\r\n") == Text::npos; }

void check_value(const Text& v) {
  FUZZ_CHECK(v.size() <= 80);
  FUZZ_CHECK(v.find_first_of(std::string("\r\n;\0", 4)) == Text::npos);
  FUZZ_CHECK(v.empty() || (v.front() != ' ' && v.back() != ' '));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::fresh_process_state();
  const Text bytes(reinterpret_cast<const char*>(data), size);
  static const std::string path = fuzz::scratch_path("vostrel.cfg");
  fuzz::write_file(path, bytes);

  size_t crs = 0;
  for (char b : bytes) crs += b == '\r';

  RunState& rs = run_state();
  rs.HANDLECFG = FOPEN(path);
  FUZZ_CHECK(rs.HANDLECFG >= 0);
  read_config_head(rs);
  FUZZ_CHECK(rs.DOIT_TIMES == (static_cast<double>(crs) - 2) / 3);

  Reader model{bytes};
  FUZZ_CHECK(rs.NET_ADDRES == value_of(model.line(80)));
  FUZZ_CHECK(rs.LOG_PATH == value_of(model.line(80)));
  check_value(rs.NET_ADDRES);
  check_value(rs.LOG_PATH);
  for (double area = 1; area <= rs.DOIT_TIMES; ++area) {
    read_area_entry(rs);
    FUZZ_CHECK(rs.AREA_TITLE == value_of(model.line(80)));
    FUZZ_CHECK(rs.MSG_PATH == value_of(model.line(80)));
    FUZZ_CHECK(rs.MSGS_PATH == value_of(model.line(80)));
    check_value(rs.AREA_TITLE);
    check_value(rs.MSG_PATH);
    check_value(rs.MSGS_PATH);
  }
  FCLOSE(rs.HANDLECFG);

  std::vector<Text> expected;
  Reader walk{bytes};
  walk.line(512);
  while (walk.pos < bytes.size()) {
    walk.line(512);
    walk.line(512);
    Text v = value_of(walk.line(512));
    if (!empty_text(v)) expected.push_back(v);
  }
  std::vector<Text> handed;
  int16_t handle = FOPEN(path);
  FUZZ_CHECK(handle >= 0);
  marker_walk(handle, [&handed](const Text& dir) { handed.push_back(dir); });
  FUZZ_CHECK(handed == expected);
  fuzz::check_no_open_handles();
  return 0;
}
