/*
 * Turns DOS-style requests for arguments, directory searches and screen output into calls on the
 * host layer, and its answers back into counts, names and flags. The searches that report through
 * the pending code clear it first, so a code found afterwards belongs to that search, and a
 * failure gives -1 or false. file_exists, entry_exists and the one-argument list_names make no use
 * of the pending code and fold a failure into false or an empty list. The screen functions work on
 * one shared screen, so the order of calls decides where writes at the cursor land.
 */
#include "util/console.h"

#include <utility>

#include "host/files.h"
#include "host/process.h"
#include "host/screen.h"
#include "host/signals.h"
#include "util/pending.h"

namespace vostrel {
namespace {

// DOS attribute bits as a directory search sees them.
constexpr int kReadOnly = 1;
constexpr int kHidden = 2;
constexpr int kSystem = 4;
constexpr int kDirectory = 16;

// The system bit is not set here, so a search for 4 alone counts nothing.
int attribute_bits(const host::Entry& e) {
  return (e.read_only ? kReadOnly : 0) | (e.hidden ? kHidden : 0) |
         (e.directory ? kDirectory : 0);
}

// Whether a search with this attribute counts the entry. The search itself
// returns hidden, system and directory entries only when asked for them; the
// count then keeps those sharing a bit with the attribute (none set for 0).
bool counted(const host::Entry& e, int search) {
  int bits = attribute_bits(e);
  if (search == 0) return bits == 0;
  // An entry with a hidden or directory bit that was not asked for is dropped before the sharing
  // test. A directory has bits 16: search 1 leaves 16 & ~1 = 16 and rejects it, search 17 leaves 0
  // and the next line counts it. A plain file has no bits, so a nonzero search passes it over.
  if ((bits & (kHidden | kSystem | kDirectory) & ~search) != 0) return false;
  return (bits & search) != 0;
}

bool ordinary_file(const host::Entry& e) { return !e.hidden && !e.directory; }

}  // namespace

int16_t ARGC() { return static_cast<int16_t>(host::argument_count()); }

Text ARGV(int16_t n) {
  // n equal to ARGC() is the last argument, because word 0 is the program's path and is not in the
  // count.
  if (n < 0 || n > ARGC()) return Text();
  return host::argument(n);
}

int32_t FILECOUNT(const Text& mask, int16_t attribute) {
  pending::clear();
  std::vector<host::Entry> entries;
  host::Io r = host::files().list(mask, entries);
  if (r.dos_error != 0) return pending::fail<int32_t>(r.dos_error, -1);
  int search = attribute & 0xFF;
  int32_t count = 0;
  for (const host::Entry& e : entries) {
    if (counted(e, search)) ++count;
  }
  return count;
}

void CLS() { host::screen().clear_all(); }

void PRINT(int16_t row, int16_t column, const Text& text) {
  // A length above 32767 turns negative here and is turned back by the unsigned cast in the other
  // overload: 40000 travels as -25536.
  PRINT(row, column, text, -1, static_cast<int16_t>(text.size()));
}

void PRINT(int16_t row, int16_t column, const Text& text, int16_t /*attribute*/,
           int16_t count) {
  // The count is a 16-bit unsigned number of cells; the screen ends sooner.
  host::screen().put_cells(row, column, text, static_cast<uint16_t>(count));
}

void BEEP(int16_t n) {
  for (int16_t i = 0; i < n; ++i) host::screen().beep();
}

void write_at(int16_t row, int16_t column, const Text& text) {
  host::screen().write_at(row, column, text);
}

void clear_cells(int16_t row1, int16_t column1, int16_t row2, int16_t column2) {
  host::screen().clear(row1, column1, row2, column2);
}

void console_line(const Text& text) {
  host::screen().line_break();
  host::screen().console_write(text);
}

void line_break() { host::screen().line_break(); }

void note_line(const Text& line) { host::add_run_note(line); }

bool stop_requested() { return host::stop_requested(); }

bool file_exists(const Text& name) {
  if (name.empty()) return false;
  host::Entry e;
  if (host::files().stat(name, e).dos_error != 0) return false;
  return ordinary_file(e);
}

bool entry_exists(const Text& name) {
  if (name.empty()) return false;
  host::Entry e;
  return host::files().stat(name, e).dos_error == 0;
}

std::vector<Text> list_names(const Text& mask) {
  std::vector<host::Entry> entries;
  std::vector<Text> names;
  // A caller cannot tell a failed search from one without matches; the overload with a count can.
  if (host::files().list(mask, entries).dos_error != 0) return names;
  for (host::Entry& e : entries) {
    if (ordinary_file(e)) names.push_back(std::move(e.name));
  }
  return names;
}

std::vector<Text> list_names(const Text& mask, int32_t& count) {
  pending::clear();
  std::vector<host::Entry> entries;
  std::vector<Text> names;
  count = 0;
  host::Io r = host::files().list(mask, entries);
  if (r.dos_error != 0) {
    count = pending::fail<int32_t>(r.dos_error, -1);
    return names;
  }
  for (host::Entry& e : entries) {
    if (ordinary_file(e)) names.push_back(std::move(e.name));
  }
  count = static_cast<int32_t>(names.size());
  return names;
}

}  // namespace vostrel

namespace vostrel {

int32_t list_area(const Text& mask, Listing& out) {
  pending::clear();
  host::Io r = host::files().list_into(mask, out, true);
  if (r.dos_error != 0) return pending::fail<int32_t>(r.dos_error, -1);
  int32_t count = 0;
  for (size_t i = 0; i < out.size(); ++i) {
    // The listing keeps hidden entries and directories too, so the result may be smaller than
    // out.size().
    if (!out.hidden(i) && !out.directory(i)) ++count;
  }
  return count;
}

int32_t count_names(const Text& mask) {
  pending::clear();
  Listing l;
  host::Io r = host::files().list_into(mask, l, false);
  if (r.dos_error != 0) return pending::fail<int32_t>(r.dos_error, -1);
  int32_t count = 0;
  for (size_t i = 0; i < l.size(); ++i) {
    if (!l.hidden(i) && !l.directory(i)) ++count;
  }
  return count;
}

bool directory_listable(const Text& mask) {
  pending::clear();
  host::Io r = host::files().probe_list(mask);
  if (r.dos_error != 0) return pending::fail(r.dos_error, false);
  return true;
}

}  // namespace vostrel
