// The messages of the bundled sample board.
#pragma once

#include "sample/sample_formats.h"

namespace sample_text {

// fido/general/: 2.msg was imported by an earlier run (LASTMSG.PCB holds 1
// and pcb/general holds it as message 1); 3.msg to 5.msg are new.
sample::FidoMsg spring_meeting();
sample::FidoMsg spring_reply();   // a long line, CP437 letters
sample::FidoMsg spring_answer();
sample::FidoMsg region_news();    // CR LF line ends, two SEEN-BY lines

// fido/prog/: both new (LASTMSG.PCB holds 0, as /LM leaves a new area).
sample::FidoMsg sorting_question();  // CP437 letters in the author's name
sample::FidoMsg sorting_answer();

// The PCBoard bases: general (one imported, two flagged for export), sysop
// (two to export, one killed, one local), prog (empty).
sample::PcbBase general_base();
sample::PcbBase sysop_base();
sample::PcbBase prog_base();

}  // namespace sample_text
