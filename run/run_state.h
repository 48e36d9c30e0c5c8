// The run-wide state: one record for the whole process, through which the
// procedures hand values to each other.
#pragma once

#include <cstdint>

#include "formats/pcb_base.h"
#include "util/file_access.h"

namespace vostrel {

struct RunState {
  // Byte constants.
  Text LINE_FEED = Text(1, '\x0A');
  Text HARD_CR = Text(1, '\x0D');
  Text SOFT_CR = Text(1, '\x8D');
  Text PCB_CR = Text(1, static_cast<char>(formats::kPcbLineEnd));
  Text CTRL_A = Text(1, '\x01');

  // Import switches: true unless /K, /T, /O or /S was given.
  bool NO_KLUDGE = true;
  bool NO_TEAR = true;
  bool NO_ORIGIN = true;
  bool NO_SEENBY = true;
  // /8: the import keeps national letters, in code page 437, and the export
  // names that set.
  bool EIGHT_BIT = false;

  Text VERSION = "Vostrel 1.03";
  Text TITLE1 = VERSION;
  Text TITLE2;
  Text TITLE3;

  double ER = 0;           // the exit code of the run
  bool PRESENT = false;    // an index problem was reported (or /LM flags)
  double TOTAL_MSGS = 0;   // message files taken up by the import so far
  Text TEMP;               // "Import", "Export" or empty; later scratch
  Text CFG_PATH;           // from /G:
  Text ERROR_LINE;         // file label of the file-error abort

  int16_t HANDLECFG = -1;  // the open configuration file
  int32_t CFG_LINE = 0;    // configuration lines read from the handle so far
  double DOIT_TIMES = 0;   // configured areas, (lines - 2) / 3
  Text NET_ADDRES;         // configuration line 1
  Text LOG_PATH;           // configuration line 2

  // The current area.
  Text AREA_TITLE;
  Text MSG_PATH;    // FidoNet directory, with its trailing separator
  Text MSGS_PATH;   // PCBoard message file
  Text NDX_PATH;    // MSGS_PATH + ".NDX"
  Text IDX_PATH;    // MSGS_PATH + ".IDX", the index of a board of version 15
  Text AREA_PATH;   // MSG_PATH + "*.MSG" (the /LM run: the directory)
  double NUMBER_MSG = 0;

  // Work fields.
  Text PART1;        // month text for DATER
  double SIZE = 0;   // block count of the message being written
  Text FINAL_TEMP;   // the converted body
  bool FOUNDIT = false;
  bool WAITING = false;  // an export area was left alone: files there wait for import
};

// The process's one run state.
RunState& run_state();

// Fills the run state as at program start (used by the entry function and by
// tests that run several programs in one process).
void reset_run_state();

}  // namespace vostrel
