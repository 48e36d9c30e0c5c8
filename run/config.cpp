#include "run/config.h"

#include "run/errorchk.h"
#include "util/strings.h"
#include "util/text_lines.h"

namespace vostrel {

namespace {

// Ends the run on a line too long to be a configuration line, naming the
// file and the line.
[[noreturn]] void refuse_long_line(const RunState& rs) {
  end_run(kDosInvalidData, rs.CFG_PATH + " line " + number_text(rs.CFG_LINE) +
                               " is longer than " + number_text(kConfigLineMax) + " characters");
}

void start_reading(RunState& rs, int16_t handle) {
  FSEEK(handle, 0);
  rs.CFG_LINE = 0;
}

}  // namespace

// A Ctrl-Z alone at the very end is the end-of-file mark of DOS editors, not
// a line.
int32_t check_config_lines(RunState& rs, int16_t handle) {
  start_reading(rs, handle);
  int32_t count = 0;
  while (!FEOF(handle)) {
    const TextLine line = next_config_line(rs, handle);
    if (line.end_mark && line.text.empty() && FEOF(handle)) break;
    ++count;
  }
  start_reading(rs, handle);
  return count;
}

TextLine next_config_line(RunState& rs, int16_t handle) {
  const TextLine line = read_text_line(handle, kConfigLineMax);
  ERRORCHK(rs.CFG_PATH);
  ++rs.CFG_LINE;
  if (line.cut) refuse_long_line(rs);
  return line;
}

Text next_config_value(RunState& rs, int16_t handle) {
  return config_value(next_config_line(rs, handle).text);
}

Text config_value(const Text& line) {
  const Text v = line.substr(0, line.find(';'));
  const size_t first = v.find_first_not_of(" \t");
  if (first == Text::npos) return Text();
  return v.substr(first, v.find_last_not_of(" \t") - first + 1);
}

Text with_separator(const Text& directory) {
  if (directory.empty() || directory.back() == '/' || directory.back() == '\\') return directory;
  return directory + "/";
}

void read_config_head(RunState& rs) {
  // The area count keeps its fraction; the area loops run to its whole part.
  rs.DOIT_TIMES = (static_cast<double>(check_config_lines(rs, rs.HANDLECFG)) - 2) / 3;
  rs.NET_ADDRES = next_config_value(rs, rs.HANDLECFG);
  rs.LOG_PATH = next_config_value(rs, rs.HANDLECFG);
}

void read_area_entry(RunState& rs) {
  rs.AREA_TITLE = next_config_value(rs, rs.HANDLECFG);
  rs.MSG_PATH = with_separator(next_config_value(rs, rs.HANDLECFG));
  rs.MSGS_PATH = next_config_value(rs, rs.HANDLECFG);
}

}  // namespace vostrel
