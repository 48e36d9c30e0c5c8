/*
 * The character set is settled from the whole body before anything is converted, so kludge lines
 * ahead of start still decide how the text after them is read.
 */
#include "import/national_text.h"

#include <initializer_list>

#include "formats/charset.h"

namespace vostrel {

void national_text(const char* body, size_t n, size_t start, bool kludges_kept, Text& work) {
  const formats::CharSet set = formats::message_set(body, n);
  const char* text = body + start;
  const size_t size = n - start;
  const size_t room = formats::cp437_room(set, text, size);
  // The conversion writes straight into work, which must first have room for text that lengthens
  // (60 bytes of CP866 can become 120 characters); the returned length then trims it.
  if (work.size() < room) work.resize(room);
  work.resize(formats::to_cp437(set, text, size, &work[0]));
  if (kludges_kept) formats::name_board_set(body, n, work);
}

void national_fields(formats::FidoMsgHeader& fields, const char* body, size_t n) {
  bool national = false;
  for (const Text* field : {&fields.from, &fields.to, &fields.subject}) {
    national = national || formats::has_high_byte(field->data(), field->size());
  }
  // Plain ASCII fields are the same in every set: nothing to find out.
  if (!national) return;
  // Found once, before the loop overwrites the fields this call looks at.
  const formats::CharSet set = formats::fields_set(body, n, fields);
  for (Text* field : {&fields.from, &fields.to, &fields.subject}) {
    *field = formats::to_cp437(set, *field);
  }
}

}  // namespace vostrel
