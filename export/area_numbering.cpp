#include "export/area_numbering.h"

#include <algorithm>
#include <limits>

#include "formats/marker_file.h"
#include "util/console.h"
#include "util/file_access.h"

namespace vostrel {

AreaNumbering::AreaNumbering(const Text& msg_path) : msg_path_(msg_path) {}

// One directory search gives the names, read-only files among them, in any
// letter case, and their count, which is the import's count of the area.
void AreaNumbering::list() {
  listed_ = true;
  const std::vector<Text> names = list_names(msg_path_ + formats::kMsgMask, count_);
  count_error_ = count_ < 0 ? FERROR() : 0;
  for (const Text& name : names) highest_ = std::max(highest_, formats::message_number_of_name(name));
  next_ = formats::first_new_number(highest_, count_);
}

int32_t AreaNumbering::next() {
  if (!listed_) list();
  const int32_t n = next_;
  if (next_ < std::numeric_limits<int32_t>::max()) ++next_;
  return n;
}

int32_t AreaNumbering::upcoming() {
  if (!listed_) list();
  return next_;
}

bool AreaNumbering::full(size_t pending) {
  if (!listed_) list();
  return count_error_ == 0 && int64_t{count_} + static_cast<int64_t>(pending) >= formats::kMaxMarkerCount;
}

bool AreaNumbering::place(int32_t number, int16_t part, const Text& name) {
  // Every message file of the directory is listed, in any letter case, so
  // no other letter case of a name above the highest one listed exists: its
  // naming needs no search of the directory. An entry of exactly the name (a
  // directory, a hidden file, or a file that came after the listing) is
  // still found, and nothing is ever named over it.
  const bool listed = listed_ && count_error_ == 0 && number > highest_ && countable(number);
  return name_part_file(part, name, listed);
}

// A failed count stays failed: the directory cannot be searched, and a fresh
// count would fail the same way.
void AreaNumbering::made() {
  if (count_error_ == 0) ++count_;
}

}  // namespace vostrel
