// Shared by the fuzz targets: a scratch directory for the files a target
// hands to the program, whole-file helpers, and the property check.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vostrel::fuzz {

// A property that does not hold: the message goes to standard error and the
// process traps, so libFuzzer records the input as a crash.
[[noreturn]] void violated(const char* property, const char* file, int line);

#define FUZZ_CHECK(...)                                                             \
  do {                                                                              \
    if (!(__VA_ARGS__)) ::vostrel::fuzz::violated(#__VA_ARGS__, __FILE__, __LINE__); \
  } while (0)

// The process's scratch directory (made once, in /dev/shm when there is one),
// without a trailing slash.
const std::string& scratch();
// scratch() + "/" + name
std::string scratch_path(const std::string& name);

void write_file(const std::string& path, const std::string& bytes);
// The whole file; false when it cannot be read (it does not exist).
bool read_file(const std::string& path, std::string& out);
bool file_there(const std::string& path);
// Removes path and everything under it (nothing when it is not there).
void remove_all(const std::string& path);
void make_dir(const std::string& path);
// Names of the entries of a directory, sorted.
std::vector<std::string> dir_names(const std::string& path);

// Before each input: the screen blanked, the run state fresh, the handle the
// next open would get noted.
void fresh_process_state();

// At the end of an input: no file handle the program opened during it stays
// open (the next open gets the handle noted at the start).
void check_no_open_handles();

// A message base as its layout reads, walked from block 2 by the block
// counts: each message that lies whole in the file and whose number is a
// whole number from 0 to 16,777,216 not below the one before, in file order.
// The walk ends at the end of the file, at a message cut off by it (torn,
// when no such message starts in a later block), or at a header that is none
// (damaged: a block count of 0, a number out of order, or a cut-off message
// over a later one).
struct ReferenceMessage {
  size_t block = 0;  // counted from 1
  double number = 0;
  bool killed = false;
};
struct ReferenceWalk {
  enum class End { kEnd, kTorn, kDamaged };
  std::vector<ReferenceMessage> messages;
  End end = End::kEnd;
  size_t end_block = 0;  // where the walk ended
};
ReferenceWalk reference_walk(const std::string& file);
// Whether a message as reference_walk takes it starts at block, numbered
// previous or above.
bool reference_message_at(const std::string& file, size_t block, double previous);

}  // namespace vostrel::fuzz
