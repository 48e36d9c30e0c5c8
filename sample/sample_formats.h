// The two message formats as plain byte strings, for the sample generator,
// the sample viewer and the interoperation tests. Standard library only:
// these tools stand apart from the program, so that they check its files
// against a second, independent reading of the layouts.
//
// FidoNet stored message (n.msg): a 190-byte header, then the body up to
// its NUL byte (offset width field; numbers little-endian):
//     0  36  from name, NUL-terminated     166  2  destination node
//    36  36  to name, NUL-terminated       168  2  origin node
//    72  72  subject, NUL-terminated       170  2  cost
//   144  20  date 'DD Mon YY  HH:MM:SS'    172  2  origin net
//   164   2  times read                    174  2  destination net
//   176   8  fill                          184  2  reply link
//   186   2  attribute                     188  2  next reply
//
// PCBoard message base: 128-byte blocks. Block 1 holds high, low and active
// as BasicSingle numbers at 0, 4 and 8; each message is a header block and
// its body blocks (text with byte 227 ending each line, blank-filled).
// Header block: 0 status, 1 number, 5 second number, 9 block count, 10 date
// MM-DD-YY, 18 time HH:MM, 23 to (25), 48 third number, 58 from (25),
// 83 subject (25), 120 active flag (225, 226 killed), 121 echo flag ("E").
// The .NDX index: one BasicSingle block number per message.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace sample {

using Bytes = std::string;

constexpr size_t kFidoHeaderSize = 190;
constexpr size_t kBlock = 128;
constexpr char kPcbLineEnd = '\xE3';
constexpr uint16_t kAttrPrivate = 0x0001;
constexpr uint16_t kAttrSent = 0x0008;
constexpr uint16_t kAttrLocal = 0x0100;

// ---- little helpers -------------------------------------------------------

inline Bytes le16(unsigned value) {
  return Bytes{static_cast<char>(value & 0xFF), static_cast<char>((value >> 8) & 0xFF)};
}

inline unsigned read_le16(const Bytes& b, size_t at) {
  if (at + 2 > b.size()) return 0;
  return static_cast<uint8_t>(b[at]) | (static_cast<uint8_t>(b[at + 1]) << 8);
}

// text cut or filled with pad to width bytes.
inline Bytes fixed(const Bytes& text, size_t width, char pad) {
  Bytes out = text.substr(0, width);
  out.resize(width, pad);
  return out;
}

// The bytes of a field before its first NUL.
inline Bytes until_nul(const Bytes& field) { return field.substr(0, field.find('\0')); }

// Bytes [at, at + width) of b, fewer at the end.
inline Bytes slice(const Bytes& b, size_t at, size_t width) {
  return at >= b.size() ? Bytes() : b.substr(at, width);
}

inline Bytes trim_blanks(const Bytes& text) {
  size_t first = text.find_first_not_of(' ');
  if (first == Bytes::npos) return Bytes();
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// Every '\n' of text replaced by the byte end.
inline Bytes with_line_ends(const Bytes& text, char end) {
  Bytes out = text;
  for (char& c : out) {
    if (c == '\n') c = end;
  }
  return out;
}

// ---- BasicSingle (4-byte Microsoft Binary Format) -------------------------

// Whole numbers up to 2^24 are exact; others are truncated to 24 bits.
inline Bytes basic_single(double value) {
  if (value == 0) return Bytes(4, '\0');
  int exponent = 0;
  double fraction = std::frexp(std::fabs(value), &exponent);  // 0.5 <= f < 1
  auto mantissa = static_cast<uint32_t>(std::ldexp(fraction, 24)) & 0x7FFFFF;
  Bytes out(4, '\0');
  out[0] = static_cast<char>(mantissa & 0xFF);
  out[1] = static_cast<char>((mantissa >> 8) & 0xFF);
  out[2] = static_cast<char>(((mantissa >> 16) & 0x7F) | (value < 0 ? 0x80 : 0));
  out[3] = static_cast<char>((exponent + 128) & 0xFF);
  return out;
}

inline double basic_single_value(const Bytes& b, size_t at) {
  if (at + 4 > b.size()) return 0;
  auto byte = [&](size_t i) { return static_cast<uint32_t>(static_cast<uint8_t>(b[at + i])); };
  if (byte(3) == 0) return 0;
  uint32_t mantissa = byte(0) | (byte(1) << 8) | ((byte(2) & 0x7F) << 16) | 0x800000;
  double value = std::ldexp(static_cast<double>(mantissa), static_cast<int>(byte(3)) - 152);
  return (byte(2) & 0x80) ? -value : value;
}

// ---- FidoNet stored messages ----------------------------------------------

struct FidoMsg {
  Bytes from, to, subject, date;  // date: 'DD Mon YY  HH:MM:SS'
  uint16_t attribute = 0;
  uint16_t orig_node = 0, dest_node = 0, orig_net = 0, dest_net = 0;
  Bytes body;  // with CR line ends, without the final NUL
};

// The file image: NUL-filled text fields, the numbers, the body and its NUL.
inline Bytes fido_msg_bytes(const FidoMsg& m) {
  Bytes out = fixed(m.from, 36, '\0') + fixed(m.to, 36, '\0') + fixed(m.subject, 72, '\0') +
              fixed(m.date, 20, '\0');
  out += le16(0) + le16(m.dest_node) + le16(m.orig_node) + le16(0) + le16(m.orig_net) +
         le16(m.dest_net);
  out += Bytes(8, '\0') + le16(0) + le16(m.attribute) + le16(0);
  return out + m.body + Bytes(1, '\0');
}

inline FidoMsg parse_fido_msg(const Bytes& file) {
  FidoMsg m;
  m.from = until_nul(slice(file, 0, 36));
  m.to = until_nul(slice(file, 36, 36));
  m.subject = until_nul(slice(file, 72, 72));
  m.date = until_nul(slice(file, 144, 20));
  m.dest_node = static_cast<uint16_t>(read_le16(file, 166));
  m.orig_node = static_cast<uint16_t>(read_le16(file, 168));
  m.orig_net = static_cast<uint16_t>(read_le16(file, 172));
  m.dest_net = static_cast<uint16_t>(read_le16(file, 174));
  m.attribute = static_cast<uint16_t>(read_le16(file, 186));
  m.body = until_nul(slice(file, kFidoHeaderSize, Bytes::npos));
  return m;
}

// ---- PCBoard message bases ------------------------------------------------

struct PcbMsg {
  char status = ' ';
  double number = 0;
  Bytes date, time, to, from, subject;  // blank-filled on writing
  uint8_t active = 225;
  char echo = ' ';
  Bytes text;  // lines ending in '\n' (byte 227 on disk)
  int blocks = 0;  // filled in by parse_pcb_base: header block included
};

// A stored message with the given fields, active, its blocks to be counted.
inline PcbMsg pcb_msg(double number, const char* date, const char* time, const char* to,
                      const char* from, const char* subject, char echo, Bytes text) {
  PcbMsg m;
  m.number = number;
  m.date = date;
  m.time = time;
  m.to = to;
  m.from = from;
  m.subject = subject;
  m.echo = echo;
  m.text = std::move(text);
  return m;
}

// Header block and body blocks of one message.
inline Bytes pcb_msg_bytes(const PcbMsg& m) {
  Bytes body = with_line_ends(m.text, kPcbLineEnd);
  size_t body_blocks = (body.size() + kBlock - 1) / kBlock;
  body.resize(body_blocks * kBlock, ' ');
  Bytes h;
  h += m.status;
  h += basic_single(m.number) + basic_single(0);
  h += static_cast<char>(1 + body_blocks);
  h += fixed(m.date, 8, ' ') + fixed(m.time, 5, ' ') + fixed(m.to, 25, ' ');
  h += basic_single(0) + Bytes(6, ' ') + fixed(m.from, 25, ' ') + fixed(m.subject, 25, ' ');
  h += Bytes(12, ' ');
  h += static_cast<char>(m.active);
  h += m.echo;
  h += Bytes(6, ' ');
  return h + body;
}

struct PcbBase {
  double high = 0, low = 1, active = 0;
  std::vector<PcbMsg> messages;
  std::vector<double> index;  // entries as read (parse only)
};

// Block 1: the three numbers, then callers 0, an unlocked lock field and
// zeros. The messages follow in order.
inline Bytes pcb_base_bytes(const PcbBase& base) {
  Bytes out = basic_single(base.high) + basic_single(base.low) + basic_single(base.active);
  out += basic_single(0) + Bytes(6, ' ');
  out.resize(kBlock, '\0');
  for (const PcbMsg& m : base.messages) out += pcb_msg_bytes(m);
  return out;
}

// The index of the messages of a base, with room for slots entries in all
// (zeros after the last message), as a packed board keeps it.
inline Bytes pcb_index_bytes(const PcbBase& base, size_t slots) {
  Bytes out;
  double block = 2;
  for (const PcbMsg& m : base.messages) {
    out += basic_single(block);
    block += static_cast<double>(pcb_msg_bytes(m).size() / kBlock);
  }
  while (out.size() < slots * 4) out += basic_single(0);
  return out;
}

inline PcbMsg parse_pcb_msg(const Bytes& file, size_t at) {
  PcbMsg m;
  m.status = file[at];
  m.number = basic_single_value(file, at + 1);
  m.blocks = static_cast<uint8_t>(file[at + 9]);
  m.date = slice(file, at + 10, 8);
  m.time = slice(file, at + 18, 5);
  m.to = slice(file, at + 23, 25);
  m.from = slice(file, at + 58, 25);
  m.subject = slice(file, at + 83, 25);
  m.active = static_cast<uint8_t>(file[at + 120]);
  m.echo = file[at + 121];
  Bytes body = slice(file, at + kBlock, (m.blocks > 0 ? m.blocks - 1 : 0) * kBlock);
  for (char& c : body) {
    if (c == kPcbLineEnd) c = '\n';
  }
  m.text = body;
  return m;
}

// Walks the message file from block 2 by the block counts. A block count of
// 0 or a header cut short by the end of the file ends the walk.
inline PcbBase parse_pcb_base(const Bytes& file, const Bytes& index) {
  PcbBase base;
  base.high = basic_single_value(file, 0);
  base.low = basic_single_value(file, 4);
  base.active = basic_single_value(file, 8);
  for (size_t at = kBlock; at + kBlock <= file.size();) {
    PcbMsg m = parse_pcb_msg(file, at);
    if (m.blocks == 0) break;
    base.messages.push_back(m);
    at += static_cast<size_t>(m.blocks) * kBlock;
  }
  for (size_t at = 0; at + 4 <= index.size(); at += 4) {
    base.index.push_back(basic_single_value(index, at));
  }
  return base;
}

}  // namespace sample
