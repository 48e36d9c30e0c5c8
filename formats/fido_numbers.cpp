// Ordering and numbering rules of an area directory's message files.
#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>

#include "formats/fido_msg.h"
#include "util/strings.h"

namespace vostrel::formats {
namespace {

constexpr size_t kStemWidth = 8;           // the stem of a DOS 8.3 name
constexpr int32_t kFirstExportNumber = 2;  // 1.msg is the tossers' own
constexpr int32_t kLastNumber = std::numeric_limits<int32_t>::max();

// The name with its stem zero-filled on the left to eight characters.
Text order_key(const Text& name) {
  const size_t stem = std::min(name.find('.'), name.size());
  if (stem >= kStemWidth) return name;
  return Text(kStemWidth - stem, '0') + name;
}

}  // namespace

std::vector<Text> import_order(std::vector<Text> names) {
  std::vector<std::pair<Text, Text>> keyed;
  keyed.reserve(names.size());
  for (Text& name : names) keyed.emplace_back(order_key(name), std::move(name));
  // Byte order: std::string compares its bytes as unsigned values, and a key
  // that begins another sorts first.
  std::stable_sort(keyed.begin(), keyed.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<Text> out;
  out.reserve(keyed.size());
  for (auto& k : keyed) out.push_back(std::move(k.second));
  return out;
}

int32_t message_number_of_name(const Text& name) {
  const size_t dot = name.find('.');
  if (dot == 0 || dot == Text::npos || dot > kStemWidth || upper(name.substr(dot)) != ".MSG") {
    return -1;
  }
  int32_t n = 0;
  for (size_t i = 0; i < dot; ++i) {
    if (name[i] < '0' || name[i] > '9') return -1;
    n = n * 10 + (name[i] - '0');  // at most 99,999,999
  }
  return n;
}

int32_t first_new_number(int32_t highest, int32_t count) {
  const int64_t n = std::max({int64_t{highest} + 1, int64_t{count} + 1, int64_t{kFirstExportNumber}});
  return static_cast<int32_t>(std::min<int64_t>(n, kLastNumber));
}

Text message_file_name(const Text& msg_path, int32_t number) {
  return msg_path + std::to_string(number) + ".msg";
}

}  // namespace vostrel::formats
