// One exported message: the PCBoard header fields brought into their FidoNet
// forms, and the new FidoNet message file written from them.
#pragma once

#include <cstdint>

#include "export/area_numbering.h"
#include "util/base_window.h"
#include "run/run_state.h"

namespace vostrel {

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

// A byte position as the file routines take it, truncated towards zero; -1
// (past the end of every file) for one outside 0 .. 2^31 - 1.
int32_t file_offset(double position);
// True when a 128-byte header at position p lies within 0 .. 2^31 - 1, so
// that its fields are the bytes at file_offset(p) + their offsets.
bool whole_header_at(double p);

// Reads the header fields of the message whose header starts at byte p of the
// open message file. When they cannot be read, the run ends through the
// file-error check with the message file as the label.
ExportHeader EXPORT_HDR(BaseWindow& base, double p);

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

// Takes the extended header records at the start of a body read (those of
// a board of version 15) off it: FROM, TO and SUBJECT replace the header's
// fields (cut to 35, 35 and 71 characters, the names as fido_name makes
// them), every other function is dropped, and the body keeps the text after
// the last record.
void take_ext_headers(ExportHeader& header, Text& body);

// The bytes of the message's new FidoNet file: the header fields and the
// body read, the tail, and with eight_bit the code page named in a first
// line when a byte above 127 is sent. When the body cannot be read, the run
// ends through the file-error check with the message file as the label.
Text export_image(BaseWindow& base, double p, const ExportHeader& stored, const Text& TEAR_LINE,
                  const Text& ORIGIN_LIN, bool eight_bit);

// A new message file written whole and not yet named: open on file (-1 once
// named or given up), to be named NEW_MSG, the name of number. part is the
// name it has meanwhile where the host makes no file without a name.
struct NewFile {
  int16_t file = -1;
  int32_t number = 0;
  Text NEW_MSG;
  Text part;
};

// Writes the message's file (EIGHT_BIT as the run has it) into a new file
// without a name yet, given the next number (row 7 shows its name). slot
// tells the part names of the files of one batch apart. When the body cannot
// be read, the run ends with the message file as the label; when the new
// file cannot be created or written whole, it is given up and the run ends
// with the new file's path as the label. The echo flag is not touched.
NewFile EXPORT_MSG(BaseWindow& base, double p, const ExportHeader& stored, const Text& TEAR_LINE,
                   const Text& ORIGIN_LIN, AreaNumbering& numbers, int slot);

// Names the written file: its number's name, or the next free one when a
// file appeared under that name all the same (none is ever replaced), and
// closes it; from then on it counts. 0, or the DOS error of the failure (the
// file then given up, or removed again when it was named).
uint16_t name_new_file(AreaNumbering& numbers, NewFile& made);

// A file not yet named given up: closed (a file without a name goes with
// it) and its part name removed.
void drop_new_file(NewFile& made);

}  // namespace vostrel
