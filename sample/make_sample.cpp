// Writes the bundled sample board into a directory: a configuration with
// three areas, FidoNet area directories as a Linux tosser leaves them, and
// PCBoard message bases with stored messages, some flagged for export.
//
//   make_sample DIR
//
// DIR is created. An existing DIR is replaced only when it holds the
// ".vostrel-sample" marker that this program writes; otherwise it must be
// empty, so the generator never deletes anything it did not write.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>

#include "sample/sample_formats.h"
#include "sample/sample_text.h"

namespace fs = std::filesystem;
using sample::Bytes;

namespace {

constexpr const char* kMarker = ".vostrel-sample";

bool write(const fs::path& path, const Bytes& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) std::fprintf(stderr, "make_sample: cannot write %s\n", path.c_str());
  return static_cast<bool>(out);
}

// Clears a directory left by an earlier run; false when it holds files of
// someone else.
bool prepare(const fs::path& dir) {
  std::error_code ec;
  if (!fs::exists(dir, ec)) return fs::create_directories(dir, ec);
  if (fs::exists(dir / kMarker, ec)) {
    for (const auto& entry : fs::directory_iterator(dir)) fs::remove_all(entry.path(), ec);
    return !ec;
  }
  if (fs::is_directory(dir, ec) && fs::is_empty(dir, ec)) return true;
  std::fprintf(stderr, "make_sample: %s is not empty and holds no %s; not touching it\n",
               dir.c_str(), kMarker);
  return false;
}

// The configuration: CR LF line ends, paths relative to the sample
// directory, a comment after every value.
Bytes configuration() {
  const char* lines[] = {
      "2:250/300          ; FidoNet address of this board (origin lines)",
      "vostrel.log        ; log: the export writes the last area's title",
      "General chat       ; area 1: title",
      "fido/general/      ; area 1: FidoNet *.MSG directory, ends with /",
      "pcb/general        ; area 1: PCBoard message base, index + .NDX",
      "Sysop corner       ; area 2",
      "fido/sysop/",
      "pcb/sysop",
      "Programming        ; area 3",
      "fido/prog/",
      "pcb/prog",
  };
  Bytes out;
  for (const char* line : lines) out += Bytes(line) + "\r\n";
  return out;
}

// Writes a base and its index; the index has room for 1024 entries, as a
// packed board keeps it.
bool write_base(const fs::path& dir, const std::string& name, const sample::PcbBase& base) {
  return write(dir / "pcb" / name, sample::pcb_base_bytes(base)) &&
         write(dir / "pcb" / (name + ".ndx"), sample::pcb_index_bytes(base, 1024));
}

bool write_messages(const fs::path& area, int first,
                    std::initializer_list<sample::FidoMsg> messages) {
  int number = first;
  for (const sample::FidoMsg& m : messages) {
    if (!write(area / (std::to_string(number++) + ".msg"), sample::fido_msg_bytes(m))) {
      return false;
    }
  }
  return true;
}

bool write_sample(const fs::path& dir) {
  using namespace sample_text;
  const fs::path general = dir / "fido" / "general";
  const fs::path prog = dir / "fido" / "prog";
  fs::create_directories(dir / "fido" / "sysop");
  return write(dir / kMarker, "Written by make_sample; the build replaces this tree.\n") &&
         write(dir / "vostrel.cfg", configuration()) &&
         write_messages(general, 2, {spring_meeting(), spring_reply(), spring_answer(),
                                     region_news()}) &&
         write(general / "LASTMSG.PCB", sample::le16(1)) &&
         write(general / "ORIGIN", "  Vostrel Sample Board, Lodz  \r\n") &&
         write_messages(prog, 2, {sorting_question(), sorting_answer()}) &&
         write(prog / "LASTMSG.PCB", sample::le16(0)) &&
         write_base(dir, "general", general_base()) && write_base(dir, "sysop", sysop_base()) &&
         write_base(dir, "prog", prog_base());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_sample DIR\n");
    return 2;
  }
  const fs::path dir = argv[1];
  try {
    if (!prepare(dir) || !write_sample(dir)) return 1;
  } catch (const fs::filesystem_error& e) {
    std::fprintf(stderr, "make_sample: %s\n", e.what());
    return 1;
  }
  return 0;
}
