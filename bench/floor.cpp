// The I/O floor: the same import or export job as vostrel's, done with the
// least file work the job needs, as the yardstick the benchmark measures
// vostrel against. It reads the same configuration and workload.
//
//   floor /I CFG    import: per area one pass over the directory (its stat of
//                   each file gives the size), the marker; per new message
//                   open, one read sized from the listing, close, and one
//                   write of its header and body blocks at the end of the
//                   base; then the base header once, the walk over the block
//                   counts of the messages stored before the run (those
//                   appended are known), the index in one write, the marker;
//                   with vostrel's syncs (the base, LASTMSG.PCB's record
//                   before the first message and after the area, the
//                   indexes). --marker changes nothing in the import.
//   floor /E CFG    export: the index in one read; the flag of every message
//                   through a 64 KiB window over the base; per flagged message
//                   one new file written in one call; the directory counted
//                   once; committed in batches of up to 64 new files as a run
//                   must for a power cut: LASTMSG.PCB's 32 bytes written and
//                   synced before the first file; per batch one syncfs, the
//                   directory synced, the flags cleared, the base synced, the
//                   marker's 32 bytes written and synced; the log.
//   floor /E CFG --marker  the same, each new file made without a name in
//                   the directory and linked under its number (from its
//                   handle) after the batch's syncfs.
//
// The text conversion is one linear pass (line ends, LF and soft CR) into a
// buffer kept across messages, so the floor is the file work plus the least
// CPU any conversion costs.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "common.h"

namespace {

using bench::die;

constexpr size_t kBlock = 128;
constexpr size_t kMaxText = 254 * kBlock;
constexpr size_t kWindow = 64 * 1024;

struct Area {
  std::string title, msg_dir, base;
};

std::string value_of(std::string line) {
  line = line.substr(0, line.find(';'));
  size_t a = line.find_first_not_of(' ');
  if (a == std::string::npos) return "";
  size_t b = line.find_last_not_of(' ');
  std::string v = line.substr(a, b - a + 1);
  std::replace(v.begin(), v.end(), '\\', '/');
  return v;
}

std::vector<Area> read_config(const std::string& path, std::string& address, std::string& log) {
  std::string bytes = bench::read_file(path);
  std::vector<std::string> lines;
  std::string cur;
  for (char c : bytes) {
    if (c == '\r') {
      lines.push_back(cur);
      cur.clear();
    } else if (c != '\n') {
      cur += c;
    }
  }
  std::vector<Area> areas;
  if (lines.size() < 2) return areas;
  address = value_of(lines[0]);
  log = value_of(lines[1]);
  for (size_t i = 2; i + 2 < lines.size(); i += 3) {
    areas.push_back({value_of(lines[i]), value_of(lines[i + 1]), value_of(lines[i + 2])});
  }
  return areas;
}

bool msg_name(const std::string& n) {
  if (n.size() < 5) return false;
  std::string ext = n.substr(n.size() - 4);
  for (char& c : ext) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return ext == ".MSG";
}

// The import's listing, kept compactly: every name in one buffer (each
// followed by a NUL), and per file where its name starts, its size as the
// pass saw it and the number of its stem.
struct Listing {
  std::string names;
  struct File {
    uint32_t at;
    uint32_t size;
    uint32_t number;
  };
  std::vector<File> files;
  const char* name(const File& f) const { return names.data() + f.at; }
};

uint32_t stem_number(const char* n) { return static_cast<uint32_t>(std::strtoul(n, nullptr, 10)); }

// One pass over the directory: the message files that a count takes (plain,
// writable files), the import's listing and the export's numbering; the stat
// that tells them also gives the size the import's one read is made for.
Listing list_messages(const std::string& dir) {
  Listing l;
  DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
  if (d == nullptr) die("opendir " + dir);
  int dfd = ::dirfd(d);
  while (const dirent* e = ::readdir(d)) {
    if (!msg_name(e->d_name)) continue;
    struct stat st {};
    if (::fstatat(dfd, e->d_name, &st, 0) != 0) continue;
    if (!S_ISREG(st.st_mode) || (st.st_mode & S_IWUSR) == 0) continue;
    const auto at = static_cast<uint32_t>(l.names.size());
    l.names.append(e->d_name);
    l.names.push_back('\0');
    const auto size = static_cast<uint32_t>(std::min<off_t>(st.st_size, UINT32_MAX - 1));
    l.files.push_back({at, size, stem_number(e->d_name)});
  }
  ::closedir(d);
  return l;
}

int marker_value(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  uint8_t b[2] = {0, 0};
  ssize_t n = ::read(fd, b, 2);
  ::close(fd);
  return n <= 0 ? 0 : b[0] + 256 * b[1];
}

// LASTMSG.PCB as vostrel commits it: the count and 30 bytes of its own
// record (their content does not change the cost), one write, one sync.
void commit_record(const std::string& dir, size_t count) {
  const std::string path = dir + "LASTMSG.PCB";
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) die("open " + path);
  char record[32] = {static_cast<char>(count & 0xFF), static_cast<char>((count >> 8) & 0xFF)};
  if (::pwrite(fd, record, sizeof record, 0) != static_cast<ssize_t>(sizeof record) ||
      ::fdatasync(fd) != 0) {
    die("write " + path);
  }
  ::close(fd);
}

std::string upper_trim(const char* p, size_t width) {
  std::string s(p, strnlen(p, width));
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  size_t a = s.find_first_not_of(' ');
  if (a == std::string::npos) return "";
  return s.substr(a, s.find_last_not_of(' ') - a + 1);
}

void put_text(std::string& h, size_t at, size_t width, const std::string& v) {
  std::memcpy(&h[at], v.data(), std::min(width, v.size()));
}

// What each body byte becomes: itself without bit 7, line ends turned into
// the PCBoard line end, LF and soft CR dropped, the text ending at a NUL.
struct Bytes {
  static constexpr int16_t kDrop = -1, kEnd = -2;
  int16_t to[256];
  Bytes() {
    for (int b = 0; b < 256; ++b) to[b] = static_cast<int16_t>(b & 0x7F);
    to[0] = kEnd;
    to[10] = to[141] = kDrop;
    to[13] = 0xE3;
  }
};

// The text of a message file: one pass over its body into text.
void body_text(const char* p, size_t n, std::string& text) {
  static const Bytes bytes;
  text.resize(n);
  char* w = &text[0];
  for (size_t i = 0; i < n; ++i) {
    const int16_t v = bytes.to[static_cast<uint8_t>(p[i])];
    if (v >= 0) {
      *w++ = static_cast<char>(v);
    } else if (v == Bytes::kEnd) {
      break;
    }
  }
  text.resize(static_cast<size_t>(w - text.data()));
}

// A version 15 extended header record: FF 40, the function, ":", the text
// blank-filled to 60, "N" and the line end.
std::string ext_record(const char* function, const std::string& text) {
  std::string r = "\xFF\x40";
  r += function;
  r.resize(9, ' ');
  r += ':';
  r += text.substr(0, 60);
  r.resize(70, ' ');
  return r + "N\xE3";
}

// With a .IDX beside the base (a board of version 15): names and subjects
// longer than the header's fields go into extended header records too, and
// each part's .IDX record (offset, number, names, status, the julian day of
// 01-05-91) into g_records, its header at byte g_at + its place in out.
bool g_v15 = false;
std::string g_records;
off_t g_at = 0;

void add_record(const uint8_t* head, off_t offset, uint32_t number) {
  char r[64] = {};
  for (int k = 0; k < 4; ++k) {
    r[k] = static_cast<char>(static_cast<uint32_t>(offset) >> (8 * k));
    r[4 + k] = static_cast<char>(number >> (8 * k));
  }
  std::memcpy(r + 8, head + 23, 25);
  std::memcpy(r + 33, head + 58, 25);
  r[58] = static_cast<char>(head[0]);
  r[59] = static_cast<char>(33242 & 0xFF);
  r[60] = static_cast<char>(33242 >> 8);
  g_records.append(r, sizeof r);
}

// The PCBoard parts of one message file appended to out: header block and
// body blocks per part of at most 254 blocks.
// The block count of each part goes to counts.
size_t convert(const char* f, size_t size, uint32_t number, std::string& text, std::string& out,
               std::vector<uint8_t>& counts) {
  if (size < 190) return 0;
  std::string from = upper_trim(f, 36), to = upper_trim(f + 36, 36);
  std::string subject = upper_trim(f + 72, 72);
  if (to.empty()) to = "ALL";
  if (subject.empty()) subject = "???";
  std::string ext;
  uint8_t ext_bits = 0;
  if (g_v15) {
    if (to.size() > 25) ext += ext_record("TO", to), ext_bits |= 1;
    if (from.size() > 25) ext += ext_record("FROM", from), ext_bits |= 2;
    if (subject.size() > 24) ext += ext_record("SUBJECT", subject), ext_bits |= 4;
  }
  body_text(f + 190, size - 190, text);
  const size_t room = kMaxText - ext.size();
  size_t parts = 0, pos = 0;
  do {
    size_t n = std::min(text.size() - pos, room);
    if (text.size() - pos > room) {
      size_t cut = text.rfind('\xE3', pos + room - 1);
      if (cut != std::string::npos && cut >= pos) n = cut + 1 - pos;
    }
    size_t blocks = (ext.size() + n + kBlock - 1) / kBlock;
    const size_t h = out.size();
    out.append(kBlock, ' ');
    auto* b = reinterpret_cast<uint8_t*>(&out[h]);
    bench::put_mbf(b + 1, number + static_cast<uint32_t>(parts));
    bench::put_mbf(b + 5, 0);
    b[9] = static_cast<uint8_t>(1 + blocks);
    counts.push_back(b[9]);
    put_text(out, h + 10, 8, "01-05-91");
    put_text(out, h + 18, 5, "12:34");
    put_text(out, h + 23, 25, to);
    bench::put_mbf(b + 48, 0);
    put_text(out, h + 58, 25, from);
    put_text(out, h + 83, 25, subject.substr(0, 24));
    b[120] = 225;
    if (ext_bits != 0) b[126] = ext_bits;
    if (g_v15) add_record(b, g_at + static_cast<off_t>(h), number + static_cast<uint32_t>(parts));
    out += ext;
    out.append(text, pos, n);
    out.append(blocks * kBlock - ext.size() - n, ' ');
    pos += n;
    ++parts;
  } while (pos < text.size());
  return parts;
}

// The block counts of a base read through a window: what the index rebuild
// must look at, one byte per message.
class Window {
 public:
  explicit Window(int fd) : fd_(fd), buf_(kWindow, '\0') {}
  // n bytes at pos, or nullptr past the end of the file.
  const uint8_t* at(off_t pos, size_t n) {
    if (n > kWindow) return nullptr;
    if (pos < start_ || pos + static_cast<off_t>(n) > start_ + static_cast<off_t>(len_)) {
      ssize_t got = ::pread(fd_, &buf_[0], kWindow, pos);
      start_ = pos;
      len_ = got < 0 ? 0 : static_cast<size_t>(got);
      if (len_ < n) return nullptr;
    }
    return reinterpret_cast<const uint8_t*>(buf_.data()) + (pos - start_);
  }
  void poke(off_t pos, char c) {
    if (pos >= start_ && pos < start_ + static_cast<off_t>(len_)) buf_[static_cast<size_t>(pos - start_)] = c;
  }

 private:
  int fd_;
  std::string buf_;
  off_t start_ = 0;
  size_t len_ = 0;
};

// The index from the block counts: those of the messages the base held
// before the run read through the window (with their active flags), those
// of the messages appended in this run (blocks, in order) taken as they were
// written.
void rebuild_index(int base, uint32_t old_high, const std::vector<uint8_t>& blocks,
                   const std::string& ndx) {
  const uint32_t high = old_high + static_cast<uint32_t>(blocks.size());
  std::string entries(size_t{high} * 4, '\0');
  Window w(base);
  uint32_t numblox = 1;
  for (uint32_t x = 0; x < high; ++x) {
    bench::put_mbf(reinterpret_cast<uint8_t*>(&entries[size_t{x} * 4]), numblox + 1);
    if (x >= old_high) {
      numblox += blocks[x - old_high];
      continue;
    }
    // The block count, and the active flag: a killed message's entry is
    // the negative of its block.
    const uint8_t* b = w.at(static_cast<off_t>(numblox) * 128 + 9, 112);
    if (b != nullptr && b[111] == 226) entries[size_t{x} * 4 + 2] |= '\x80';
    numblox += b == nullptr ? 0 : *b;
  }
  int fd = ::open(ndx.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) die("open " + ndx);
  struct stat st {};
  ::fstat(fd, &st);
  if (static_cast<size_t>(st.st_size) < entries.size()) entries.resize(entries.size() + 4096, '\0');
  if (::pwrite(fd, entries.data(), entries.size(), 0) != static_cast<ssize_t>(entries.size()))
    die("write " + ndx);
  if (::fdatasync(fd) != 0) die("sync index");
  ::close(fd);
}

// The .IDX records of the messages appended, written in one call after the
// records of the numbers from low to old_high.
void append_idx(uint32_t old_high, uint32_t low, const std::string& records, const std::string& idx) {
  int fd = ::open(idx.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) die("open " + idx);
  const off_t where = static_cast<off_t>(old_high - low + 1) * 64;
  if (::pwrite(fd, records.data(), records.size(), where) != static_cast<ssize_t>(records.size()))
    die("write " + idx);
  if (::fdatasync(fd) != 0) die("sync index");
  ::close(fd);
}

// Opens a message file for reading without touching its access time where
// the kernel allows it (the owner's files only).
int open_message(const char* path) {
  static int noatime = O_NOATIME;
  int fd = ::open(path, O_RDONLY | O_CLOEXEC | noatime);
  if (fd < 0 && errno == EPERM && noatime != 0) {
    noatime = 0;
    fd = ::open(path, O_RDONLY | O_CLOEXEC);
  }
  return fd;
}

// The whole file in one read sized from the listing: one byte more than
// the listed size, so that a file that grew since shows it and is read on.
size_t read_listed(int fd, uint32_t size, std::string& buf) {
  size_t want = size_t{size} + 1;
  if (buf.size() < want) buf.resize(want);
  size_t done = 0;
  for (;;) {
    ssize_t got = ::read(fd, &buf[done], buf.size() - done);
    if (got < 0) return SIZE_MAX;
    done += static_cast<size_t>(got);
    if (got == 0 || done < buf.size()) return done;
    buf.resize(buf.size() * 2);
  }
}

// With --marker the export makes each new file without a name and links it
// under its number once it is durable, so that no existing file is replaced
// and no run leaves a half-written one, as vostrel does.
bool g_marker_each = false;

size_t import_area(const Area& a) {
  const std::string dir = a.msg_dir;
  Listing l = list_messages(dir);
  int stored = marker_value(dir + "LASTMSG.PCB");
  size_t first = stored < 0 ? 0 : static_cast<size_t>(stored);
  if (l.files.size() <= first || l.files.size() < 2) return 0;
  std::stable_sort(l.files.begin(), l.files.end(),
                   [](const Listing::File& x, const Listing::File& y) { return x.number < y.number; });
  int base = ::open(a.base.c_str(), O_RDWR | O_CLOEXEC);
  if (base < 0) die("open " + a.base);
  g_v15 = ::access((a.base + ".IDX").c_str(), F_OK) == 0;
  g_records.clear();
  uint8_t head[12];
  if (::pread(base, head, 12, 0) != 12) die("read " + a.base);
  const uint32_t old_high = bench::get_mbf(head);
  uint32_t high = old_high, active = bench::get_mbf(head + 8);
  struct stat st {};
  ::fstat(base, &st);
  off_t end = st.st_size;
  std::string file, text, out, path = dir;
  std::vector<uint8_t> blocks;
  // The syncs vostrel makes for an area: the base, then the marker's
  // record naming the committed point before the first message, and after
  // the area the base, the header and indexes, the base again and the
  // marker's record.
  if (::fdatasync(base) != 0) die("sync " + a.base);
  commit_record(dir, first);
  for (size_t i = first; i < l.files.size(); ++i) {
    path.resize(dir.size());
    path += l.name(l.files[i]);
    int fd = open_message(path.c_str());
    if (fd < 0) die("open " + path);
    const size_t size = read_listed(fd, l.files[i].size, file);
    if (size == SIZE_MAX) die("read " + path);
    ::close(fd);
    out.clear();
    g_at = end;
    size_t parts = convert(file.data(), size, high + 1, text, out, blocks);
    if (::pwrite(base, out.data(), out.size(), end) != static_cast<ssize_t>(out.size()))
      die("write " + a.base);
    end += static_cast<off_t>(out.size());
    high += static_cast<uint32_t>(parts);
    active += static_cast<uint32_t>(parts);
  }
  if (::fdatasync(base) != 0) die("sync " + a.base);
  bench::put_mbf(head, high);
  bench::put_mbf(head + 8, active);
  if (::pwrite(base, head, 12, 0) != 12) die("write " + a.base);
  rebuild_index(base, old_high, blocks, a.base + ".NDX");
  if (g_v15) append_idx(old_high, bench::get_mbf(head + 4), g_records, a.base + ".IDX");
  if (::fdatasync(base) != 0) die("sync " + a.base);
  ::close(base);
  commit_record(dir, l.files.size());
  return l.files.size() - first;
}

std::string capitalised(const char* p, size_t width) {
  std::string s(p, strnlen(p, width));
  size_t a = s.find_first_not_of(' ');
  s = a == std::string::npos ? "" : s.substr(a, s.find_last_not_of(' ') - a + 1);
  bool start = true;
  for (char& c : s) {
    c = static_cast<char>(start ? std::toupper(static_cast<unsigned char>(c))
                                : std::tolower(static_cast<unsigned char>(c)));
    start = c == ' ';
  }
  return s;
}

void fido_field(std::string& out, const std::string& v, size_t width) {
  std::string f = v.substr(0, width);
  f.resize(width, '\0');
  out += f;
}

// A new message file under the first free number from n on: created
// exclusively and written in one call.
void write_new(const std::string& dir, long n, const std::string& out) {
  for (;; ++n) {
    const std::string name = dir + std::to_string(n) + ".msg";
    int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) die("create " + name);
    if (::write(fd, out.data(), out.size()) != static_cast<ssize_t>(out.size())) die("write " + name);
    ::close(fd);
    return;
  }
}

// The export's commits: the new files of a batch (held open without names
// with --marker), the flags to clear, and LASTMSG.PCB written whole (32
// bytes) and synced at each commit.
constexpr size_t kBatchFiles = 64;

struct Batch {
  std::string dir;
  int base = -1;
  int marker = -1;
  long next = 0;     // the number of the batch's next file
  size_t made = 0;   // files of the batch
  std::vector<int> files;  // with --marker: the files without names
  std::vector<off_t> flags;
};

void put_record(Batch& b, size_t count) {
  uint8_t record[32] = {static_cast<uint8_t>(count & 0xFF), static_cast<uint8_t>((count >> 8) & 0xFF)};
  if (::pwrite(b.marker, record, sizeof record, 0) != static_cast<ssize_t>(sizeof record)) die("write marker");
  if (::fdatasync(b.marker) != 0) die("sync marker");
}

void start_batches(Batch& b, size_t count) {
  b.marker = ::open((b.dir + "LASTMSG.PCB").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (b.marker < 0) die("open marker");
  put_record(b, count);
}

void link_file(const std::string& dir, int fd, long& n) {
  static bool from_handle = true;
  for (;; ++n) {
    const std::string name = dir + std::to_string(n) + ".msg";
    if (from_handle && ::linkat(fd, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0) break;
    if (from_handle && errno == ENOENT) from_handle = false;
    if (!from_handle) {
      const std::string self = "/proc/self/fd/" + std::to_string(fd);
      if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) break;
    }
    if (errno != EEXIST) die("link " + name);
  }
  ++n;
}

// A new file of the batch, written in one call: under its number, or with
// --marker without a name.
void add_file(Batch& b, const std::string& out) {
  ++b.made;
  if (!g_marker_each) {
    write_new(b.dir, b.next++, out);
    return;
  }
  int fd = ::open(b.dir.empty() ? "." : b.dir.c_str(), O_WRONLY | O_TMPFILE | O_CLOEXEC, 0644);
  if (fd < 0) die("create in " + b.dir);
  if (::write(fd, out.data(), out.size()) != static_cast<ssize_t>(out.size())) die("write in " + b.dir);
  b.files.push_back(fd);
}

// The batch made durable (and named), its flags cleared, and counted.
void commit_batch(Batch& b, size_t count) {
  if (b.made > 0) {
    if (::syncfs(b.files.empty() ? b.base : b.files.front()) != 0) die("syncfs");
    for (int fd : b.files) {
      link_file(b.dir, fd, b.next);
      ::close(fd);
    }
    int d = ::open(b.dir.empty() ? "." : b.dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (d < 0 || ::fsync(d) != 0) die("sync " + b.dir);
    ::close(d);
  }
  for (off_t at : b.flags) {
    if (::pwrite(b.base, " ", 1, at) != 1) die("write flag");
  }
  if (!b.flags.empty() && ::fdatasync(b.base) != 0) die("sync base");
  if (b.marker >= 0) put_record(b, count);
  b.made = 0;
  b.files.clear();
  b.flags.clear();
}

size_t export_area(const Area& a, const std::string& address, const std::string& log) {
  const std::string dir = a.msg_dir;
  int ndx = ::open((a.base + ".NDX").c_str(), O_RDONLY | O_CLOEXEC);
  if (ndx < 0) die("open " + a.base + ".NDX");
  std::string index;
  if (!bench::read_fd(ndx, index)) die("read index");
  ::close(ndx);
  int base = ::open(a.base.c_str(), O_RDWR | O_CLOEXEC);
  if (base < 0) die("open " + a.base);
  g_v15 = ::access((a.base + ".IDX").c_str(), F_OK) == 0;
  g_records.clear();
  uint8_t head[12];
  if (::pread(base, head, 12, 0) != 12) die("read " + a.base);
  uint32_t high = bench::get_mbf(head), low = bench::get_mbf(head + 4);
  std::string origin = "This Space Reserved For Origin Line";
  int ofd = ::open((dir + "ORIGIN").c_str(), O_RDONLY | O_CLOEXEC);
  if (ofd >= 0) {
    std::string o;
    bench::read_fd(ofd, o);
    ::close(ofd);
    origin = o.substr(0, std::min(o.find('\r'), size_t{80}));
  }
  const std::string tail = "\r \r \r--- Vostrel 1.03\r * Origin: " + origin + " (" + address + ")\r";
  Window w(base);
  long count = -1;
  size_t made = 0;
  Batch batch;
  batch.dir = dir;
  batch.base = base;
  std::string body, out;
  for (uint32_t x = low; x <= high && high > 0; ++x) {
    size_t k = size_t{x - low} * 4;
    if (k + 4 > index.size()) break;
    uint32_t e = bench::get_mbf(reinterpret_cast<const uint8_t*>(index.data()) + k);
    if (e == 0) continue;
    off_t pos = static_cast<off_t>(e - 1) * 128;
    const uint8_t* h = w.at(pos, kBlock);
    if (h == nullptr || h[121] != 'E') continue;
    batch.flags.push_back(pos + 121);
    w.poke(pos + 121, ' ');
    if (h[0] == '`' || h[0] == '~' || h[120] == 226) continue;
    std::string header(reinterpret_cast<const char*>(h), kBlock);
    size_t blocks = h[9] > 0 ? h[9] - 1u : 0;
    const uint8_t* b = w.at(pos + 128, blocks * kBlock);
    if (b != nullptr) {
      body.assign(reinterpret_cast<const char*>(b), blocks * kBlock);
    } else {
      body.resize(blocks * kBlock);
      ssize_t got = ::pread(base, &body[0], body.size(), pos + 128);
      body.resize(got < 0 ? 0 : static_cast<size_t>(got));
    }
    out.clear();
    fido_field(out, capitalised(header.data() + 58, 25), 36);
    fido_field(out, capitalised(header.data() + 23, 25), 36);
    fido_field(out, upper_trim(header.data() + 83, 25), 72);
    out += "05 Jan 91  12:34:00";
    out += '\0';
    out.append(12, '\0');
    out.append(8, ' ');
    out += '\0';
    out += '\0';
    out += '\0';
    out += '\x01';
    out += '\0';
    out += '\0';
    for (char c : body) {
      if (c == '\0') break;
      out += c == '\xE3' ? '\r' : c;
    }
    out += tail;
    out += '\0';
    if (count < 0) {
      count = static_cast<long>(list_messages(dir).files.size());
      batch.next = count + 1;
      start_batches(batch, static_cast<size_t>(count));
    }
    add_file(batch, out);
    ++made;
    if (batch.made == kBatchFiles) commit_batch(batch, static_cast<size_t>(count) + made);
  }
  commit_batch(batch, static_cast<size_t>(count) + made);
  ::close(base);
  if (batch.marker >= 0) ::close(batch.marker);
  if (made > 0) bench::write_file(log, a.title + "\r\n");
  return made;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[3]) == "--marker") {
    g_marker_each = true;
    --argc;
  }
  if (argc != 3 || (std::string(argv[1]) != "/I" && std::string(argv[1]) != "/E")) {
    std::fprintf(stderr, "usage: floor /I|/E CONFIG [--marker]\n");
    return 2;
  }
  std::string address, log;
  std::vector<Area> areas = read_config(argv[2], address, log);
  size_t moved = 0;
  for (const Area& a : areas) moved += argv[1][1] == 'I' ? import_area(a) : export_area(a, address, log);
  std::printf("%zu messages\n", moved);
  return moved > 0 ? 1 : 0;
}
