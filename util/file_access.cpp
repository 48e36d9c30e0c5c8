#include "util/file_access.h"

#include <algorithm>

#include "host/files.h"
#include "util/pending.h"

namespace vostrel {
namespace {

uint16_t g_pending = 0;

// Pieces in which very large reads are taken, so that a huge count on a
// small file never asks for more memory than the file holds.
constexpr int64_t kReadPiece = int64_t{1} << 20;

const uint8_t* bytes_of(const Text& text) {
  return reinterpret_cast<const uint8_t*>(text.data());
}

// One write of n bytes with FWRITE's failure rules.
int32_t write_counted(int16_t handle, const Text& text, size_t n) {
  host::Io r = host::files().write(handle, bytes_of(text), n);
  if (r.dos_error != 0) return pending::fail(r.dos_error, 0);
  if (static_cast<size_t>(r.value) < n) {
    return pending::fail(kDosWriteFault, static_cast<int32_t>(r.value));
  }
  return static_cast<int32_t>(r.value);
}

// A write of no bytes: the file ends at the current position, shorter or
// longer than before.
int32_t end_file_here(int16_t handle) {
  host::Io at = host::files().seek(handle, 0, 1);
  if (at.dos_error != 0) return pending::fail(at.dos_error, 0);
  host::Io r = host::files().truncate(handle, static_cast<uint32_t>(at.value));
  if (r.dos_error != 0) return pending::fail(r.dos_error, 0);
  return 0;
}

// The outcome of a host call that gives a handle: the handle, or -1 with
// the pending code set.
int16_t handle_of(const host::Io& r);
// The outcome of a host call that gives nothing: true, or false with the
// pending code set.
bool done(const host::Io& r);

}  // namespace

void pending::clear() { g_pending = 0; }

template <typename T>
T pending::fail(uint16_t dos_error, T failure_value) {
  g_pending = dos_error;
  return failure_value;
}

template int16_t pending::fail(uint16_t, int16_t);
template int32_t pending::fail(uint16_t, int32_t);
template bool pending::fail(uint16_t, bool);
template Text pending::fail(uint16_t, Text);

namespace {

int16_t handle_of(const host::Io& r) {
  if (r.dos_error != 0) return pending::fail<int16_t>(r.dos_error, -1);
  return static_cast<int16_t>(r.value);
}

bool done(const host::Io& r) {
  if (r.dos_error != 0) return pending::fail(r.dos_error, false);
  return true;
}

}  // namespace

uint16_t FERROR() { return g_pending; }

int16_t FOPEN(const Text& name, int16_t mode) {
  pending::clear();
  return handle_of(host::files().open(name, mode & 0x07));
}

int16_t FCREATE(const Text& name, int16_t /*attribute*/) {
  pending::clear();
  return handle_of(host::files().create(name));
}

bool FCLOSE(int16_t handle) {
  pending::clear();
  return done(host::files().close(handle));
}

int32_t FSEEK(int16_t handle, int32_t offset, int16_t origin) {
  pending::clear();
  host::Io r = host::files().seek(handle, offset, origin & 0xFF);
  if (r.dos_error != 0) return pending::fail<int32_t>(r.dos_error, -1);
  return static_cast<int32_t>(r.value);
}

int32_t FWRITE(int16_t handle, const Text& text) { return FWRITE(handle, text, -1); }

int32_t FWRITE(int16_t handle, const Text& text, int32_t count) {
  pending::clear();
  size_t n = text.size();
  if (count >= 0 && static_cast<size_t>(count) < n) n = static_cast<size_t>(count);
  if (n == 0) return end_file_here(handle);
  return write_counted(handle, text, n);
}

Text FREADSTR(int16_t handle, int32_t count) {
  pending::clear();
  Text out;
  uint16_t error = read_bytes(handle, count < 0 ? 0 : count, out);
  if (error != 0) return pending::fail(error, Text());
  cut_at_nul(out);
  return out;
}

int16_t create_new_file(const Text& name) {
  pending::clear();
  return handle_of(host::files().create_new(name));
}

int16_t open_listed_file(const Text& name, const Listing& listing, size_t i) {
  pending::clear();
  return handle_of(host::files().open_listed(name, listing, i, 0));
}

int16_t create_part_file(const Text& directory, const Text& part_name) {
  pending::clear();
  host::Io r = host::files().create_part(directory, part_name);
  if (r.dos_error != 0) return pending::fail<int16_t>(r.dos_error, -1);
  return static_cast<int16_t>(r.value);
}

bool name_part_file(int16_t handle, const Text& to, bool listed) {
  pending::clear();
  host::Io r = host::files().name_part(handle, to, listed);
  if (r.dos_error != 0) return pending::fail(r.dos_error, false);
  return true;
}

bool remove_file(const Text& name) {
  pending::clear();
  return done(host::files().remove(name));
}

bool truncate_file(int16_t handle, int64_t length) {
  pending::clear();
  return done(host::files().truncate(handle, length));
}

bool sync_file(int16_t handle) {
  pending::clear();
  return done(host::files().sync(handle));
}

bool sync_directory(const Text& directory) {
  pending::clear();
  return done(host::files().sync_directory(directory));
}

bool sync_file_system(int16_t handle) {
  pending::clear();
  return done(host::files().sync_file_system(handle));
}

int64_t file_length(int16_t handle) {
  pending::clear();
  host::Io r = host::files().length(handle);
  if (r.dos_error != 0) return pending::fail<int64_t>(r.dos_error, -1);
  return r.value;
}

bool lock_file(int16_t handle) {
  pending::clear();
  return done(host::files().lock(handle));
}

bool lock_file_shared(int16_t handle, int32_t milliseconds) {
  pending::clear();
  return done(host::files().lock_shared(handle, milliseconds));
}

uint16_t read_bytes(int16_t handle, int64_t count, Text& out) {
  // The read overwrites out's old bytes and the result is cut to what it
  // delivered, so a buffer used again is not cleared first (no zero fill).
  int64_t piece = count < kReadPiece ? count : kReadPiece;
  out.resize(static_cast<size_t>(piece));
  host::Io r = host::files().read(handle, reinterpret_cast<uint8_t*>(&out[0]),
                                  static_cast<size_t>(piece));
  if (r.dos_error != 0) {
    out.clear();
    return r.dos_error;
  }
  size_t got = static_cast<size_t>(r.value);
  while (r.value == piece && static_cast<int64_t>(got) < count) {
    piece = count - static_cast<int64_t>(got);
    if (piece > kReadPiece) piece = kReadPiece;
    out.resize(got + static_cast<size_t>(piece));
    r = host::files().read(handle, reinterpret_cast<uint8_t*>(&out[got]),
                           static_cast<size_t>(piece));
    if (r.dos_error != 0) {
      // One read as the caller asked for it: a failure in any piece fails
      // all of it, so a long text is never taken as whole when it is not.
      out.clear();
      return r.dos_error;
    }
    got += static_cast<size_t>(r.value);
  }
  out.resize(got);
  return 0;
}

uint16_t read_expected(int16_t handle, size_t expected, Text& buf, size_t& got) {
  got = 0;
  size_t want = expected + 1;
  for (;;) {
    if (buf.size() < got + want) buf.resize(got + want);
    host::Io r = host::files().read(handle, reinterpret_cast<uint8_t*>(&buf[got]), want);
    if (r.dos_error != 0) {
      got = 0;
      return r.dos_error;
    }
    got += static_cast<size_t>(r.value);
    if (static_cast<size_t>(r.value) < want) return 0;
    want = std::min(std::max(want, size_t{1} << 16) * 2, static_cast<size_t>(kReadPiece));
  }
}

void cut_at_nul(Text& text) {
  size_t nul = text.find('\0');
  if (nul != Text::npos) text.resize(nul);
}

}  // namespace vostrel
