#include "run/config_check.h"

#include <map>

#include "formats/fido_address.h"
#include "formats/pcb_base.h"
#include "run/config.h"
#include "run/errorchk.h"
#include "util/console.h"
#include "util/places.h"
#include "util/strings.h"
#include "util/text_lines.h"

namespace vostrel {

namespace {

// What is wrong on line of the configuration: "<file> line <n> <what>", then
// ": " and the value when there is one.
ConfigProblem problem_on(const RunState& rs, int32_t line, uint16_t dos_error, const Text& what,
                         const Text& value) {
  Text label = rs.CFG_PATH + " line " + number_text(line) + " " + what;
  if (!value.empty()) label += ": " + value;
  return {dos_error, line, label};
}

using Problems = std::vector<ConfigProblem>;

void check_address(const RunState& rs, const Text& address, Problems& found) {
  if (!formats::is_fidonet_address(address)) {
    found.push_back(
        problem_on(rs, 1, kDosInvalidData, "is not a FidoNet address (zone:net/node)", address));
  }
}

void check_log(const RunState& rs, const Text& log, Problems& found) {
  const uint16_t error = create_refusal(log);
  if (error == 0) return;
  const Text what = log.empty()                   ? "names no log file"
                    : error == kDosPathNotFound   ? "names a log file in no directory"
                                                  : "names a log file vostrel may not write";
  found.push_back(problem_on(rs, 2, error, what, log));
}

void check_directory(const RunState& rs, const ConfiguredArea& area, Problems& found) {
  const uint16_t error = directory_refusal(area.directory);
  if (error == 0) return;
  found.push_back(problem_on(
      rs, area.directory_line, error,
      error == kDosPathNotFound ? "names no directory" : "names a directory vostrel cannot reach",
      area.directory));
}

// A path whose name ends in ".NDX" or ".IDX", in any letter case: an index.
bool names_an_index(const Text& path) {
  const Text end = upper(RIGHT(path, 4));
  return end == ".NDX" || end == ".IDX";
}

// 0 when the file starts with a block that a message base starts with: 128
// bytes or more, whose high and low numbers a sound base holds; invalid data
// (13) when it does not; the DOS error of an open or read that failed.
uint16_t base_header_refusal(const Text& path) {
  const int16_t handle = FOPEN(path, 0);
  if (handle < 0) return FERROR();
  const int64_t length = file_length(handle);
  if (length < 0) {
    const uint16_t error = FERROR();
    FCLOSE(handle);
    return error;
  }
  formats::PcbBaseHeader header;
  const uint16_t error = formats::read_base_header(handle, header);
  FCLOSE(handle);
  if (error != 0) return error;
  return length >= formats::kPcbBlockSize ? 0 : kDosInvalidData;
}

void check_base(const RunState& rs, const ConfiguredArea& area, Problems& found) {
  if (names_an_index(area.base)) {
    found.push_back(problem_on(rs, area.base_line, kDosInvalidData,
                               "names an index, not a message base", area.base));
    return;
  }
  // Without an index beside it, only the file's first block tells a base
  // from any other file; with one, the run judges the base as it reads it.
  if (entry_exists(area.base + ".NDX") || !file_exists(area.base)) return;
  const uint16_t error = base_header_refusal(area.base);
  // Invalid data (13): numbers no sound base holds, or no whole block.
  if (error == kDosInvalidData) {
    found.push_back(problem_on(rs, area.base_line, kDosInvalidData,
                               "names no message base (no base header, no .NDX)", area.base));
  } else if (error != 0) {
    found.push_back({error, area.base_line, area.base});
  }
}

// What names what an earlier line named: the line that did is kept under
// the path's key.
void check_once(const RunState& rs, std::map<Text, int32_t>& named, const Text& path, int32_t line,
                const Text& what, Problems& found) {
  const auto [earlier, first] = named.emplace(entry_key(path), line);
  if (!first) {
    found.push_back(problem_on(
        rs, line, kDosInvalidData,
        "names the " + what + " of line " + number_text(earlier->second) + " again", path));
  }
}

}  // namespace

ConfigToCheck run_configuration(RunState& rs, bool log) {
  ConfigToCheck config;
  config.address = rs.NET_ADDRES;
  config.log = log;
  config.log_path = rs.LOG_PATH;
  const int32_t position = FTELL(rs.HANDLECFG);
  const int32_t line = rs.CFG_LINE;
  for (double area = 1; area <= rs.DOIT_TIMES; ++area) {
    ConfiguredArea a;
    next_config_line(rs, rs.HANDLECFG);
    a.directory = with_separator(next_config_value(rs, rs.HANDLECFG));
    a.directory_line = rs.CFG_LINE;
    a.base = next_config_value(rs, rs.HANDLECFG);
    a.base_line = rs.CFG_LINE;
    config.areas.push_back(a);
  }
  FSEEK(rs.HANDLECFG, position);
  rs.CFG_LINE = line;
  return config;
}

std::vector<ConfigProblem> configuration_problems(const RunState& rs,
                                                 const ConfigToCheck& config) {
  Problems found;
  // Without an area the runs use none of the values.
  if (config.areas.empty()) return found;
  check_address(rs, config.address, found);
  if (config.log) check_log(rs, config.log_path, found);
  std::map<Text, int32_t> directories, bases;
  for (const ConfiguredArea& area : config.areas) {
    if (!area.directory.empty()) {
      check_directory(rs, area, found);
      check_once(rs, directories, area.directory, area.directory_line, "FidoNet directory", found);
    }
    if (!area.base.empty()) {
      check_base(rs, area, found);
      check_once(rs, bases, area.base, area.base_line, "message base", found);
    }
  }
  return found;
}

void check_configuration(RunState& rs, const ConfigToCheck& config) {
  const std::vector<ConfigProblem> found = configuration_problems(rs, config);
  if (!found.empty()) end_run(found.front().dos_error, found.front().label);
}

}  // namespace vostrel
