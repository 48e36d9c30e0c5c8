// Ordering and numbering of an area directory's message files.
#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>

#include "formats/fido_msg.h"
#include "host/files.h"
#include "util/strings.h"

namespace vostrel::formats {
namespace {

constexpr size_t kKeyStemWidth = 4;
constexpr int32_t kFirstExportNumber = 2;  // 1.msg is the tossers' own
constexpr int32_t kLastNumber = std::numeric_limits<int32_t>::max();
constexpr int32_t kFirstUnlisted = 100000000;  // nine digits: no DOS name

// The name with its stem zero-filled on the left to four characters.
Text order_key(const Text& name) {
  const size_t stem = std::min(name.find('.'), name.size());
  if (stem >= kKeyStemWidth) return name;
  return Text(kKeyStemWidth - stem, '0') + name;
}

enum class Slot { kFree, kTaken, kUnknown };

// Whether any entry (file of any attributes, or directory) answers to the
// number's file name in any letter case.
Slot slot_of(const Text& msg_path, int32_t number) {
  host::Entry entry;
  const host::Io r = host::files().stat(message_file_name(msg_path, number), entry);
  if (r.dos_error == 0) return Slot::kTaken;
  if (r.dos_error == 2 || r.dos_error == 3) return Slot::kFree;
  return Slot::kUnknown;
}

int32_t first_number(int32_t count) {
  const int64_t n = std::max<int64_t>(int64_t{count} + 1, kFirstExportNumber);
  return static_cast<int32_t>(std::min<int64_t>(n, kLastNumber));
}

// The number a plain decimal message file name stands for ("12.MSG", any
// case of the extension); -1 for any other name ("012.MSG", "A.MSG").
int32_t number_of_name(const Text& name) {
  const size_t dot = name.find('.');
  if (dot == 0 || dot == Text::npos || dot > 9 || upper(name.substr(dot)) != ".MSG") return -1;
  if (name[0] == '0') return -1;
  int64_t n = 0;
  for (size_t i = 0; i < dot; ++i) {
    if (name[i] < '0' || name[i] > '9') return -1;
    n = n * 10 + (name[i] - '0');
  }
  return n <= kLastNumber ? static_cast<int32_t>(n) : -1;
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

Text message_file_name(const Text& msg_path, int32_t number) {
  return msg_path + std::to_string(number) + ".msg";
}

int32_t next_message_number(const Text& msg_path, int32_t count) {
  int32_t n = first_number(count);
  while (n < kLastNumber && slot_of(msg_path, n) == Slot::kTaken) ++n;
  return n;
}

MessageNumbers::MessageNumbers(const Text& msg_path) : msg_path_(msg_path) {
  std::vector<host::Entry> entries;
  list_error_ = host::files().list(msg_path + kMsgMask, entries).dos_error;
  if (list_error_ != 0) return;
  plain_count_ = 0;
  for (const host::Entry& e : entries) {
    const int32_t n = number_of_name(e.name);
    if (n >= 0) taken_.insert(n);
    if (e.plain()) ++plain_count_;
  }
}

int32_t MessageNumbers::next(int32_t count) {
  int32_t n = first_number(count);
  while (n < kLastNumber) {
    if (taken_.count(n) == 0) {
      const Slot slot = slot_of(msg_path_, n);
      if (slot != Slot::kTaken) break;
      taken_.insert(n);
    }
    ++n;
  }
  taken_.insert(n);
  return n;
}

int32_t MessageNumbers::next_listed(int32_t count) {
  const int32_t from = first_number(count);
  int32_t n = from;
  // A run of taken numbers found before is stepped over at once, so a
  // count that grows by one per file costs no walk over the listing.
  if (run_from_ <= n && n < run_to_) n = run_to_;
  while (n < kLastNumber && taken_.count(n) != 0) ++n;
  if (!covers(n)) return next(count);
  taken_.insert(n);
  if (from < run_from_ || from > run_to_) run_from_ = from;
  run_to_ = n + 1;
  return n;
}

bool MessageNumbers::covers(int32_t number) const {
  return list_error_ == 0 && number < kFirstUnlisted;
}

}  // namespace vostrel::formats
