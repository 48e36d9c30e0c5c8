// One exported message: the PCBoard header fields brought into their FidoNet
// forms, and the new FidoNet message file written from them.
#pragma once

#include <cstdint>

#include "export/area_numbering.h"
#include "run/run_state.h"

namespace vostrel {

// The name that is stored on the board as kBoardAlias goes out as kNetAlias.
constexpr const char* kBoardAlias = "TOBIAS VRELL";
constexpr const char* kNetAlias = "Odell Prayne";

// The header values of one PCBoard message as the export uses them.
struct ExportHeader {
  Text STATUS;           // the status byte; "" when it is NUL
  double NUMBLOCKS = 0;  // body blocks: the block count minus 1
  Text MSG_DATE;         // the whole 20-byte FidoNet date text
  Text TO_NAME;          // trimmed, alias applied, NUL-filled to 36
  Text FROM_NAME;        // the same for the author
  Text SUBJECT;          // trimmed, case kept, NUL-filled to 72
  double ACTIVE = 0;     // the active flag byte; 0 when it is NUL
};

// A byte position as the file routines take it: truncated towards zero and
// taken modulo 2^32 as a signed 32-bit number.
int32_t file_offset(double position);

// Reads the header fields of the message whose header starts at byte p of the
// open message file; the position ends just after the active flag.
ExportHeader EXPORT_HDR(int16_t handle, double p);

// A 25-byte name field as read: blanks trimmed from both ends, the alias
// applied, NUL bytes up to 36.
Text fido_name(const Text& field);

// A 36-byte name value with its words capitalised; a word "MC..." right after
// the first blank becomes "Mc" + the rest capitalised on its own. The length
// and the NUL fill are kept.
Text capitalise_name(const Text& v);

// The message text: the body read (bytes before the first NUL), then CR, " ",
// CR, " ", CR, the tear line, CR, the origin line, CR and one NUL, with every
// byte 227 turned into CR.
Text compose_body(const Text& body, const Text& tear_line, const Text& origin_line);

// Reads the body, writes the new message file named by numbers (row 7 shows
// it) and returns. When the file cannot be created or written whole, the
// partly written file is removed, the echo flag at p + 121 is set back to "E"
// and the run ends through the file-error check with the new file's path as
// the label; it does not return then.
void EXPORT_MSG(int16_t handle, double p, const ExportHeader& header, const Text& TEAR_LINE,
                const Text& ORIGIN_LIN, AreaNumbering& numbers);

}  // namespace vostrel
