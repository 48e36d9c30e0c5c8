#include "run/config.h"

#include "util/strings.h"
#include "util/text_lines.h"

namespace vostrel {

namespace {

// Every line of the head and of an area entry is read with this limit; the
// line feed left over from the previous line end counts against it.
constexpr int32_t kConfigLineLimit = 80;

Text next_value(int16_t handle) { return config_value(FREADLINE(handle, kConfigLineLimit)); }

}  // namespace

Text config_value(const Text& line) { return ALLTRIM(line.substr(0, line.find(';'))); }

void read_config_head(RunState& rs) {
  // The area count keeps its fraction; the area loops run to its whole part.
  rs.DOIT_TIMES = (static_cast<double>(FLINECOUNT(rs.HANDLECFG)) - 2) / 3;
  rs.NET_ADDRES = next_value(rs.HANDLECFG);
  rs.LOG_PATH = next_value(rs.HANDLECFG);
}

void read_area_entry(RunState& rs) {
  rs.AREA_TITLE = next_value(rs.HANDLECFG);
  rs.MSG_PATH = next_value(rs.HANDLECFG);
  rs.MSGS_PATH = next_value(rs.HANDLECFG);
}

void marker_walk(int16_t handle, const std::function<void(const Text&)>& per_directory) {
  marker_walk_areas(handle, [&](const Text& directory, const Text&) { per_directory(directory); });
}

void marker_walk_areas(int16_t handle,
                       const std::function<void(const Text&, const Text&)>& per_directory) {
  FREADLINE(handle);
  while (!FEOF(handle)) {
    const int32_t before = FTELL(handle);
    FREADLINE(handle);
    FREADLINE(handle);
    const Text directory = config_value(FREADLINE(handle));
    if (!is_empty_text(directory)) {
      // The base path is the next line; the walk goes on from before it.
      const int32_t after = FTELL(handle);
      const Text base = config_value(FREADLINE(handle));
      FSEEK(handle, after);
      per_directory(directory, base);
    }
    // A line read that takes no byte before the end of the file is a failed
    // read; stop rather than read the same position for ever.
    if (FTELL(handle) == before) break;
  }
  FCLOSE(handle);
}

}  // namespace vostrel
