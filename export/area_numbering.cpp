#include "export/area_numbering.h"

#include "util/console.h"

namespace vostrel {

AreaNumbering::AreaNumbering(const Text& msg_path) : msg_path_(msg_path) {}

int32_t AreaNumbering::next() {
  if (!numbers_) {
    count_ = FILECOUNT(msg_path_ + formats::kMsgMask);
    numbers_.emplace(msg_path_);
  }
  return numbers_->next(count_);
}

void AreaNumbering::made() { ++count_; }

}  // namespace vostrel
