// One FidoNet message file taken into the open PCBoard message file: the
// screen lines, the header fields with the fixed name rules, the date and the
// body conversion, and the append.
#pragma once

#include <cstdint>

#include "import/append.h"
#include "import/process_im.h"
#include "run/run_state.h"
#include "util/listing.h"

namespace vostrel {

// The addressee as stored, from the to field as read: upper-cased and
// trimmed; "ODELL PRAYNE" becomes "TOBIAS VRELL", then an empty one "ALL".
Text stored_addressee(const Text& field);

// The author as stored, from the from field as read: upper-cased and trimmed;
// "ODELL PRAYNE" becomes "TOBIAS VRELL", an empty one "AUTHOR UNKNOWN".
// skip is true for "QMAIL V1.00": such a message is not stored.
struct StoredAuthor {
  Text name;
  bool skip = false;
};
StoredAuthor stored_author(const Text& field);

// The subject as stored, from the subject field as read: upper-cased and
// trimmed; "???" when empty.
Text stored_subject(const Text& field);

// On a base of version 15: a name longer than its 25-character field, or a
// subject longer than the 24 characters its field keeps, also whole (up to
// 60 characters) in an extended header record of its kind, its bit in byte
// 126; a value that fits gets none. The fields keep what they hold.
void keep_long_fields(formats::PcbMsgHeader& header);

// The taking in of message files: what the import keeps from one to the
// next, so that a message costs no new memory (the file's image, the line of
// row 7, the body conversion). One for a run; it outlives no run state.
class MessageImport {
 public:
  explicit MessageImport(const RunState& rs) : conversion_(rs) {}

  // Shows the message at rows 7 and 9 and counts it in TOTAL_MSGS, opens it
  // (ERRORCHK), reads it whole (the file is closed on every path), takes it
  // apart and, unless its author is skipped, converts its body and appends
  // it to base and sets ER to 1.
  void take(OpenBase& base, const Text& path);
  // The same for the file at position i of listing, the search of path's
  // directory: opened at the name the search found and read in one call of
  // the size it saw (a file that grew or shrank since is read as it is now).
  void take(OpenBase& base, const Text& path, const Listing& listing, size_t i);

 private:
  void show(RunState& rs, const Text& path);
  void take_open(OpenBase& base, int16_t handle, size_t expected, const Text& path);
  void take_read(OpenBase& base);

  Text image_;       // the message file's bytes; only grows
  size_t size_ = 0;  // how many of them the file held
  Text base_path_;   // the base the second half of row 7 was made for
  Text to_base_;     // that half: "  ->  " and the base
  Text line_;        // row 7 or row 9 as it is put together
  BodyConversion conversion_;
};

}  // namespace vostrel
