#include "export/area_numbering.h"

#include "util/file_access.h"

namespace vostrel {

AreaNumbering::AreaNumbering(const Text& msg_path) : msg_path_(msg_path) {}

// One pass over the directory gives both the count (what FILECOUNT of the
// mask would give) and the names taken.
void AreaNumbering::take_count() {
  numbers_.emplace(msg_path_);
  count_ = numbers_->plain_count();
  count_error_ = numbers_->list_error();
}

int32_t AreaNumbering::next() {
  if (!numbers_) take_count();
  return numbers_->next_listed(count_);
}

int16_t AreaNumbering::create(int32_t number, const Text& name) {
  // A name the listing covers needs no search of the directory for other
  // letter cases of it.
  if (numbers_ && numbers_->covers(number)) return create_listed_file(name);
  return create_new_file(name);
}

// A failed count stays failed: the directory cannot be searched, and a fresh
// count would fail the same way.
void AreaNumbering::made() {
  if (count_error_ == 0) ++count_;
}

}  // namespace vostrel
