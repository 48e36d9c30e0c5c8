// Ordering and numbering rules of an area directory's message files.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <utility>

#include "formats/fido_msg.h"
#include "util/listing.h"
#include "util/strings.h"

namespace vostrel::formats {
namespace {

constexpr size_t kStemWidth = 8;           // the stem of a DOS 8.3 name
constexpr int32_t kFirstExportNumber = 2;  // 1.msg is the tossers' own
constexpr int32_t kLastNumber = std::numeric_limits<int32_t>::max();

// Whether name a (na bytes) sorts before name b: each is keyed by the name
// with its stem zero-filled on the left to eight characters, the keys
// compared in byte order (the shorter first when one begins the other). The
// keys are read in place: byte k of a key is a zero while k is below the
// padding, then the name's byte k - padding.
bool key_less(const char* a, size_t na, const char* b, size_t nb) {
  auto padding = [](const char* n, size_t len) {
    const void* dot = std::memchr(n, '.', len);
    const size_t stem = dot != nullptr ? static_cast<size_t>(static_cast<const char*>(dot) - n) : len;
    return stem >= kStemWidth ? 0 : kStemWidth - stem;
  };
  const size_t pa = padding(a, na);
  const size_t pb = padding(b, nb);
  const size_t ka = pa + na;
  const size_t kb = pb + nb;
  for (size_t k = 0; k < ka && k < kb; ++k) {
    const auto ca = static_cast<uint8_t>(k < pa ? '0' : a[k - pa]);
    const auto cb = static_cast<uint8_t>(k < pb ? '0' : b[k - pb]);
    if (ca != cb) return ca < cb;
  }
  return ka < kb;
}

}  // namespace

std::vector<Text> import_order(std::vector<Text> names) {
  Listing listing;
  for (const Text& name : names) listing.add(name, 0, 0);
  std::vector<Text> out;
  out.reserve(names.size());
  for (uint32_t i : import_order(listing)) out.push_back(std::move(names[i]));
  return out;
}

// The first eight bytes of a name's key (every key has at least eight: the
// stem is filled to eight) as one number that orders as they do.
uint64_t key_prefix(const char* name, size_t length) {
  const void* dot = std::memchr(name, '.', length);
  const size_t stem = dot != nullptr ? static_cast<size_t>(static_cast<const char*>(dot) - name) : length;
  const size_t padding = stem >= kStemWidth ? 0 : kStemWidth - stem;
  uint64_t prefix = 0;
  for (size_t k = 0; k < kStemWidth; ++k) {
    const auto c = static_cast<uint8_t>(k < padding ? '0' : name[k - padding]);
    prefix = (prefix << 8) | c;
  }
  return prefix;
}

std::vector<uint32_t> import_order(const Listing& listing) {
  // Sorted by the keys' first eight bytes, made once per name; only names
  // that share them are compared whole.
  std::vector<std::pair<uint64_t, uint32_t>> keyed;
  keyed.reserve(listing.size());
  for (size_t i = 0; i < listing.size(); ++i) {
    if (listing.hidden(i) || listing.directory(i)) continue;
    keyed.emplace_back(key_prefix(listing.name_data(i), listing.name_length(i)),
                       static_cast<uint32_t>(i));
  }
  std::stable_sort(keyed.begin(), keyed.end(), [&listing](const auto& x, const auto& y) {
    if (x.first != y.first) return x.first < y.first;
    return key_less(listing.name_data(x.second), listing.name_length(x.second),
                    listing.name_data(y.second), listing.name_length(y.second));
  });
  std::vector<uint32_t> order;
  order.reserve(keyed.size());
  for (const auto& k : keyed) order.push_back(k.second);
  return order;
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
