// The numbers and the new files of one area's messages during one export
// run: the numbering rule of the area directory and the naming that never
// replaces a file.
#pragma once

#include <cstddef>
#include <cstdint>

#include "formats/fido_msg.h"

namespace vostrel {

// The first number whose file name has a stem of nine digits: no DOS name, so
// the import's *.MSG mask never counts such a file.
constexpr int32_t kFirstUncounted = 100000000;

// The area directory is listed once, when its count or the first number is
// asked for (the export asks for the count at the start of every area). No other
// program writes the directory while a run works on it, so the count and the
// highest number kept here, raised for every file the run makes, are what a
// fresh listing before every new file would give.
class AreaNumbering {
 public:
  explicit AreaNumbering(const Text& msg_path);

  // The number of the next new file: the first one by the naming rule
  // (above the highest numbered message file, above the count, never 1),
  // then one above the number last given out; never given twice.
  int32_t next();
  // Whether a file of that number is one the import counts (a stem of at
  // most eight digits). A file it would not count raises no count the import
  // sees: the marker would stand above the import's count, and the tossed
  // files after it would wait unseen.
  static bool countable(int32_t number) { return number < kFirstUncounted; }
  // The number next() gives next, without giving it out.
  int32_t upcoming();
  // Gives the whole file written under the name part the name of a number
  // given out by next, never over an existing file: true, or false with the
  // pending code set (80 when an entry of that name exists, and the caller
  // asks for the next number).
  bool place(int32_t number, int16_t part, const Text& name);
  // The file of the number last given out was made: it counts from now on.
  void made();
  // True when one more file, with pending files written but not yet made,
  // would make the count pass what LASTMSG.PCB holds (65,535).
  bool full(size_t pending);
  // The count of the area's message files as the import counts them
  // (read-only ones included), the files made included; -1 when the listing failed,
  // count_error() then holding its DOS error.
  int32_t count() const { return count_; }
  // count(), the directory listed first when it was not yet: the area's one
  // listing serves the check for files waiting for import, the marker made
  // for the area and the numbers.
  int32_t listed_count() {
    if (!listed_) list();
    return count_;
  }
  uint16_t count_error() const { return count_error_; }

 private:
  void list();

  Text msg_path_;
  bool listed_ = false;
  int32_t count_ = 0;
  uint16_t count_error_ = 0;
  int32_t highest_ = -1;  // the highest number listed
  int32_t next_ = 0;      // the next number to give out
};

}  // namespace vostrel
