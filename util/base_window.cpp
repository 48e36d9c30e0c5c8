#include "util/base_window.h"

#include <algorithm>

namespace vostrel {

uint16_t BaseWindow::read(int32_t at, int32_t n, Text& out) {
  const char* data = nullptr;
  size_t size = 0;
  const uint16_t code = view(at, n, data, size);
  out.assign(data == nullptr ? "" : data, size);
  return code;
}

uint16_t BaseWindow::move_and_view(int32_t at, int32_t n, const char*& data, size_t& size) {
  data = nullptr;
  size = 0;
  if (at < 0 || n <= 0) return 0;
  const int64_t end = int64_t{at} + n;
  const int64_t window_end = start_ + static_cast<int64_t>(bytes_.size());
  // At the end of the file the window answers for everything after its start.
  if (!valid_ || at < start_ || (end > window_end && !at_end_)) {
    // An index that walks the file backwards is served by windows that end
    // where the bytes asked for end.
    const bool backwards = valid_ && at < start_;
    valid_ = false;
    const int32_t size = std::max(size_, n);
    const int32_t from = backwards ? static_cast<int32_t>(std::max<int64_t>(0, end - size)) : at;
    FSEEK(handle_, from);
    if (FERROR() != 0) return FERROR();
    const uint16_t code = read_bytes(handle_, size, bytes_);
    if (code != 0) return code;
    valid_ = true;
    start_ = from;
    at_end_ = static_cast<int32_t>(bytes_.size()) < size;
  }
  const size_t from = static_cast<size_t>(at - start_);
  if (from < bytes_.size()) {
    data = bytes_.data() + from;
    size = std::min(bytes_.size() - from, static_cast<size_t>(n));
  }
  return 0;
}

void BaseWindow::write(int32_t at, const Text& text) {
  FSEEK(handle_, at);
  if (FERROR() != 0) return;
  FWRITE(handle_, text);
  if (FERROR() != 0 || !valid_) return;
  for (size_t i = 0; i < text.size(); ++i) {
    const int64_t k = int64_t{at} + static_cast<int64_t>(i) - start_;
    if (k >= 0 && k < static_cast<int64_t>(bytes_.size())) bytes_[static_cast<size_t>(k)] = text[i];
  }
}

}  // namespace vostrel
