// One FidoNet message file taken into the open PCBoard message file: the
// screen lines, the header fields with the fixed name rules, the date and the
// body conversion, and the append.
#pragma once

#include <cstdint>

#include "util/listing.h"
#include "import/append.h"
#include "run/run_state.h"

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

// Shows the message at rows 7 and 9 and counts it in TOTAL_MSGS, opens it
// (ERRORCHK), reads its header and body (the file is closed on every path)
// and, unless its author is skipped, appends it to base and sets ER to 1.
void import_message(OpenBase& base, const Text& path);
// The same for the file at position i of listing, the search of path's
// directory: opened at the name the search found and read in one call of
// the size it saw (a file that grew or shrank since is read as it is now).
void import_message(OpenBase& base, const Text& path, const Listing& listing, size_t i);

}  // namespace vostrel
