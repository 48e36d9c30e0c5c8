// Test only: PCBoard bases built byte by byte, configuration texts, and the
// FidoNet message files the export is expected to write, for the export's
// unit and end-to-end tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/test_support.h"
#include "util/binary_records.h"

namespace vostrel::testing {

// One stored PCBoard message; line ends in text are byte 227.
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

inline std::string mbf(double value) {
  const BasicSingle b = basic_single_bytes(value);
  return std::string(b.begin(), b.end());
}

// value cut at width or followed by fill bytes up to it
inline std::string padded(const std::string& value, size_t width, char fill) {
  std::string s = value.substr(0, width);
  s.resize(width, fill);
  return s;
}

inline int blocks_for(const std::string& text) {
  return text.empty() ? 1 : 1 + static_cast<int>((text.size() + 127) / 128);
}

inline std::string pcb_header_block(const PcbMessage& m, double number) {
  const int blocks = m.block_count >= 0 ? m.block_count : blocks_for(m.text);
  std::string b = std::string(1, m.status) + mbf(number) + mbf(0) +
                  std::string(1, static_cast<char>(blocks)) + padded(m.date, 8, ' ') +
                  padded(m.time, 5, ' ') + padded(m.to, 25, ' ') + mbf(0) + std::string(6, ' ') +
                  padded(m.from, 25, ' ') + padded(m.subject, 25, ' ') + std::string(12, ' ') +
                  std::string(1, static_cast<char>(m.active)) + std::string(1, m.echo) +
                  std::string(6, ' ');
  return b;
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

// Block 1 holds high, low and active; the messages follow from block 2 with
// the numbers low, low + 1, ...; the index holds their block numbers.
inline PcbBase build_base(const std::vector<PcbMessage>& messages, double low = 1) {
  PcbBase base;
  const double high = low + static_cast<double>(messages.size()) - 1;
  base.messages = mbf(messages.empty() ? 0 : high) + mbf(low) +
                  mbf(static_cast<double>(messages.size())) + std::string(116, ' ');
  double number = low;
  for (const PcbMessage& m : messages) {
    base.headers.push_back(base.messages.size());
    base.index += mbf(static_cast<double>(base.messages.size() / 128 + 1));
    base.messages += pcb_header_block(m, number++);
    if (!m.text.empty()) base.messages += padded(m.text, (m.text.size() + 127) / 128 * 128, ' ');
  }
  return base;
}

inline void write_base(const std::string& path, const PcbBase& base) {
  write_file(path, base.messages);
  write_file(path + ".NDX", base.index);
}

// One configured area: title, FidoNet directory (with its separator) and
// message base path.
struct AreaConfig {
  std::string title;
  std::string dir;
  std::string base;
};

inline std::string config_text(const std::string& address, const std::string& log,
                               const std::vector<AreaConfig>& areas) {
  std::string s = address + "\r\n" + log + "\r\n";
  for (const AreaConfig& a : areas) s += a.title + "\r\n" + a.dir + "\r\n" + a.base + "\r\n";
  return s;
}

// The FidoNet file the export writes, built field by field: names and
// subject NUL-filled, the 19-character date and its NUL, six zero words,
// eight blanks, reply link 0, attribute Local (0x0100), next reply 0, body.
inline std::string fido_file(const std::string& from, const std::string& to,
                             const std::string& subject, const std::string& date,
                             const std::string& body) {
  return padded(from, 36, '\0') + padded(to, 36, '\0') + padded(subject, 72, '\0') + date +
         std::string(1, '\0') + std::string(12, '\0') + std::string(8, ' ') +
         std::string("\0\0\0\x01\0\0", 6) + body;
}

// The text that follows every exported body.
inline std::string fido_tail(const std::string& origin_line) {
  return "\r \r \r--- Vostrel 1.03\r" + origin_line + "\r" + std::string(1, '\0');
}

}  // namespace vostrel::testing
