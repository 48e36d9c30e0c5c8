#include "import/append.h"

#include "run/errorchk.h"

namespace vostrel {

namespace {

constexpr size_t kMaxText = static_cast<size_t>(formats::kPcbMaxText);

// Length of the next part from pos: up to the last line end that keeps it
// within the limit, or the limit itself when no line end lies within it.
size_t part_length(const Text& text, size_t pos) {
  size_t rest = text.size() - pos;
  if (rest <= kMaxText) return rest;
  for (size_t i = pos + kMaxText; i > pos; --i) {
    if (static_cast<uint8_t>(text[i - 1]) == formats::kPcbLineEnd) return i - pos;
  }
  return kMaxText;
}

// What the message file looked like before the message: its length and the
// three base header numbers.
struct BaseBefore {
  int32_t length = 0;
  formats::PcbBaseHeader header;
};

// The message file as it was before the message, then the end of the run with
// the error of the failed write, whatever the roll-back itself meets.
void roll_back(int16_t base, const BaseBefore& before) {
  uint16_t error = FERROR();
  if (error == 0) error = kDosWriteFault;
  truncate_file(base, before.length);
  formats::write_base_header(base, before.header);
  pending::set(error);
  ERRORCHK();
}

// True when the write just made wrote all of expected bytes.
bool wrote(int32_t written, size_t expected) {
  return FERROR() == 0 && written >= 0 && static_cast<size_t>(written) == expected;
}

// One stored message: the base header raised by one, then the message header
// and the body blocks at the end of the file. False after a failed write.
bool append_part(int16_t base, formats::PcbMsgHeader header, const Text& part,
                 formats::PcbBaseHeader& read) {
  FSEEK(base, 0);
  read = formats::read_base_header(base);
  formats::PcbBaseHeader raised{read.high + 1, read.low, read.active + 1};
  if (!wrote(formats::write_base_header(base, raised), 12)) return false;
  RunState& rs = run_state();
  rs.SIZE = formats::block_count(part.size());
  header.number = read.high + 1;
  header.block_count = static_cast<uint8_t>(rs.SIZE);
  FSEEK(base, 0, 2);
  formats::PcbBlock block = formats::encode_msg_header(header);
  Text head(block.begin(), block.end());
  if (!wrote(FWRITE(base, head), head.size())) return false;
  if (part.empty()) return true;
  Text body = formats::body_blocks(part);
  return wrote(FWRITE(base, body), body.size());
}

}  // namespace

std::vector<Text> split_long_text(const Text& text) {
  std::vector<Text> parts;
  size_t pos = 0;
  do {
    size_t n = part_length(text, pos);
    parts.push_back(text.substr(pos, n));
    pos += n;
  } while (pos < text.size());
  return parts;
}

void append_message(int16_t base, const formats::PcbMsgHeader& header, const Text& text) {
  BaseBefore before;
  before.length = FSEEK(base, 0, 2);
  bool first = true;
  for (const Text& part : split_long_text(text)) {
    formats::PcbBaseHeader read;
    bool ok = append_part(base, header, part, read);
    if (first) before.header = read;
    first = false;
    if (!ok) {
      roll_back(base, before);
      return;
    }
  }
}

}  // namespace vostrel
