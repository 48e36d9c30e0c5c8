// The numbers of one area's new message files during one export run.
#pragma once

#include <cstdint>
#include <optional>

#include "formats/fido_msg.h"

namespace vostrel {

// The area directory is counted and listed once, when the first
// number is asked for, not before: an area that exports nothing is never
// looked at. No other program writes the directory while a run works on it,
// so the count kept here, raised for every file the run makes, and the
// listing give the answers a fresh count and search before every new file
// would give.
class AreaNumbering {
 public:
  explicit AreaNumbering(const Text& msg_path);

  // The number of the next new file by the naming rule; once given out, a
  // number is never given again.
  int32_t next();
  // Creates the new file of a number given out by next: a handle, or -1 with
  // the pending code set (80 when a file of that name exists after all).
  int16_t create(int32_t number, const Text& name);
  // The file of the number last given out was made: it counts from now on.
  void made();
  // The count of the area's message files, the files made included; -1
  // when the count failed, count_error() then holding its DOS error.
  int32_t count() const { return count_; }
  uint16_t count_error() const { return count_error_; }

 private:
  void take_count();

  Text msg_path_;
  int32_t count_ = 0;
  uint16_t count_error_ = 0;
  std::optional<formats::MessageNumbers> numbers_;
};

}  // namespace vostrel
