#include "import/tail_check.h"

#include <algorithm>
#include <cmath>

#include "formats/pcb_idx.h"
#include "formats/pcb_index.h"
#include "import/base_walk.h"
#include "run/errorchk.h"
#include "util/console.h"
#include "util/file_access.h"

namespace vostrel {

namespace {

using formats::kPcbBlockSize;

// Entries looked at from high down for the last one that names a header: a
// packed base may hold no message under its last numbers.
constexpr double kLookBack = 64;

// The last message the index names: its header's block and its number; -1
// when the index is shorter than the base's numbers or names none of the
// last kLookBack numbers.
struct Indexed {
  int64_t block = -1;
  int64_t number = -1;
};

Indexed indexed_last(const Text& index_path, const formats::PcbBaseHeader& n) {
  Indexed found;
  if (!file_exists(index_path)) return found;
  const int16_t index = FOPEN(index_path, 0);
  if (index < 0) return found;
  const double count = n.high - n.low + 1;
  const int64_t length = file_length(index);
  if (static_cast<double>(length) >= formats::index_entry_position(count)) {
    formats::IndexReader reader(index);
    for (double k = count - 1; k >= 0 && k >= count - kLookBack; --k) {
      const double block = reader.block(k);
      if (block == 0) continue;
      if (block >= formats::kPcbFirstHeaderBlock && block == std::floor(block)) {
        found = {static_cast<int64_t>(block), static_cast<int64_t>(n.low + k)};
      }
      break;
    }
  }
  FCLOSE(index);
  return found;
}

// The numbers of a header whose last counted message was cut off: high one
// less, active too but never above the messages the numbers leave.
formats::PcbBaseHeader one_less(const formats::PcbBaseHeader& n) {
  const double high = n.high - 1;
  const double held = n.low >= 1 ? high - n.low + 1 : high;
  return {high, n.low, std::max(0.0, std::min(n.active - 1, held))};
}

// Whether the message cut off at the end was counted in high: its number
// is high and above the last whole message's (or, its header cut too, high is one above the last whole
// message's number, or above low - 1 when there is none). A high of 0
// counts none.
bool torn_counted(const formats::PcbBaseHeader& n, const WalkResult& w) {
  if (n.high < 1) return false;
  // One that repeats the last whole message's number added no count.
  if (w.torn_number >= 0) {
    return static_cast<double>(w.torn_number) == n.high && w.torn_number > w.last_number;
  }
  const double before = w.walked > 0 ? static_cast<double>(w.last_number) : std::max(n.low - 1, 0.0);
  return n.high == before + 1;
}

void write_numbers(int16_t base, const formats::PcbBaseHeader& n) {
  const Text bytes = formats::encode_base_header(n);
  FSEEK(base, 0);
  ERRORCHK();
  const int32_t written = FWRITE(base, bytes);
  ERRORCHK();
  if (written != static_cast<int32_t>(bytes.size())) end_run(kDosWriteFault);
}

// The header numbers and the length of the open base, false when there is
// no sound header or the file is shorter than it or longer than file offsets
// name (past the format's limit).
bool base_to_check(int16_t base, formats::PcbBaseHeader& n, int64_t& length) {
  if (formats::read_base_header(base, n) != 0) return false;
  length = file_length(base);
  ERRORCHK();
  return length >= kPcbBlockSize && formats::within_file_limit<int64_t>(0, length);
}

}  // namespace

bool index_names_last(int16_t base, const Text& index_path) {
  formats::PcbBaseHeader n;
  int64_t length = 0;
  if (!base_to_check(base, n, length)) return false;
  // A base without messages needs no entry.
  if (n.high < 1 || n.high < n.low) return length == kPcbBlockSize;
  const Indexed last = indexed_last(index_path, n);
  if (last.block < 0) return false;
  HeaderWindow headers(base);
  const WalkResult w =
      walk_messages(headers, last.block, last.number, length, [](const WalkedHeader&) {});
  return w.end == WalkEnd::kEnd && w.walked == 1 && w.last_number == last.number;
}

namespace {

// Whether the header at byte pos of the open base (length bytes) is a message
// numbered number, alone up to the end of the file, and record is what its
// header makes of it.
bool last_message_at(HeaderWindow& headers, int64_t pos, int64_t number, int64_t length,
                     const uint8_t* record) {
  if (pos < kPcbBlockSize || pos % kPcbBlockSize != 0) return false;
  const int64_t block = pos / kPcbBlockSize + 1;
  bool same = false;
  const WalkResult w = walk_messages(headers, block, number, length, [&](const WalkedHeader& h) {
    same = h.block == block &&
           formats::idx_record_of(h.bytes, pos) ==
               *reinterpret_cast<const formats::PcbIdxBytes*>(record);
  });
  return same && w.end == WalkEnd::kEnd && w.walked == 1 && w.last_number == number;
}

}  // namespace

bool idx_names_last(int16_t base, const Text& idx_path) {
  formats::PcbBaseHeader n;
  int64_t length = 0;
  if (!base_to_check(base, n, length)) return false;
  const size_t count = formats::numbers_of(n);
  const int16_t idx = FOPEN(idx_path, 0);
  if (idx < 0) return false;
  bool covers = file_length(idx) == static_cast<int64_t>(count) * formats::kPcbIdxRecordSize;
  formats::IndexReader records(idx, formats::IndexKind::kIdx);
  HeaderWindow headers(base);
  bool found = false;
  for (double k = static_cast<double>(count) - 1; covers && !found && k >= 0 &&
                                                   k >= static_cast<double>(count) - kLookBack;
       --k) {
    const uint8_t* record = records.entry(k);
    const auto number = static_cast<int32_t>(n.low + k);
    if (record == nullptr) {
      covers = false;
    } else if (formats::decode_idx_record(record).offset == 0) {
      covers = formats::empty_idx_bytes(number) == *reinterpret_cast<const formats::PcbIdxBytes*>(record);
    } else {
      const double pos = std::fabs(static_cast<double>(formats::decode_idx_record(record).offset));
      covers = last_message_at(headers, static_cast<int64_t>(pos), number, length, record);
      found = true;
    }
  }
  FCLOSE(idx);
  // Records of numbers without a message all through: the file holds none.
  return covers && (found || (count <= kLookBack && length == kPcbBlockSize));
}

TailMend tail_mend_of(const formats::PcbBaseHeader& n, const BaseSurvey& survey) {
  const WalkResult& w = survey.walk;
  TailMend m;
  m.numbers = n;
  m.cut = w.end == WalkEnd::kTorn;
  m.cut_at = (w.block - 1) * kPcbBlockSize;
  if (survey.behind > 0) {
    const auto behind = static_cast<double>(survey.behind);
    m.numbers = {n.high + behind, n.low, n.active + behind};
    m.renumber = true;
  } else if (m.cut && torn_counted(n, w)) {
    m.numbers = one_less(n);
    m.renumber = true;
  }
  return m;
}

void mend_tail(int16_t base, formats::PcbBaseHeader& n, BaseSurvey& survey) {
  const TailMend m = tail_mend_of(n, survey);
  if (m.cut && !truncate_file(base, m.cut_at)) end_run(FERROR());
  if (!m.renumber) return;
  // The messages the numbers come to count reach the disk first: numbers
  // ahead of the messages would be a damaged base after a power cut.
  if (!sync_file(base)) end_run(FERROR());
  write_numbers(base, m.numbers);
  n = m.numbers;
  survey.entries.resize(formats::numbers_of(m.numbers));
}

BaseSurvey check_base(int16_t base, formats::PcbBaseHeader& n, int64_t& length, size_t more) {
  BaseSurvey survey = survey_base(base, n, length, more);
  refuse_damaged(survey);
  mend_tail(base, n, survey);
  if (survey.walk.end == WalkEnd::kTorn) length = (survey.walk.block - 1) * kPcbBlockSize;
  return survey;
}

}  // namespace vostrel
