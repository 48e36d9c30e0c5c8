/*
 * Gives fuzz targets a per-process scratch directory with file helpers, a trap for broken
 * properties, a handle-leak check and an independent reading of a message base.
 * fresh_process_state must run before an input's work, since it records the handle that
 * check_no_open_handles later compares with. reference_walk steps through an in-memory file image,
 * asking reference_message_at at each block, so its verdict can be held against what the program
 * did to the same bytes.
 */
#include "fuzz/fuzz_support.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "host/screen.h"
#include "run/run_state.h"
#include "util/binary_records.h"
#include "util/file_access.h"
#include "util/pending.h"

namespace vostrel::fuzz {

namespace fs = std::filesystem;

void violated(const char* property, const char* file, int line) {
  std::fprintf(stderr, "\nproperty violated: %s (%s:%d)\n", property, file, line);
  std::fflush(stderr);
  __builtin_trap();
}

const std::string& scratch() {
  static const std::string dir = [] {
    std::error_code ec;
    fs::path base = fs::is_directory("/dev/shm", ec) ? fs::path("/dev/shm")
                                                     : fs::temp_directory_path();
    std::string pattern = (base / "vostrel-fuzz-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
      std::perror("mkdtemp");
      std::abort();
    }
    // Removed at exit; a crash leaves it behind in /dev/shm or the temp dir.
    static std::string remove_me = pattern;
    // The handler captures nothing, as atexit takes a plain function pointer, so it reaches the
    // path through a static. That string is constructed before the handler is registered and is
    // therefore destroyed only after it has run.
    std::atexit([] {
      std::error_code ignored;
      fs::remove_all(remove_me, ignored);
    });
    return pattern;
  }();
  return dir;
}

std::string scratch_path(const std::string& name) { return scratch() + "/" + name; }

void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // A failed open also leaves the stream in a failed state, so this test catches it too.
  if (!out) {
    std::fprintf(stderr, "cannot write %s\n", path.c_str());
    std::abort();
  }
}

bool read_file(const std::string& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

bool file_there(const std::string& path) {
  std::error_code ec;
  return fs::exists(path, ec);
}

void remove_all(const std::string& path) {
  std::error_code ec;
  fs::remove_all(path, ec);
}

void make_dir(const std::string& path) {
  std::error_code ec;
  fs::create_directories(path, ec);
}

std::vector<std::string> dir_names(const std::string& path) {
  std::vector<std::string> names;
  std::error_code ec;
  // A directory that cannot be opened yields the end iterator, hence an empty list.
  for (const auto& e : fs::directory_iterator(path, ec)) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

namespace {

// The handle an open gets now: the lowest one free.
int16_t next_handle() {
  static const std::string probe = [] {
    std::string p = scratch_path("handle-probe");
    write_file(p, "");
    return p;
  }();
  int16_t h = FOPEN(probe, 0);
  FUZZ_CHECK(h >= 0);
  FCLOSE(h);
  return h;
}

// Stays -1 until fresh_process_state runs; next_handle never returns a negative value, so a leak
// check before that would trap.
int16_t handle_at_start = -1;

}  // namespace

void fresh_process_state() {
  host::screen() = host::Screen();
  reset_run_state();
  pending::clear();
  // Taken after the resets, so the baseline reflects the handles as they leave them.
  handle_at_start = next_handle();
}

bool reference_message_at(const std::string& file, size_t block, double previous) {
  const size_t at = (block - 1) * 128;
  // Must come before the header is read: it rules out block 0, whose offset wraps around, and a
  // header that runs past the end.
  if (block < 2 || at + 128 > file.size()) return false;
  const auto* h = reinterpret_cast<const uint8_t*>(file.data() + at);
  const double number = basic_single_value(h + 1);
  const bool whole = number >= 0 && number <= 16777216 && number == std::floor(number);
  // The block count includes the header: a count of 3 at block 2 starts at byte 128 and needs a
  // file of at least 512 bytes.
  return h[9] != 0 && whole && number >= previous && at + size_t{h[9]} * 128 <= file.size();
}

ReferenceWalk reference_walk(const std::string& file) {
  ReferenceWalk w;
  // Below every valid number, so the first message may be numbered 0.
  double previous = -1;
  size_t block = 2;
  for (;;) {
    w.end_block = block;
    const size_t at = (block - 1) * 128;
    if (at >= file.size()) return w;
    if (reference_message_at(file, block, previous)) {
      const auto* h = reinterpret_cast<const uint8_t*>(file.data() + at);
      previous = basic_single_value(h + 1);
      w.messages.push_back({block, previous, h[120] == 226});
      block += h[9];
      continue;
    }
    // Not a message: cut off by the end of the file (its header or its
    // blocks), or none at all.
    bool cut_off = at + 128 > file.size();
    if (!cut_off) {
      const auto* h = reinterpret_cast<const uint8_t*>(file.data() + at);
      const double number = basic_single_value(h + 1);
      // These are reference_message_at's tests without the length one, so a header passing them
      // here failed only because its blocks run past the end.
      cut_off = h[9] != 0 && number >= 0 && number >= previous && number <= 16777216 &&
                number == std::floor(number);
    }
    w.end = ReferenceWalk::End::kDamaged;
    if (!cut_off) return w;
    // The scan compares with the last whole message's number, not the cut-off one's. In a
    // 1000-byte file, a count of 9 at block 4 (byte 384) would need 1536 bytes; blocks 5 to 8 are
    // then tried, and one valid message among them makes the base damaged instead of torn.
    for (size_t b = block + 1; (b - 1) * 128 < file.size(); ++b) {
      if (reference_message_at(file, b, previous)) return w;
    }
    w.end = ReferenceWalk::End::kTorn;
    return w;
  }
}

// Compared within one input: between inputs libFuzzer itself may keep new
// descriptors open (the symbolizer's pipes).
void check_no_open_handles() { FUZZ_CHECK(next_handle() == handle_at_start); }

}  // namespace vostrel::fuzz
