// The numbers of one area's new message files during one export run.
#pragma once

#include <cstdint>
#include <optional>

#include "formats/fido_msg.h"

namespace vostrel {

// The area directory is counted (FILECOUNT) and listed once, when the first
// number is asked for, not before: an area that exports nothing is never
// looked at. No other program writes the directory while a run works on it,
// so the count kept here, raised for every file the run makes, gives the
// answers a fresh count before every new file would give.
class AreaNumbering {
 public:
  explicit AreaNumbering(const Text& msg_path);

  // The number of the next new file by the naming rule; once given out, a
  // number is never given again.
  int32_t next();
  // The file of the number last given out was made: it counts from now on.
  void made();

 private:
  Text msg_path_;
  int32_t count_ = 0;
  std::optional<formats::MessageNumbers> numbers_;
};

}  // namespace vostrel
