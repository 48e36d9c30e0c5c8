#include "util/text_lines.h"

#include <algorithm>
#include <string_view>

#include "host/files.h"
#include "util/pending.h"

namespace vostrel {
namespace {

uint8_t g_newline = 13;

constexpr uint8_t kCtrlZ = 26;
constexpr int64_t kSearchBlock = 4096;

enum class Fold { kNone, kUpper, kLower };

// The position as the unsigned 32-bit number the system keeps.
int64_t unsigned_position(int64_t signed_value) {
  return static_cast<int64_t>(static_cast<uint32_t>(signed_value));
}

// Moves to an absolute position; the DOS error, or 0.
uint16_t move_to(int16_t handle, int64_t position) {
  return host::files().seek(handle, position, 0).dos_error;
}

constexpr uint8_t kCr = 13;
constexpr uint8_t kLf = 10;

// Takes the bytes of a line from buf, text into line.text, at most max of
// them; the count of bytes taken (the line end included).
size_t walk_line(const Text& buf, size_t max, TextLine& line) {
  for (size_t i = 0; i < buf.size(); ++i) {
    const uint8_t b = static_cast<uint8_t>(buf[i]);
    if (b == kCr) {
      // CR LF is one line end; the LF is in buf whenever the file holds it.
      return i + 1 < buf.size() && buf[i + 1] == static_cast<char>(kLf) ? i + 2 : i + 1;
    }
    if (b == kLf || b == g_newline || b == kCtrlZ) {
      line.end_mark = b == kCtrlZ;
      return i + 1;
    }
    if (line.text.size() == max) {
      line.cut = true;
      return i;
    }
    line.text.push_back(b == 0 ? ' ' : static_cast<char>(b));
  }
  return buf.size();
}

void fold_block(Text& block, Fold fold) {
  if (fold == Fold::kUpper) {
    for (char& ch : block) {
      if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 32);
    }
  } else if (fold == Fold::kLower) {
    for (char& ch : block) {
      if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch + 32);
    }
  }
}

// The search itself, from start on a file of length bytes.
int32_t search_blocks(int16_t handle, const Text& needle, Fold fold, int64_t start,
                      int64_t length) {
  int64_t block_at = start;
  int64_t size = std::min(kSearchBlock, length - start);
  Text block;
  while (size > 0) {
    block.resize(static_cast<size_t>(size));
    host::Io r = host::files().read(handle, reinterpret_cast<uint8_t*>(&block[0]),
                                    static_cast<size_t>(size));
    if (r.dos_error != 0) return pending::fail<int32_t>(r.dos_error, -1);
    if (r.value < size) return -1;
    fold_block(block, fold);
    size_t k = std::string_view(block).find(needle);
    if (k != std::string_view::npos) {
      int64_t found = block_at + static_cast<int64_t>(k);
      move_to(handle, found);
      return static_cast<int32_t>(found);
    }
    if (block_at + size >= length) break;
    // The next block overlaps this one, so a match across the border is found.
    block_at += size - static_cast<int64_t>(needle.size());
    move_to(handle, block_at);
    size = std::min(size, length - block_at);
  }
  move_to(handle, start);
  return -2;
}

int32_t locate(int16_t handle, const Text& needle, Fold fold) {
  pending::clear();
  host::Files& f = host::files();
  host::Io at = f.seek(handle, 0, 1);
  if (at.dos_error != 0) return pending::fail<int32_t>(at.dos_error, -1);
  host::Io end = f.seek(handle, 0, 2);
  uint16_t back = move_to(handle, at.value);
  if (end.dos_error != 0 || back != 0) {
    return pending::fail<int32_t>(end.dos_error != 0 ? end.dos_error : back, -1);
  }
  int64_t start = unsigned_position(at.value);
  int64_t length = unsigned_position(end.value);
  // A needle as long as a block can never lie wholly inside one.
  if (length - start < 1 || needle.empty() ||
      static_cast<int64_t>(needle.size()) >= kSearchBlock) {
    return -2;
  }
  return search_blocks(handle, needle, fold, start, length);
}

}  // namespace

TextLine read_text_line(int16_t handle, int32_t max) {
  pending::clear();
  TextLine line;
  const size_t limit = max < 0 ? 0 : static_cast<size_t>(max);
  // The text, a CR and an LF: enough to see the end of a line of max bytes.
  Text buf;
  uint16_t error = read_bytes(handle, static_cast<int64_t>(limit) + 2, buf);
  if (error != 0) {
    pending::fail(error, false);
    return line;
  }
  size_t taken = walk_line(buf, limit, line);
  if (taken < buf.size()) {
    host::files().seek(handle, -static_cast<int64_t>(buf.size() - taken), 1);
  }
  return line;
}

Text FREADLINE(int16_t handle, int32_t max) { return read_text_line(handle, max).text; }

bool FWRITELINE(int16_t handle, const Text& text) {
  pending::clear();
  Text out;
  out.reserve(text.size() + 2);
  out += text;
  out += "\r\n";
  host::Io r = host::files().write(handle, reinterpret_cast<const uint8_t*>(out.data()),
                                   out.size());
  if (r.dos_error != 0) return pending::fail(r.dos_error, false);
  if (static_cast<size_t>(r.value) < out.size()) return pending::fail(kDosWriteFault, false);
  return true;
}

int32_t FLINECOUNT(int16_t handle) {
  int32_t count = 0;
  int32_t start = FTELL(handle);
  if (start == -1) return 0;
  const Text newline(1, static_cast<char>(g_newline));
  while (!FEOF(handle)) {
    if (FLOCATE(handle, newline) <= -1) break;
    ++count;
    FSEEK(handle, 1, 1);
  }
  FSEEK(handle, start);
  return count;
}

int32_t FLOCATE(int16_t handle, const Text& needle) {
  return locate(handle, needle, Fold::kNone);
}

int32_t FLOCATE(int16_t handle, const Text& needle, bool fold) {
  return locate(handle, needle, fold ? Fold::kUpper : Fold::kLower);
}

bool FEOF(int16_t handle) {
  pending::clear();
  host::Files& f = host::files();
  host::Io at = f.seek(handle, 0, 1);
  if (at.dos_error != 0) return pending::fail(at.dos_error, false);
  host::Io end = f.seek(handle, 0, 2);
  move_to(handle, at.value);
  if (end.dos_error != 0) return false;
  return unsigned_position(at.value) >= unsigned_position(end.value);
}

int32_t FTELL(int16_t handle) {
  pending::clear();
  host::Io r = host::files().seek(handle, 0, 1);
  if (r.dos_error != 0) return pending::fail<int32_t>(r.dos_error, -1);
  return static_cast<int32_t>(r.value);
}

int16_t NEWLINE() { return g_newline; }

int16_t NEWLINE(int16_t code) {
  g_newline = static_cast<uint8_t>(code & 0xFF);
  return g_newline;
}

}  // namespace vostrel
