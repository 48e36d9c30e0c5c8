/*
 * Gathers the address and each area's directory and base path, with their line numbers, into one
 * ConfigToCheck before check_configuration sees any of it.
 */
#include "marker/marker_check.h"

#include "marker/marker_walk.h"
#include "run/config.h"
#include "run/config_check.h"
#include "run/errorchk.h"
#include "util/file_access.h"

namespace vostrel {

void check_marker_configuration(RunState& rs) {
  ConfigToCheck config;
  const int16_t handle = FOPEN(rs.CFG_PATH, 0);
  ERRORCHK();
  check_config_lines(rs, handle);
  config.address = next_config_value(rs, handle);
  FSEEK(handle, 0);
  // The walk hands each directory over with CFG_LINE at its line.
  marker_walk_areas(handle, [&](const Text& directory, const Text& base) {
    ConfiguredArea area;
    area.directory = with_separator(directory);
    area.directory_line = rs.CFG_LINE;
    area.base = base;
    area.base_line = rs.CFG_LINE + 1;
    config.areas.push_back(area);
  });
  check_configuration(rs, config);
}

}  // namespace vostrel
