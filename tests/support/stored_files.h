// Test only: the stored files of the tests built byte by byte (FidoNet
// message files, PCBoard message files and indexes, configuration files), a
// walk over a stored message file, and the screen a run is expected to leave.
// One builder a layout: every test builds its files from these.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/test_support.h"
#include "util/binary_records.h"

namespace vostrel::testing {

// The 4 bytes of a BasicSingle.
inline std::string mbf(double value) {
  const BasicSingle b = basic_single_bytes(value);
  return std::string(b.begin(), b.end());
}

// The value of the BasicSingle at byte at of s; 0 when s ends before it.
inline double mbf_at(const std::string& s, size_t at) {
  if (at + 4 > s.size()) return 0;
  return basic_single_value(reinterpret_cast<const uint8_t*>(s.data() + at));
}

// value cut at width or followed by fill bytes up to it.
inline std::string padded(const std::string& value, size_t width, char fill) {
  std::string s = value.substr(0, width);
  s.resize(width, fill);
  return s;
}

// A FidoNet message file: the four text fields NUL-filled, six zero words,
// eight blanks, reply link 0, the attribute (low byte first), next reply 0,
// then the body as given.
inline std::string fido_image(const std::string& from, const std::string& to,
                              const std::string& subject, const std::string& date,
                              uint16_t attribute, const std::string& body) {
  return padded(from, 36, '\0') + padded(to, 36, '\0') + padded(subject, 72, '\0') +
         padded(date, 20, '\0') + std::string(12, '\0') + std::string(8, ' ') +
         std::string(2, '\0') + static_cast<char>(attribute & 0xFF) +
         static_cast<char>(attribute >> 8) + std::string(2, '\0') + body;
}

// A FidoNet message file as a tosser leaves it: attribute 0, the body and
// its NUL.
inline std::string fido_message(const std::string& from, const std::string& to,
                                const std::string& subject, const std::string& date,
                                const std::string& body) {
  return fido_image(from, to, subject, date, 0, body + std::string(1, '\0'));
}

// The FidoNet file the export writes: the 19-character date and its NUL,
// attribute Local (0x0100), the body as given (its tail and NUL included).
inline std::string fido_file(const std::string& from, const std::string& to,
                             const std::string& subject, const std::string& date,
                             const std::string& body) {
  return fido_image(from, to, subject, date + std::string(1, '\0'), 0x0100, body);
}

// The text that follows every exported body.
inline std::string fido_tail(const std::string& origin_line) {
  return "\r \r \r--- Vostrel 1.03\r" + origin_line + "\r" + std::string(1, '\0');
}

// The 12 bytes of a base header's numbers.
inline std::string base_numbers(double high, double low, double active) {
  return mbf(high) + mbf(low) + mbf(active);
}

// Block 1 of a message file: the three numbers, then bytes 12 to 127 holding
// a pattern that no writer may touch.
inline std::string base_header(double high, double low, double active) {
  std::string b = base_numbers(high, low, active);
  for (size_t i = 12; i < 128; ++i) b += static_cast<char>('A' + i % 26);
  return b;
}

// A stored message of blocks blocks (at least the header block is written):
// a header holding only the status blank, the numbers and the block count,
// the body blocks all "b".
inline std::string stored_message(double number, uint8_t blocks) {
  std::string h = " " + mbf(number) + mbf(0) + std::string(1, static_cast<char>(blocks));
  h = padded(h, 128, ' ');
  size_t body = blocks > 1 ? (blocks - 1) * 128u : 0;
  return h + std::string(body, 'b');
}

// Index entries, one BasicSingle each.
inline std::string index_entries(const std::vector<double>& entries) {
  std::string out;
  for (double e : entries) out += mbf(e);
  return out;
}

// One stored PCBoard message with every field; line ends in text are byte
// 227.
struct PcbMessage {
  char echo = 'E';
  char status = ' ';
  uint8_t active = 225;
  std::string date = "01-05-91";
  std::string time = "12:34";
  std::string to = "ALL";
  std::string from = "SYSOP";
  std::string subject = "HELLO";
  std::string text;
  int block_count = -1;  // -1: as many as the text needs
};

inline int blocks_for(const std::string& text) {
  return text.empty() ? 1 : 1 + static_cast<int>((text.size() + 127) / 128);
}

// The 128 bytes of the message's header block.
inline std::string pcb_header_block(const PcbMessage& m, double number) {
  const int blocks = m.block_count >= 0 ? m.block_count : blocks_for(m.text);
  return std::string(1, m.status) + mbf(number) + mbf(0) +
         std::string(1, static_cast<char>(blocks)) + padded(m.date, 8, ' ') +
         padded(m.time, 5, ' ') + padded(m.to, 25, ' ') + mbf(0) + std::string(6, ' ') +
         padded(m.from, 25, ' ') + padded(m.subject, 25, ' ') + std::string(12, ' ') +
         std::string(1, static_cast<char>(m.active)) + std::string(1, m.echo) +
         std::string(6, ' ');
}

// The header block and the text blank-filled to the end of its last block.
inline std::string pcb_message(const PcbMessage& m, double number) {
  return pcb_header_block(m, number) + padded(m.text, (m.text.size() + 127) / 128 * 128, ' ');
}

// A message file and its index.
struct PcbBase {
  std::string messages;
  std::string index;
  // Byte position of message k's header (k from 0).
  std::vector<size_t> headers;
  // Byte position of message k's echo flag.
  size_t echo_at(size_t k) const { return headers[k] + 121; }
};

// Appends the messages with the numbers number, number + 1, ... to the
// message file, each with its index entry.
inline void add_messages(PcbBase& base, const std::vector<PcbMessage>& messages, double number) {
  for (const PcbMessage& m : messages) {
    base.headers.push_back(base.messages.size());
    base.index += mbf(static_cast<double>(base.messages.size() / 128 + 1));
    base.messages += pcb_message(m, number++);
  }
}

// Block 1 holds high, low and active (the rest blank); the messages follow
// from block 2 with the numbers low, low + 1, ...; the index holds their
// block numbers.
inline PcbBase build_base(const std::vector<PcbMessage>& messages, double low = 1) {
  PcbBase base;
  const double high = low + static_cast<double>(messages.size()) - 1;
  base.messages = base_numbers(messages.empty() ? 0 : high, low,
                               static_cast<double>(messages.size())) +
                  std::string(116, ' ');
  add_messages(base, messages, low);
  return base;
}

inline void write_base(const std::string& path, const PcbBase& base) {
  write_file(path, base.messages);
  write_file(path + ".NDX", base.index);
}

// One message of a stored message file, found by walking the block counts.
struct StoredMessage {
  size_t block = 0;   // header block, counted from 1
  std::string head;   // the 128 header bytes
  std::string body;   // the body blocks
  double number() const { return mbf_at(head, 1); }
  int blocks() const { return static_cast<uint8_t>(head[9]); }
};

// The messages from block 2 on, as long as whole messages follow one another.
inline std::vector<StoredMessage> walk_base(const std::string& file) {
  std::vector<StoredMessage> out;
  size_t at = 128;
  while (at + 128 <= file.size()) {
    StoredMessage m;
    m.block = at / 128 + 1;
    m.head = file.substr(at, 128);
    size_t n = static_cast<uint8_t>(m.head[9]);
    if (n == 0 || at + n * 128 > file.size()) break;
    m.body = file.substr(at + 128, (n - 1) * 128);
    out.push_back(m);
    at += n * 128;
  }
  return out;
}

// A little-endian 32-bit number's 4 bytes.
inline std::string le32(int32_t v) {
  const auto u = static_cast<uint32_t>(v);
  return {static_cast<char>(u & 0xFF), static_cast<char>((u >> 8) & 0xFF),
          static_cast<char>((u >> 16) & 0xFF), static_cast<char>(u >> 24)};
}

// A record of a version 15 board's .IDX, 64 bytes as its layout has them:
// the header's byte offset (negative for a killed message, 0 for a number
// without one) and the number as 32-bit numbers, TO and FROM blank-filled to
// 25, the status byte, the julian day of the date as 16 bits, three zero
// bytes.
inline std::string idx_record(int32_t offset, int32_t number, const std::string& to,
                              const std::string& from, char status, uint16_t julian) {
  return le32(offset) + le32(number) + padded(to, 25, ' ') + padded(from, 25, ' ') +
         std::string(1, status) + static_cast<char>(julian & 0xFF) + static_cast<char>(julian >> 8) +
         std::string(3, '\0');
}

// The record of a number that has no message: the number, all else zero.
inline std::string idx_empty(int32_t number) {
  return le32(0) + le32(number) + std::string(56, '\0');
}

// One configured area.
struct AreaConfig {
  std::string title;
  std::string dir;   // with its trailing separator
  std::string base;  // message file path
};

// A configuration file's bytes, every line ending in CR LF.
inline std::string config_text(const std::vector<AreaConfig>& areas,
                               const std::string& address = "1:2/3",
                               const std::string& log = "vostrel.log") {
  std::string out = address + "\r\n" + log + "\r\n";
  for (const AreaConfig& a : areas) out += a.title + "\r\n" + a.dir + "\r\n" + a.base + "\r\n";
  return out;
}
inline std::string config_text(const std::string& address, const std::string& log,
                               const std::vector<AreaConfig>& areas) {
  return config_text(areas, address, log);
}

// The screen a run should leave: positioned writes and clears as the program
// makes them, read out as the dump rows (trailing blanks removed, up to the
// last row holding anything).
class ExpectedScreen {
 public:
  ExpectedScreen() { rows_.fill(std::string(80, ' ')); }
  ExpectedScreen& at(int row, int column, const std::string& text) {
    for (size_t i = 0; i < text.size() && column + i < 80; ++i) rows_[row][column + i] = text[i];
    return *this;
  }
  ExpectedScreen& clear(int row1, int column1, int row2, int column2) {
    for (int r = row1; r <= row2; ++r) {
      for (int c = column1; c <= column2; ++c) rows_[r][c] = ' ';
    }
    return *this;
  }
  std::vector<std::string> lines() const {
    std::vector<std::string> out;
    for (const std::string& row : rows_) out.push_back(row.substr(0, row.find_last_not_of(' ') + 1));
    while (!out.empty() && out.back().empty()) out.pop_back();
    return out;
  }

 private:
  std::array<std::string, 25> rows_;
};

// Works in another directory for the life of the object.
class InDirectory {
 public:
  explicit InDirectory(const std::string& path) {
    std::error_code ec;
    previous_ = std::filesystem::current_path(ec);
    std::filesystem::current_path(path, ec);
    ok_ = !ec;
  }
  ~InDirectory() {
    std::error_code ec;
    std::filesystem::current_path(previous_, ec);
  }
  InDirectory(const InDirectory&) = delete;
  InDirectory& operator=(const InDirectory&) = delete;
  bool ok() const { return ok_; }

 private:
  std::filesystem::path previous_;
  bool ok_ = false;
};

}  // namespace vostrel::testing
