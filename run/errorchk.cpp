#include "run/errorchk.h"

#include <new>

#include "host/dos_error.h"
#include "host/files.h"
#include "host/process.h"
#include "run/run_state.h"
#include "util/console.h"
#include "util/strings.h"

namespace vostrel {

namespace {

// The line for standard error: "vostrel: File Error 2 (file not found):
// pcb/general", the label left out when there is none.
Text abort_note(uint16_t code, const Text& label) {
  Text note = "vostrel: File Error " + number_text(code) + " (" + host::dos_error_meaning(code) + ")";
  const Text shown = ALLTRIM(label);
  if (!shown.empty()) note += ": " + shown;
  return note;
}

}  // namespace

void ERRORCHK() {
  if (FERROR() != 0) end_run(FERROR());
}

void ERRORCHK(const Text& label) {
  if (FERROR() != 0) end_run(FERROR(), label);
}

void end_run(uint16_t dos_error) { throw FileError{dos_error}; }

void end_run(uint16_t dos_error, const Text& label) {
  run_state().ERROR_LINE = label;
  end_run(dos_error);
}

namespace {

[[noreturn]] void show_file_error(uint16_t dos_error) {
  RunState& rs = run_state();
  rs.ER = 2;
  const Text message = "File Error " + number_text(dos_error) + " has occured. Aborting...";
  // Written over whatever the run left on these rows; nothing is cleared.
  write_at(11, 2, rs.ERROR_LINE);
  write_at(13, 2, message);
  write_at(15, 2, "Exit Errorlevel " + number_text(rs.ER));
  host::set_exit_note(abort_note(dos_error, rs.ERROR_LINE));
  exit_sequence(2);
}

}  // namespace

int run_to_end(const std::function<void()>& step) {
  int code = -1;
  try {
    try {
      step();
    } catch (const FileError& e) {
      show_file_error(e.dos_error);
    } catch (const std::bad_alloc&) {
      // Memory the run could not have ends it as a file error does (8),
      // with the label of the file in hand.
      show_file_error(host::kDosNotEnoughMemory);
    }
  } catch (const host::Exited& e) {
    code = e.code;
    host::close_all_files();
  }
  return code;
}

void end_interrupted() {
  RunState& rs = run_state();
  rs.ER = 2;
  write_at(12, 2, "Interrupted");
  write_at(13, 2, "Exit Errorlevel " + number_text(rs.ER));
  host::set_exit_note("vostrel: interrupted; what was done is recorded, the next run goes on from there");
  exit_sequence(2);
}

void exit_sequence(int code, const Text& note) {
  host::set_exit_note(note);
  exit_sequence(code);
}

void exit_sequence(int code) {
  line_break();
  line_break();
  host::exit_process(code);
}

}  // namespace vostrel
