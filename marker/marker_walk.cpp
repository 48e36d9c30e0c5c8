#include "marker/marker_walk.h"

#include "run/config.h"
#include "util/text_lines.h"

namespace vostrel {

void marker_walk(int16_t handle, const std::function<void(const Text&)>& per_directory) {
  marker_walk_areas(handle, [&](const Text& directory, const Text&) { per_directory(directory); });
}

void marker_walk_areas(int16_t handle,
                       const std::function<void(const Text&, const Text&)>& per_directory) {
  RunState& rs = run_state();
  // Every line is checked for its length before the first marker is touched.
  check_config_lines(rs, handle);
  next_config_line(rs, handle);
  while (!FEOF(handle)) {
    next_config_line(rs, handle);
    next_config_line(rs, handle);
    const Text directory = next_config_value(rs, handle);
    if (!directory.empty()) {
      // The base path is the next line; the walk goes on from before it.
      const int32_t after = FTELL(handle);
      const int32_t line = rs.CFG_LINE;
      const Text base = next_config_value(rs, handle);
      FSEEK(handle, after);
      rs.CFG_LINE = line;
      per_directory(directory, base);
    }
  }
  FCLOSE(handle);
}

}  // namespace vostrel
