// The configuration reader: the head, every area entry and the marker walk,
// over a configuration file holding the input bytes.
//
// Properties, against a reading of the format made here from its rules (a
// line ends at CR, CR LF, LF or Ctrl-Z, or at the end of the file; NUL reads
// as a blank; a line of more than 1,023 bytes ends the run with exit code 2;
// a Ctrl-Z alone at the very end is no line; a value is cut before its first
// ";" and trimmed of blanks and tabs; a directory value gets a "/" when it
// does not end in a separator):
// - a file holding a line over the limit ends the head's reading with 2;
// - otherwise DOIT_TIMES is (number of lines - 2) / 3, fraction kept;
// - NET_ADDRES, LOG_PATH and the three values of every area are those lines'
//   values, in order; none holds CR, LF, NUL, ";" or more than 1,023 bytes;
// - the marker walk hands over exactly the non-empty values of lines 4, 7,
//   10, ..., and closes the file;
// - nothing stays open.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "marker/marker_walk.h"
#include "run/config.h"
#include "run/run_state.h"
#include "util/file_access.h"
#include "run/errorchk.h"

using namespace vostrel;

namespace {

constexpr size_t kLimit = 1023;

struct Reader {
  const Text& bytes;
  size_t pos = 0;
  bool cut = false;       // a line read so far was over the limit
  bool end_mark = false;  // the last line ended at Ctrl-Z

  Text line() {
    Text out;
    end_mark = false;
    while (pos < bytes.size()) {
      char b = bytes[pos];
      if (b == '\r') {
        pos += pos + 1 < bytes.size() && bytes[pos + 1] == '\n' ? 2 : 1;
        return out;
      }
      if (b == '\n' || b == '\x1A') {
        end_mark = b == '\x1A';
        ++pos;
        return out;
      }
      if (out.size() == kLimit) {
        cut = true;
        return out;
      }
      out.push_back(b == '\0' ? ' ' : b);
      ++pos;
    }
    return out;
  }
  bool at_end() const { return pos >= bytes.size(); }
};

Text value_of(const Text& line) {
  Text v = line.substr(0, line.find(';'));
  size_t first = v.find_first_not_of(" \t");
  if (first == Text::npos) return "";
  return v.substr(first, v.find_last_not_of(" \t") - first + 1);
}

Text directory_of(const Text& line) {
  Text v = value_of(line);
  return v.empty() || v.back() == '/' || v.back() == '\\' ? v : v + "/";
}

void check_value(const Text& v) {
  FUZZ_CHECK(v.size() <= kLimit + 1);
  FUZZ_CHECK(v.find_first_of(std::string("\r\n;\0", 4)) == Text::npos);
  FUZZ_CHECK(v.empty() || (v.front() != ' ' && v.back() != ' '));
}

// The lines of the file by the model, and whether one was over the limit.
size_t count_lines(const Text& bytes, bool& over) {
  Reader r{bytes};
  size_t lines = 0;
  while (!r.at_end()) {
    Text l = r.line();
    if (r.cut) break;
    if (r.end_mark && l.empty() && r.at_end()) break;
    ++lines;
  }
  over = r.cut;
  return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::fresh_process_state();
  const Text bytes(reinterpret_cast<const char*>(data), size);
  static const std::string path = fuzz::scratch_path("vostrel.cfg");
  fuzz::write_file(path, bytes);

  bool over = false;
  const size_t lines = count_lines(bytes, over);

  RunState& rs = run_state();
  rs.CFG_PATH = path;
  rs.HANDLECFG = FOPEN(path);
  FUZZ_CHECK(rs.HANDLECFG >= 0);
  if (over) {
    FUZZ_CHECK(run_to_end([&] { read_config_head(rs); }) == 2);
    fuzz::check_no_open_handles();
    return 0;
  }
  read_config_head(rs);
  FUZZ_CHECK(rs.DOIT_TIMES == (static_cast<double>(lines) - 2) / 3);

  Reader model{bytes};
  FUZZ_CHECK(rs.NET_ADDRES == value_of(model.line()));
  FUZZ_CHECK(rs.LOG_PATH == value_of(model.line()));
  check_value(rs.NET_ADDRES);
  check_value(rs.LOG_PATH);
  for (double area = 1; area <= rs.DOIT_TIMES; ++area) {
    read_area_entry(rs);
    FUZZ_CHECK(rs.AREA_TITLE == value_of(model.line()));
    FUZZ_CHECK(rs.MSG_PATH == directory_of(model.line()));
    FUZZ_CHECK(rs.MSGS_PATH == value_of(model.line()));
    check_value(rs.AREA_TITLE);
    check_value(rs.MSG_PATH);
    check_value(rs.MSGS_PATH);
  }
  FCLOSE(rs.HANDLECFG);

  std::vector<Text> expected;
  Reader walk{bytes};
  walk.line();
  while (!walk.at_end()) {
    walk.line();
    walk.line();
    Text v = value_of(walk.line());
    if (!v.empty()) expected.push_back(v);
  }
  std::vector<Text> handed;
  int16_t handle = FOPEN(path);
  FUZZ_CHECK(handle >= 0);
  marker_walk(handle, [&handed](const Text& dir) { handed.push_back(dir); });
  FUZZ_CHECK(handed == expected);
  fuzz::check_no_open_handles();
  return 0;
}
