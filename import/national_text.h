// The import's text in 8-bit mode (/8): the national letters of a message
// kept, in code page 437, whatever set the message names or is written in.
#pragma once

#include <cstddef>

#include "formats/fido_msg.h"
#include "util/text.h"

namespace vostrel {

// The text of the n bytes at body from position start on, in the set the
// whole body names or is guessed to be in, converted to code page 437 into
// work (its old bytes replaced; it keeps its memory from one message to the
// next). With kludges_kept, the leading CHRS, CHARSET and CODEPAGE lines
// (start is 0 then) name code page 437 instead.
void national_text(const char* body, size_t n, size_t start, bool kludges_kept, Text& work);

// From, to and subject of a message whose body is the n bytes at body (as
// split_fido_message gives it: no NUL among them), converted to code page
// 437 in the message's set when one of them holds a byte above 127 (plain
// ASCII fields are kept as read).
void national_fields(formats::FidoMsgHeader& fields, const char* body, size_t n);

}  // namespace vostrel
