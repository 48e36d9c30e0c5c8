#include "host/process.h"

#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "host/files.h"
#include "host/screen.h"
#include "host/signals.h"
#include "host/terminal.h"

namespace vostrel::host {

namespace {

std::vector<std::string> words;
std::string note;
std::vector<std::string> notes;
bool report_mode = false;
std::string report;

// Length of the valid UTF-8 sequence at text[i] (a character of 2 to 4
// bytes), 0 when there is none or when it is a C1 control (U+0080 to U+009F).
size_t utf8_length(const std::string& text, size_t i) {
  const auto c = static_cast<unsigned char>(text[i]);
  const size_t more = c >= 0xF5 ? 0 : c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC2 ? 1 : 0;
  if (more == 0 || i + more >= text.size()) return 0;
  if (c == 0xC2 && static_cast<unsigned char>(text[i + 1]) < 0xA0) return 0;
  for (size_t k = 1; k <= more; ++k) {
    if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return 0;
  }
  return more + 1;
}

// The note as a terminal may show it: control bytes, DEL and bytes that are
// no part of a UTF-8 character (a file name is any bytes) written as \xNN.
std::string printable(const std::string& text) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 32 && c < 127) {
      out.push_back(text[i++]);
    } else if (const size_t n = c >= 0x80 ? utf8_length(text, i) : 0) {
      out.append(text, i, n);
      i += n;
    } else {
      out += "\\x";
      out.push_back(digits[c >> 4]);
      out.push_back(digits[c & 15]);
      ++i;
    }
  }
  return out;
}

void write_stderr(const std::string& bytes) { write_all(2, bytes); }

}  // namespace

void set_arguments(int argc, char** argv) {
  words.assign(argv, argv + argc);
  // This is the start of the real process: a terminal follows the screen
  // from here on.
  catch_stop_signals();
  if (!report_mode && terminal_fits()) start_terminal();
}

// Declared for the tests alone, in host/testing/seams.h.
void set_arguments(const std::vector<std::string>& given) {
  words = given;
  note.clear();
  notes.clear();
  report_mode = false;
  report.clear();
}

void set_exit_note(const std::string& line) { note = line; }

void add_run_note(const std::string& line) { notes.push_back(line); }

const std::vector<std::string>& run_notes() { return notes; }

std::string exit_note() { return note; }

void report_instead_of_screen() { report_mode = true; }

bool reporting() { return report_mode; }

void add_report_line(const std::string& line) { report += printable(line) + "\n"; }

int argument_count() { return words.empty() ? 0 : static_cast<int>(words.size()) - 1; }

std::string argument(int n) {
  if (n < 0 || static_cast<size_t>(n) >= words.size()) return "";
  return words[static_cast<size_t>(n)];
}

void exit_process(int code) { throw Exited{code}; }

int finish_process(int code) {
  // A reader that went away must not turn the exit code into a signal.
  std::signal(SIGPIPE, SIG_IGN);
  if (report_mode) {
    write_stdout(report);
  } else {
    if (!terminal_live() && terminal_fits()) start_terminal();
    if (terminal_live()) {
      finish_terminal();
    } else {
      write_stdout(screen().dump());
    }
  }
  for (const std::string& line : notes) write_stderr(printable(line) + "\n");
  if (!note.empty()) write_stderr(printable(note) + "\n");
  close_all_files();
  return code;
}

}  // namespace vostrel::host
