// The body conversion of an incoming FidoNet message: soft CRs, line feeds
// and bit 7 dropped, control lines, tear line, origin line and SEEN-BY lines
// handled as the import switches say, the text re-wrapped to 78 columns and
// every line ended with byte 227.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "run/run_state.h"

namespace vostrel {

// The table of what each byte of a body becomes (process_im.cpp).
struct ByteRules;

// The conversion of the bodies of a run: its table of what each byte
// becomes, made once for the run state's bytes, and its work buffer, both
// kept from one message to the next. Uses the switches, VERSION and the byte
// constants of the run state it is made for, which outlives it.
class BodyConversion {
 public:
  explicit BodyConversion(const RunState& rs);
  ~BodyConversion();
  BodyConversion(const BodyConversion&) = delete;
  BodyConversion& operator=(const BodyConversion&) = delete;
  // The stored form of the n bytes of a body at body (as split_fido_message
  // gives it: no NUL among them) into out, its old bytes replaced: lines of
  // at most 78 characters, each ending in byte 227, or the empty text. out
  // keeps its memory from one message to the next.
  void convert(const char* body, size_t n, Text& out);

 private:
  const RunState& rs_;
  std::unique_ptr<const ByteRules> rules_;
  Text work_;
};

// The stored form of a message body (no NUL in it) under the run state rs.
Text convert_body(const Text& body, const RunState& rs);

// The body of an incoming message, the n bytes at body, converted into
// FINAL_TEMP.
void PROCESS_IM(const char* body, size_t n, BodyConversion& conversion);

}  // namespace vostrel
