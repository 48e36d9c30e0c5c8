// Test only: the files of an import, built byte by byte (FidoNet message
// files, PCBoard message files and indexes, configuration files), a walk over
// a stored message file, and the screen a run is expected to leave.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "util/binary_records.h"

namespace vostrel::testing {

// The 4 bytes of a BasicSingle.
inline std::string bs(double value) {
  BasicSingle b = basic_single_bytes(value);
  return std::string(b.begin(), b.end());
}

// s cut or filled with fill to width bytes.
inline std::string padded(const std::string& s, size_t width, char fill) {
  std::string t = s.substr(0, width);
  t.resize(width, fill);
  return t;
}

// A FidoNet message file: the four text fields NUL-filled, the number fields
// zero, eight blanks, then the body and its NUL.
inline std::string fido_message(const std::string& from, const std::string& to,
                                const std::string& subject, const std::string& date,
                                const std::string& body) {
  return padded(from, 36, '\0') + padded(to, 36, '\0') + padded(subject, 72, '\0') +
         padded(date, 20, '\0') + std::string(12, '\0') + std::string(8, ' ') +
         std::string(6, '\0') + body + std::string(1, '\0');
}

// Block 1 of a message file: the three numbers, then bytes 12 to 127 holding
// a pattern that no writer may touch.
inline std::string base_header(double high, double low, double active) {
  std::string b = bs(high) + bs(low) + bs(active);
  for (size_t i = 12; i < 128; ++i) b += static_cast<char>('A' + i % 26);
  return b;
}

// A stored message of blocks blocks (at least the header block is written).
inline std::string stored_message(double number, uint8_t blocks) {
  std::string h = " " + bs(number) + bs(0) + std::string(1, static_cast<char>(blocks));
  h = padded(h, 128, ' ');
  size_t body = blocks > 1 ? (blocks - 1) * 128u : 0;
  return h + std::string(body, 'b');
}

// Index entries, one BasicSingle each.
inline std::string index_entries(const std::vector<double>& entries) {
  std::string out;
  for (double e : entries) out += bs(e);
  return out;
}

// The value of the BasicSingle at byte at of s.
inline double bs_at(const std::string& s, size_t at) {
  return basic_single_value(reinterpret_cast<const uint8_t*>(s.data() + at));
}

// One message of a stored message file, found by walking the block counts.
struct StoredMessage {
  size_t block = 0;   // header block, counted from 1
  std::string head;   // the 128 header bytes
  std::string body;   // the body blocks
  double number() const { return bs_at(head, 1); }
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

// One configured area.
struct AreaLines {
  std::string title;
  std::string dir;   // with its trailing separator
  std::string base;  // message file path
};

// A configuration file's bytes, every line ending in CR LF.
inline std::string config_text(const std::vector<AreaLines>& areas,
                               const std::string& address = "1:2/3",
                               const std::string& log = "vostrel.log") {
  std::string out = address + "\r\n" + log + "\r\n";
  for (const AreaLines& a : areas) out += a.title + "\r\n" + a.dir + "\r\n" + a.base + "\r\n";
  return out;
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
