#include "import/append.h"

#include "formats/pcb_ext_header.h"
#include "formats/pcb_idx.h"
#include "run/errorchk.h"
#include "util/binary_records.h"
#include "util/file_access.h"

namespace vostrel {

namespace {

constexpr size_t kMaxText = static_cast<size_t>(formats::kPcbMaxText);

// Length of the next part from pos: up to the last line end that keeps it
// within room, or room itself when no line end lies within it.
size_t part_length(const Text& text, size_t pos, size_t room) {
  size_t rest = text.size() - pos;
  if (rest <= room) return rest;
  for (size_t i = pos + room; i > pos; --i) {
    if (static_cast<uint8_t>(text[i - 1]) == formats::kPcbLineEnd) return i - pos;
  }
  return room;
}

// The message file as it was before the message, then the end of the run with
// the error of the failed write, whatever the roll-back itself meets.
[[noreturn]] void roll_back(OpenBase& base, const BaseBefore& before) {
  uint16_t error = FERROR();
  if (error == 0) error = kDosWriteFault;
  take_back(base, before.length, before.header_bytes);
  end_run(error);
}

// True when the write just made wrote all of expected bytes.
bool wrote(int32_t written, size_t expected) {
  return FERROR() == 0 && written >= 0 && static_cast<size_t>(written) == expected;
}

// A number as it reads back once written as a BasicSingle (truncated to 24
// bits of magnitude).
double as_stored(double n) { return basic_single_value(basic_single_bytes(n).data()); }

// The stored messages of the parts one after another in base.image, each a
// header with the next high number and its body blocks; SIZE ends holding
// the last part's block count, counts gets each part's (and records its
// .IDX record, when the base has one).
void compose_parts(OpenBase& base, formats::PcbMsgHeader header, const Text& text,
                   const std::vector<size_t>& parts, std::vector<uint8_t>& counts,
                   Text& records, size_t from = 0) {
  RunState& rs = run_state();
  Text& image = base.image;
  image.clear();
  double number = base.numbers.high;
  size_t pos = 0;
  for (size_t i = 0; i < from; ++i) pos += parts[i];
  const size_t ext = header.ext_records.size();
  for (size_t i = from; i < parts.size(); ++i) {
    const size_t n = parts[i];
    rs.SIZE = formats::block_count(ext + n);
    header.number = ++number;
    header.block_count = static_cast<uint8_t>(rs.SIZE);
    counts.push_back(header.block_count);
    const formats::PcbBlock block = formats::encode_msg_header(header);
    if (base.has_idx) {
      const formats::PcbIdxBytes record =
          formats::idx_record_of(block.data(), base.length + static_cast<int64_t>(image.size()));
      records.append(reinterpret_cast<const char*>(record.data()), record.size());
    }
    image.append(block.begin(), block.end());
    const size_t text_at = image.size() + ext;
    if (ext == 0) {
      formats::append_body_blocks(image, text, pos, n);
    } else {
      formats::append_body_blocks(image, header.ext_records + text.substr(pos, n), 0, ext + n);
    }
    // A text that begins with a record's id would be read as an extended
    // header (a no-break space and "@" in code page 437): the space becomes
    // a blank.
    if (formats::starts_with_ext_header(text.data() + pos, n)) image[text_at] = ' ';
    pos += n;
  }
}

// Whether the stored messages of the parts fit the format's limits: the last
// byte at most 2^31 - 1, the last number at most 16,777,216, the active
// count at most 32,767.
bool within_limits(const OpenBase& base, const std::vector<size_t>& parts, size_t ext) {
  int64_t bytes = 0;
  for (size_t n : parts) bytes += int64_t{formats::block_count(ext + n)} * formats::kPcbBlockSize;
  const double numbers = static_cast<double>(parts.size());
  return formats::within_file_limit<int64_t>(base.length, bytes) &&
         base.numbers.high + numbers <= formats::kPcbMaxMessageNumber &&
         base.numbers.active + numbers <= formats::kPcbMaxActive;
}

}  // namespace

std::vector<size_t> part_lengths(const Text& text, size_t room) {
  std::vector<size_t> lengths;
  size_t pos = 0;
  do {
    size_t n = part_length(text, pos, room);
    lengths.push_back(n);
    pos += n;
  } while (pos < text.size());
  return lengths;
}

uint16_t write_base_numbers(OpenBase& base) {
  if (base.header_written) return 0;
  FSEEK(base.handle, 0);
  uint16_t error = FERROR();
  if (error != 0) return error;
  const int32_t written = FWRITE(base.handle, base.header_bytes);
  error = FERROR();
  if (error == 0 && static_cast<size_t>(written) != base.header_bytes.size()) error = kDosWriteFault;
  if (error != 0) {
    // A header written in part would hold numbers of two states: the bytes
    // the file held go back, and the numbers lag as after a kill.
    if (FSEEK(base.handle, 0) == 0) FWRITE(base.handle, base.header_on_disk);
    return error;
  }
  base.header_on_disk = base.header_bytes;
  base.header_written = true;
  return 0;
}

void take_back(OpenBase& base, int64_t length, const Text& header_bytes) {
  truncate_file(base.handle, length);
  if (FSEEK(base.handle, 0) == 0 && !header_bytes.empty()) FWRITE(base.handle, header_bytes);
  base.length = length;
  // Messages appended past the cut are gone from the file.
  AppendedHeaders& appended = base.appended;
  int64_t block = appended.first_block;
  size_t kept = 0;
  while (kept < appended.blocks.size() && (block - 1) * formats::kPcbBlockSize < length) {
    block += appended.blocks[kept++];
  }
  appended.blocks.resize(kept);
  if (!appended.idx_records.empty()) appended.idx_records.resize(kept * formats::kPcbIdxRecordSize);
  base.header_bytes = header_bytes;
  base.numbers = formats::decode_base_header(header_bytes);
  base.header_on_disk = header_bytes;
  base.header_written = true;
}

namespace {

// The parts of a message from part from on, appended as append_message
// describes.
void append_parts(OpenBase& base, const formats::PcbMsgHeader& header, const Text& text,
                  const std::vector<size_t>& parts, size_t from) {
  const size_t ext = header.ext_records.size();
  std::vector<size_t> rest(parts.begin() + static_cast<std::ptrdiff_t>(from), parts.end());
  if (!within_limits(base, rest, ext)) end_run(kDosWriteFault, run_state().MSGS_PATH);
  if (base.before_first_append) {
    const std::function<void()> first = std::move(base.before_first_append);
    base.before_first_append = nullptr;
    first();
  }
  const BaseBefore before{base.length, base.header_bytes};
  std::vector<uint8_t> counts;
  Text records;
  compose_parts(base, header, text, parts, counts, records, from);
  // All its parts in one write at the end of the file.
  const int32_t end = static_cast<int32_t>(base.length);  // within the limits
  if (FSEEK(base.handle, end) != end || FERROR() != 0 ||
      !wrote(FWRITE(base.handle, base.image), base.image.size())) {
    roll_back(base, before);
  }
  AppendedHeaders& appended = base.appended;
  if (appended.blocks.empty()) {
    appended.first_block = base.length / formats::kPcbBlockSize + 1;
    appended.first_number = base.numbers.high + 1;
  }
  appended.blocks.insert(appended.blocks.end(), counts.begin(), counts.end());
  appended.idx_records += records;
  base.length += static_cast<int64_t>(base.image.size());
  const double added = static_cast<double>(rest.size());
  const formats::PcbBaseHeader& now = base.numbers;
  const formats::PcbBaseHeader raised{now.high + added, now.low, now.active + added};
  base.numbers = {as_stored(raised.high), raised.low, as_stored(raised.active)};
  base.header_bytes = formats::encode_base_header(raised);
  base.header_written = false;
}

// The bytes of a stored message the board may change after it is stored
// (its status, when read; active, when killed; the echo flag) or that
// depend on where it was stored (its number).
bool compared_byte(size_t i) {
  return !(i < size_t{formats::kPcbNumberAt} + 4 || i == size_t{formats::kPcbActiveAt} ||
           i == size_t{formats::kPcbEchoAt});
}

// Whether the base holds at the header of number the stored message
// part (its image).
bool holds_part(OpenBase& base, double number, const char* part, size_t size) {
  const OwnWork& own = base.own;
  const double k = number - own.low;
  if (k < 0 || k >= static_cast<double>(own.entries->entries())) return false;
  const double block = own.entries->block(static_cast<size_t>(k));
  if (block < 2) return false;
  FSEEK(base.handle, static_cast<int32_t>((block - 1) * formats::kPcbBlockSize));
  ERRORCHK();
  Text stored;
  const uint16_t error = read_bytes(base.handle, static_cast<int64_t>(size), stored);
  if (error != 0) end_run(error);
  if (stored.size() != size) return false;
  for (size_t i = 0; i < size; ++i) {
    if (stored[i] != part[i] && (i >= formats::kPcbBlockSize || compared_byte(i))) return false;
  }
  return true;
}

// How many of the message's first parts the base holds from own.next on.
size_t parts_held(OpenBase& base, const formats::PcbMsgHeader& header, const Text& text,
                  const std::vector<size_t>& parts) {
  std::vector<uint8_t> counts;
  Text records;
  compose_parts(base, header, text, parts, counts, records);
  size_t held = 0;
  size_t pos = 0;
  for (; held < parts.size(); ++held) {
    const size_t size = size_t{counts[held]} * formats::kPcbBlockSize;
    const double number = base.own.next + static_cast<double>(held);
    if (number > base.own.last || !holds_part(base, number, base.image.data() + pos, size)) break;
    pos += size;
  }
  return held;
}

}  // namespace

void append_message(OpenBase& base, const formats::PcbMsgHeader& header, const Text& text) {
  const size_t ext = header.ext_records.size();
  append_parts(base, header, text, part_lengths(text, kMaxText - ext), 0);
}

void store_message(OpenBase& base, const formats::PcbMsgHeader& header, const Text& text) {
  const std::vector<size_t> parts = part_lengths(text, kMaxText - header.ext_records.size());
  size_t held = 0;
  if (base.own.on) {
    held = parts_held(base, header, text, parts);
    base.own.next += static_cast<double>(held);
    // The comparing ends at the first message not held whole, and once
    // there is nothing left to compare.
    if (held < parts.size() || base.own.next > base.own.last) base.own.on = false;
  }
  if (held < parts.size()) append_parts(base, header, text, parts, held);
}

}  // namespace vostrel
