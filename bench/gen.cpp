// Benchmark workloads: a seeded generator of message areas, a mirror that
// makes a fresh copy of a workload with as little writing as possible, and a
// summary of a workload's bases and directories for comparing two runs.
//
//   gen make DIR [--areas A] [--new N] [--dirfiles D] [--existing E]
//                [--flagged F] [--body MIN-MAX] [--base-body MIN-MAX] [--seed S]
//                [--idx 1]     the bases also get a .IDX (boards of version 15)
//   gen sync FROM TO      TO becomes a byte-identical copy of FROM
//   gen summary DIR       one line per base and per message directory
//
// A workload holds vostrel.cfg (address, log, then three lines per area), per
// area a FidoNet directory Ann\ with D old message files 1.MSG .. D.MSG and N
// new ones after them, LASTMSG.PCB holding D, and a PCBoard base BASES\Ann of
// E messages (F of them flagged "E", spread at random) with an index large
// enough for the E + N messages after an import.
#include <dirent.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "common.h"

namespace {

using bench::die;

// Subjects and body lines are built from these words. The longest has 11 characters, which sets
// how far a text can overshoot: a subject that wants 50 can reach 49 + 1 + 11 = 61 before it is
// cut.
const char* const kWords[] = {
    "the", "message", "board", "echo", "mail", "node", "point", "modem", "sysop", "file",
    "area", "network", "hub", "system", "baud", "night", "batch", "packet", "tosser", "link",
    "nodelist", "zone", "region", "net", "crash", "hold", "route", "poll", "session", "caller",
    "door", "game", "upload", "download", "ratio", "conference", "reply", "quote", "thread", "and",
    "of", "to", "in", "is", "that", "it", "for", "was", "on", "are", "with", "as", "be", "this",
    "have", "from", "or", "one", "had", "by", "but", "not", "what", "all", "were", "when", "we",
    "there", "can", "an", "your", "which", "their", "said", "if", "do", "will", "each", "about",
    "how", "up", "out", "them", "then", "she", "many", "some", "so", "these", "would", "other",
    "into", "has", "more", "her", "two", "like", "him", "see", "time", "could", "no", "make",
    "than", "first", "been", "its", "who", "now", "people", "my", "made", "over", "did", "down",
    "only", "way", "find", "use", "may", "water", "long", "little", "very", "after", "words",
    "called", "just", "where", "most", "know", "get", "through", "back", "much", "before", "go",
    "good", "new", "write", "our", "used", "me", "man", "too", "any", "day", "same", "right",
    "look", "think", "also", "around", "another", "came", "come", "work", "three", "word", "must",
    "because", "does", "part", "even", "place", "well", "such", "here", "take", "why", "things",
    "help", "put", "years", "different", "away", "again", "off", "went", "old", "number", "great",
    "tell", "men", "say", "small", "every", "found", "still", "between", "name", "should", "home",
    "big", "give", "air", "line", "set", "own", "under", "read", "last", "never", "us", "left",
    "end", "along", "while", "might", "next", "sound", "below", "saw", "something", "thought",
    "both", "few", "those", "always", "looked", "show", "large", "often", "together", "asked",
    "house", "don't", "world", "going", "want", "school", "important", "until", "1200", "2400",
    "9600", "14.4k", "v.32bis", "FidoNet", "BinkleyTerm", "FrontDoor", "Squish", "nodediff"};
// With the last names below, the longest result is 5 + 1 + 10 = 16 characters, so a name fits both
// the 36-byte and the 25-byte header fields uncut.
const char* const kFirst[] = {"John", "Mary", "Peter", "Anna", "Karl", "Ivan", "Olga", "Tom",
                              "Jan", "Eva", "Paul", "Rita", "Mike", "Sven", "Lars", "Nina",
                              "Igor", "Petra", "Frank", "Julia", "Alex", "Maria", "Hans", "Lena"};
const char* const kLast[] = {"Smith", "Novak", "Berg", "McLeod", "Dvorak", "Ivanov", "Larsen",
                             "Meyer", "Kowalski", "Horvat", "Petrov", "Svoboda", "Fischer",
                             "McAllister", "Nilsson", "Weber", "Black", "Green", "Hoffmann"};
const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                               "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
// Takes the array by reference, so N comes from its type; a plain pointer does not compile here
// instead of giving a wrong count.
template <typename T, size_t N>
constexpr size_t count_of(T (&)[N]) {
  return N;
}

// Both ends are inclusive, and lo must not exceed hi, because pick computes hi - lo + 1 in
// unsigned arithmetic. range_of swaps reversed ends for this reason.
struct Range {
  size_t lo = 0, hi = 0;
};

struct Options {
  int areas = 1;
  int new_msgs = 0;
  int dir_files = 0;
  int existing = 0;
  int flagged = 0;
  Range body{1024, 4096};
  Range base_body{1024, 4096};
  uint64_t seed = 1;
  bool idx = false;  // each base also gets the .IDX of a board of version 15
};

// The source of all message text. Each call advances one generator, so adding, dropping or moving
// a draw changes everything generated after it for the same seed.
class Text {
 public:
  explicit Text(uint64_t seed) : rng_(seed) {
    // A pool of text lines, picked from at random: generating 500 MB word by
    // word would take longer than the runs it feeds.
    for (int i = 0; i < 8192; ++i) pool_.push_back(make_line());
  }

  // Uniform enough for test data: the modulo bias is negligible for ranges this small beside 64
  // bits. pick(0, 9) == 0 is thus a chance of one in ten.
  size_t pick(size_t lo, size_t hi) {
    return lo + static_cast<size_t>(rng_() % (hi - lo + 1));
  }

  // The reference points into the pool, which does not change after the constructor.
  const std::string& line() { return pool_[pick(0, pool_.size() - 1)]; }

  std::string name() {
    return std::string(kFirst[pick(0, count_of(kFirst) - 1)]) + " " +
           kLast[pick(0, count_of(kLast) - 1)];
  }

  std::string subject() {
    std::string s = kWords[pick(0, count_of(kWords) - 1)];
    // The loop stops at the first word that reaches the wanted length, so the cut to 60 matters
    // only for the one case of 61. The 72-byte field of a FidoNet header therefore keeps its
    // closing NULs.
    size_t want = pick(8, 50);
    while (s.size() < want) s += std::string(" ") + kWords[pick(0, count_of(kWords) - 1)];
    s[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(s[0])));
    return s.substr(0, 60);
  }

  // The body lines up to about target bytes, each followed by end.
  void lines(std::string& out, size_t target, char end) {
    size_t start = out.size();
    // Whole lines only, so the result overshoots: from target - 1, a 5-byte quote mark, a 79-byte
    // line, its end and the blank line's end reach at most target + 85. A target of 0 adds
    // nothing. Existing contents of out are kept and not counted.
    while (out.size() - start < target) {
      int paragraph = static_cast<int>(pick(1, 7));
      for (int i = 0; i < paragraph && out.size() - start < target; ++i) {
        if (pick(0, 9) == 0) out += " JS> ";
        out += line();
        out += end;
      }
      // A second line end closes the paragraph with an empty line, also when the target was
      // reached inside it.
      out += end;
    }
  }

  uint32_t number() { return static_cast<uint32_t>(rng_()); }

 private:
  // Runs while the pool is still being filled, so it may use pick but not line().
  std::string make_line() {
    size_t want = pick(30, 76);
    std::string s;
    while (s.size() < want) {
      if (!s.empty()) s += ' ';
      s += kWords[pick(0, count_of(kWords) - 1)];
    }
    // The last word can carry a line from 75 to 87 characters; the cut keeps it within 79.
    if (s.size() > 79) s.resize(79);
    s[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(s[0])));
    return s;
  }

  std::mt19937_64 rng_;
  std::vector<std::string> pool_;
};

// Returns exactly width bytes, cutting or padding as needed. The headers are built by appending or
// replacing such fields, so a wrong length would shift every later offset. FidoNet fields are
// filled with NULs, PCBoard ones with blanks.
std::string field(const std::string& value, size_t width, char fill) {
  std::string f = value.substr(0, width);
  f.resize(width, fill);
  return f;
}

// Low byte first, whatever the host's byte order: 5020 is 0x139C and is stored as 9C 13.
void put16(std::string& out, uint16_t v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>(v >> 8);
}

// One FidoNet stored message: the 190-byte header, the body with its control
// lines, tear line, origin, SEEN-BY and PATH lines, and the final NUL.
std::string fido_message(Text& t, size_t target) {
  std::string m;
  m.reserve(target + 400);
  m += field(t.name(), 36, '\0');
  m += field(t.pick(0, 4) == 0 ? t.name() : "All", 36, '\0');
  m += field(t.subject(), 72, '\0');
  char date[32];
  std::snprintf(date, sizeof date, "%02zu %s %02zu  %02zu:%02zu:%02zu", t.pick(1, 28),
                kMonths[t.pick(0, 11)], t.pick(90, 99), t.pick(0, 23), t.pick(0, 59),
                t.pick(0, 59));
  // The text is 19 characters long, as in "05 Jan 91  12:34:00", and the fill supplies the NUL.
  // The header so far is 36 + 36 + 72 + 20 = 164 bytes; the 13 numbers below bring it to the 190
  // at which floor starts reading the body.
  m += field(date, 20, '\0');
  put16(m, 0);                                           // times read
  put16(m, 9999);                                        // destination node
  put16(m, static_cast<uint16_t>(t.pick(1, 999)));       // origin node
  put16(m, 0);                                           // cost
  put16(m, 5020);                                        // origin net
  put16(m, 5020);                                        // destination net
  put16(m, 2); put16(m, 2); put16(m, 0); put16(m, 0);    // zones and points
  put16(m, 0);                                           // reply link
  put16(m, 0x0100);                                      // attribute
  put16(m, 0);                                           // next reply
  size_t body_start = m.size();
  char kludge[160];
  std::snprintf(kludge, sizeof kludge, "\001MSGID: 2:5020/%zu %08x\r", t.pick(1, 999), t.number());
  m += kludge;
  if (t.pick(0, 2) == 0) {
    std::snprintf(kludge, sizeof kludge, "\001REPLY: 2:5020/%zu %08x\r", t.pick(1, 999), t.number());
    m += kludge;
  }
  // The octal escape ends after three digits. A hexadecimal \x01 before CHRS would take the C as
  // one more digit and lose the control byte.
  m += "\001PID: GoldED+/LNX 1.1.5\r\001CHRS: IBMPC 2\r";
  // The tail is built before the text, because its length must be known to work out how much text
  // still fits the target.
  std::string tail = "\r--- GoldED+/LNX 1.1.5\r * Origin: The " + t.subject().substr(0, 30) +
                     " BBS, 300-2400 bps (2:5020/" + std::to_string(t.pick(1, 999)) + ")\r";
  std::string seen = "SEEN-BY:";
  for (int i = 0; i < 30; ++i) {
    std::string n = " " + std::to_string(t.pick(1, 9999));
    // A line is closed before it would pass 78 characters, and the number that did not fit opens
    // the next one, so none is lost. The last, partly filled line is added after the loop.
    if (seen.size() + n.size() > 78) {
      tail += seen + "\r";
      seen = "SEEN-BY:";
    }
    seen += n;
  }
  tail += seen + "\r\001PATH: 5020/1 9999\r";
  size_t head = m.size() - body_start;
  // Control lines and tail count towards the target; the 190-byte header and the final NUL do not.
  // When they alone exceed the target, the text is empty and the message is longer than asked. The
  // comparison comes first because the unsigned subtraction would wrap.
  size_t text = target > head + tail.size() ? target - head - tail.size() : 0;
  t.lines(m, text, '\r');
  m += tail;
  m += '\0';
  return m;
}

// One stored PCBoard message: header block and body blocks, at most 254.
std::string pcb_message(Text& t, uint32_t number, size_t target, bool flagged) {
  std::string body;
  body.reserve(target + 100);
  // 32400 leaves room for the overshoot of lines: at most 32485 bytes, below the 254 blocks of 128
  // bytes, or 32512, that the next line enforces.
  t.lines(body, std::min<size_t>(target, 32400), '\xE3');
  if (body.size() > 32512) body.resize(32512);
  // Rounded up to whole blocks: 1000 bytes give 1127 / 128 = 8 blocks, and the blanks fill the
  // body to 1024.
  size_t blocks = (body.size() + 127) / 128;
  body.resize(blocks * 128, ' ');
  std::string h(128, ' ');
  auto* b = reinterpret_cast<uint8_t*>(&h[0]);
  bench::put_mbf(b + 1, number);
  bench::put_mbf(b + 5, 0);
  // The count includes the header block, so it runs from 1 for an empty body to 255, the most a
  // byte holds. It is never 0, a value at which summary stops its walk.
  b[9] = static_cast<uint8_t>(1 + blocks);
  char date[16], time[8];
  std::snprintf(date, sizeof date, "%02zu-%02zu-%02zu", t.pick(1, 12), t.pick(1, 28), t.pick(90, 99));
  std::snprintf(time, sizeof time, "%02zu:%02zu", t.pick(0, 23), t.pick(0, 59));
  // Each replacement is as long as the span it covers. That keeps the header at 128 bytes and the
  // later offsets in place, and b still points into it.
  h.replace(10, 8, date);
  h.replace(18, 5, time);
  std::string to = t.pick(0, 3) == 0 ? t.name() : "ALL";
  for (char& c : to) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  std::string from = t.name();
  for (char& c : from) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  h.replace(23, 25, field(to, 25, ' '));
  bench::put_mbf(b + 48, 0);
  h.replace(58, 25, field(from, 25, ' '));
  h.replace(83, 25, field(t.subject().substr(0, 24), 25, ' '));
  // Marks the message as active; floor takes 226 here for a killed one and does not export it.
  b[120] = 225;
  h[121] = flagged ? 'E' : ' ';
  return h + body;
}

// The julian day of a header date MM-DD-YY (the years 90 to 99 here): the
// days since 12-31-1899.
uint16_t julian(const std::string& date) {
  auto days = [](int y, int m, int d) {
    y -= m <= 2;
    const int era = y / 400, yoe = y - era * 400;
    const int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    return era * 146097 + yoe * 365 + yoe / 4 - yoe / 100 + doy;
  };
  const int m = std::stoi(date.substr(0, 2)), d = std::stoi(date.substr(3, 2));
  const int y = 1900 + std::stoi(date.substr(6, 2));
  return static_cast<uint16_t>(days(y, m, d) - days(1899, 12, 31));
}

// The .IDX record of the header h at byte offset.
std::string idx_record(const std::string& h, uint32_t offset, uint32_t number) {
  std::string r(64, '\0');
  for (int k = 0; k < 4; ++k) {
    r[static_cast<size_t>(k)] = static_cast<char>(offset >> (8 * k));
    r[static_cast<size_t>(4 + k)] = static_cast<char>(number >> (8 * k));
  }
  r.replace(8, 25, h, 23, 25);
  r.replace(33, 25, h, 58, 25);
  r[58] = h[0];
  const uint16_t j = julian(h.substr(10, 8));
  r[59] = static_cast<char>(j & 0xFF);
  r[60] = static_cast<char>(j >> 8);
  return r;
}

std::string area_name(int k) {
  char n[16];
  std::snprintf(n, sizeof n, "A%02d", k);
  return n;
}

void make_dir(const std::string& path) {
  // A directory that is already there is accepted and keeps its contents.
  if (::mkdir(path.c_str(), 0755) != 0 && errno != EEXIST) die("mkdir " + path);
}

void make_area(const std::string& dir, int k, const Options& o, Text& t) {
  const std::string area = area_name(k);
  const std::string msg_dir = dir + "/" + area;
  make_dir(msg_dir);
  for (int i = 1; i <= o.dir_files + o.new_msgs; ++i) {
    const Range& r = o.body;
    bench::write_file(msg_dir + "/" + std::to_string(i) + ".MSG",
                      fido_message(t, t.pick(r.lo, r.hi)));
  }
  std::string marker;
  put16(marker, static_cast<uint16_t>(o.dir_files));
  bench::write_file(msg_dir + "/LASTMSG.PCB", marker);

  // The base, written through one buffer in large pieces.
  std::vector<bool> flags(static_cast<size_t>(o.existing), false);
  std::vector<size_t> order(flags.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::mt19937_64 shuffle_rng(o.seed * 7919 + static_cast<uint64_t>(k));
  std::shuffle(order.begin(), order.end(), shuffle_rng);
  for (int i = 0; i < o.flagged && i < o.existing; ++i) flags[order[static_cast<size_t>(i)]] = true;

  const std::string base = dir + "/BASES/" + area;
  FILE* f = std::fopen(base.c_str(), "wb");
  if (f == nullptr) die("create " + base);
  std::string head(128, ' ');
  auto* hb = reinterpret_cast<uint8_t*>(&head[0]);
  bench::put_mbf(hb, static_cast<uint32_t>(o.existing));
  bench::put_mbf(hb + 4, o.existing > 0 ? 1 : 0);
  // The active count stays within the 32,767 a base holds, with room for the
  // new messages of the large bases.
  bench::put_mbf(hb + 8, static_cast<uint32_t>(std::min(o.existing, 32000)));
  bench::put_mbf(hb + 12, 1234);
  std::fwrite(head.data(), 1, head.size(), f);
  std::string index, idx;
  uint32_t block = 2;
  for (int i = 1; i <= o.existing; ++i) {
    std::string m = pcb_message(t, static_cast<uint32_t>(i), t.pick(o.base_body.lo, o.base_body.hi),
                                flags[static_cast<size_t>(i - 1)]);
    uint8_t e[4];
    bench::put_mbf(e, block);
    index.append(reinterpret_cast<char*>(e), 4);
    if (o.idx) idx += idx_record(m, (block - 1) * 128, static_cast<uint32_t>(i));
    block += static_cast<uint32_t>(m.size() / 128);
    if (std::fwrite(m.data(), 1, m.size(), f) != m.size()) die("write " + base);
  }
  if (std::fclose(f) != 0) die("close " + base);
  // Room for the existing and the new messages (long ones take several
  // entries), in whole steps of 1024 entries, and one step to spare.
  size_t wanted = static_cast<size_t>(o.existing) +
                  static_cast<size_t>(o.new_msgs) * (o.body.hi / 32000 + 1);
  size_t entries = (wanted / 1024 + 2) * 1024;
  index.resize(entries * 4, '\0');
  bench::write_file(base + ".NDX", index);
  if (o.idx) bench::write_file(base + ".IDX", idx);
}

void make(const std::string& dir, const Options& o) {
  make_dir(dir);
  make_dir(dir + "/BASES");
  std::string cfg = "2:5020/9999\r\nVOSTREL.LOG\r\n";
  for (int k = 1; k <= o.areas; ++k) {
    const std::string area = area_name(k);
    // The directory ends in a backslash because floor appends file names to it directly; the base
    // has none, since .NDX is appended to it. The paths are relative to the workload directory.
    cfg += "Echo area " + area + "\r\n" + area + "\\\r\nBASES\\" + area + "\r\n";
  }
  bench::write_file(dir + "/vostrel.cfg", cfg);
  // One generator serves all areas, so the line pool is built once and the text of an area depends
  // on the areas made before it.
  Text t(o.seed);
  for (int k = 1; k <= o.areas; ++k) make_area(dir, k, o, t);
}

// --- sync -----------------------------------------------------------------

bool is_dir(const std::string& p) {
  struct stat st {};
  // lstat does not follow links, so remove_tree unlinks a link to a directory rather than emptying
  // the directory behind it. A missing path gives false.
  return ::lstat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The names are collected before the caller acts on them, so remove_tree can delete without
// disturbing a scan in progress. They come in directory order, unsorted; a directory that cannot
// be opened gives an empty list.
std::vector<std::string> entries(const std::string& dir) {
  std::vector<std::string> out;
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) return out;
  while (const dirent* e = ::readdir(d)) {
    std::string n = e->d_name;
    if (n != "." && n != "..") out.push_back(n);
  }
  ::closedir(d);
  return out;
}

void remove_tree(const std::string& p) {
  if (is_dir(p)) {
    // Contents go first, because rmdir accepts only an empty directory.
    for (const std::string& n : entries(p)) remove_tree(p + "/" + n);
    if (::rmdir(p.c_str()) != 0) die("rmdir " + p);
  } else if (::unlink(p.c_str()) != 0) {
    die("unlink " + p);
  }
}

// Makes to hold exactly from's bytes, rewriting only the 1 MiB pieces that
// differ: a run appends to a base of hundreds of megabytes or changes a few
// flag bytes in it, and copying it whole for every run would cost more than
// the run.
void sync_file(const std::string& from, const std::string& to) {
  int src = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (src < 0) die("open " + from);
  struct stat ss {};
  if (::fstat(src, &ss) != 0) die("stat " + from);
  // Opened without O_TRUNC, since the old contents are what gets compared. The mode given here
  // applies only to a new file and passes through the umask, hence the fchmod after it.
  int dst = ::open(to.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, ss.st_mode & 0777);
  if (dst < 0) die("open " + to);
  ::fchmod(dst, ss.st_mode & 0777);
  constexpr size_t kPiece = 1 << 20;
  static std::string a(kPiece, '\0'), b(kPiece, '\0');  // once: 10,000 files, not 20 GB of fresh pages
  for (off_t at = 0; at < ss.st_size; at += static_cast<off_t>(kPiece)) {
    size_t want = std::min<size_t>(kPiece, static_cast<size_t>(ss.st_size - at));
    ssize_t n = ::pread(src, &a[0], want, at);
    // A read of 0 bytes inside the size taken above means the source has shrunk meanwhile, and the
    // copy is given up.
    if (n <= 0) die("read " + from);
    ssize_t m = ::pread(dst, &b[0], static_cast<size_t>(n), at);
    if (m < 0) die("read " + to);
    // A different count means the target ends inside or before this piece. It is tested first, so
    // that memcmp does not compare bytes left in b from an earlier piece.
    if (m != n || std::memcmp(a.data(), b.data(), static_cast<size_t>(n)) != 0) {
      if (::pwrite(dst, a.data(), static_cast<size_t>(n), at) != n) die("write " + to);
    }
  }
  struct stat ds {};
  if (::fstat(dst, &ds) != 0) die("stat " + to);
  // Cuts off what a run appended to the target. An empty source skips the loop, and this line
  // alone empties the target.
  if (ds.st_size != ss.st_size && ::ftruncate(dst, ss.st_size) != 0) die("truncate " + to);
  ::close(src);
  ::close(dst);
}

void sync_tree(const std::string& from, const std::string& to) {
  make_dir(to);
  std::vector<std::string> src = entries(from);
  std::set<std::string> keep(src.begin(), src.end());
  // Extra names are removed before copying, such as the files an export created in the last run.
  for (const std::string& n : entries(to)) {
    if (keep.count(n) == 0) remove_tree(to + "/" + n);
  }
  for (const std::string& n : src) {
    const std::string f = from + "/" + n, t = to + "/" + n;
    if (is_dir(f)) {
      // make_dir accepts any existing name, so a plain file in the place of a directory has to go
      // first.
      if (!is_dir(t) && ::access(t.c_str(), F_OK) == 0) remove_tree(t);
      sync_tree(f, t);
    } else {
      if (is_dir(t)) remove_tree(t);
      sync_file(f, t);
    }
  }
}

// --- summary ----------------------------------------------------------------

void summary(const std::string& dir) {
  std::vector<std::string> names = entries(dir);
  std::sort(names.begin(), names.end());
  for (const std::string& n : names) {
    const std::string p = dir + "/" + n;
    if (n == "BASES") {
      std::vector<std::string> bases = entries(p);
      std::sort(bases.begin(), bases.end());
      for (const std::string& b : bases) {
        if (b.size() > 4 && (b.substr(b.size() - 4) == ".NDX" || b.substr(b.size() - 4) == ".IDX")) continue;
        std::string bytes = bench::read_file(p + "/" + b);
        if (bytes.size() < 12) continue;
        auto* h = reinterpret_cast<const uint8_t*>(bytes.data());
        // Walk the messages and count headers with the echo flag set.
        // and check that the index names every header, in order.
        std::string index = bench::read_file(p + "/" + b + ".NDX");
        auto* ix = reinterpret_cast<const uint8_t*>(index.data());
        size_t at = 128, messages = 0, flagged = 0, misplaced = 0;
        while (at + 128 <= bytes.size()) {
          uint8_t blocks = h[at + 9];
          if (blocks == 0) break;
          if ((messages + 1) * 4 > index.size() || bench::get_mbf(ix + messages * 4) != at / 128 + 1)
            ++misplaced;
          ++messages;
          if (bytes[at + 121] == 'E') ++flagged;
          at += size_t{blocks} * 128;
        }
        // A .IDX: a record per number from low to high, each message's
        // naming its header and its number.
        std::string idx;
        const int idx_fd = ::open((p + "/" + b + ".IDX").c_str(), O_RDONLY | O_CLOEXEC);
        const bool has_idx = idx_fd >= 0 && bench::read_fd(idx_fd, idx);
        if (idx_fd >= 0) ::close(idx_fd);
        size_t idx_wrong = 0;
        if (has_idx) {
          const uint32_t high = bench::get_mbf(h), low = bench::get_mbf(h + 4);
          if (idx.size() != size_t{high - low + 1} * 64) ++idx_wrong;
          size_t at2 = 128;
          for (uint32_t n = low; n <= high && at2 + 128 <= bytes.size() && h[at2 + 9] != 0; ++n) {
            const size_t r = size_t{n - low} * 64;
            uint32_t offset = 0, number = 0;
            for (int k = 3; k >= 0 && r + 8 <= idx.size(); --k) {
              offset = (offset << 8) | static_cast<uint8_t>(idx[r + static_cast<size_t>(k)]);
              number = (number << 8) | static_cast<uint8_t>(idx[r + 4 + static_cast<size_t>(k)]);
            }
            if (offset != at2 || number != n || idx.compare(r + 8, 25, bytes, at2 + 23, 25) != 0) ++idx_wrong;
            at2 += size_t{h[at2 + 9]} * 128;
          }
        }
        std::printf("base %s high %u low %u active %u bytes %zu stored %zu flagged %zu index %zu %s%s\n",
                    b.c_str(), bench::get_mbf(h), bench::get_mbf(h + 4), bench::get_mbf(h + 8),
                    bytes.size(), messages, flagged, index.size(),
                    misplaced == 0 && messages == bench::get_mbf(h) ? "index-ok" : "INDEX-WRONG",
                    !has_idx ? "" : idx_wrong == 0 ? " idx-ok" : " IDX-WRONG");
      }
    } else if (is_dir(p)) {
      size_t msgs = 0;
      for (const std::string& f : entries(p)) {
        if (f.size() > 4 && (f.substr(f.size() - 4) == ".MSG" || f.substr(f.size() - 4) == ".msg"))
          ++msgs;
      }
      std::string marker = bench::read_file(p + "/LASTMSG.PCB");
      unsigned mv = marker.size() >= 2 ? static_cast<uint8_t>(marker[0]) + 256u * static_cast<uint8_t>(marker[1]) : 0;
      std::printf("dir %s msgs %zu marker %u\n", n.c_str(), msgs, mv);
    }
  }
}

// A single number stands for both ends, so "2000" asks for 2000 bytes each time. Text that does
// not start with a number makes stoul throw.
Range range_of(const std::string& s) {
  Range r;
  size_t dash = s.find('-');
  r.lo = std::stoul(s.substr(0, dash));
  r.hi = dash == std::string::npos ? r.lo : std::stoul(s.substr(dash + 1));
  if (r.hi < r.lo) std::swap(r.lo, r.hi);
  return r;
}

int usage() {
  std::fprintf(stderr,
               "usage: gen make DIR [--areas A] [--new N] [--dirfiles D] [--existing E]\n"
               "                    [--flagged F] [--body MIN-MAX] [--base-body MIN-MAX] [--seed S]\n"
               "                    [--idx 1]\n"
               "       gen sync FROM TO\n"
               "       gen summary DIR\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return usage();
  const std::string cmd = argv[1];
  if (cmd == "sync" && argc == 4) {
    sync_tree(argv[2], argv[3]);
    // Written pages go out now, not while the next run is timed.
    int fd = ::open(argv[3], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
      ::syncfs(fd);
      ::close(fd);
    }
    return 0;
  }
  if (cmd == "summary" && argc == 3) {
    summary(argv[2]);
    return 0;
  }
  if (cmd != "make") return usage();
  Options o;
  for (int i = 3; i + 1 < argc; i += 2) {
    const std::string k = argv[i], v = argv[i + 1];
    if (k == "--areas") o.areas = std::stoi(v);
    else if (k == "--new") o.new_msgs = std::stoi(v);
    else if (k == "--dirfiles") o.dir_files = std::stoi(v);
    else if (k == "--existing") o.existing = std::stoi(v);
    else if (k == "--flagged") o.flagged = std::stoi(v);
    else if (k == "--body") o.body = range_of(v);
    else if (k == "--base-body") o.base_body = range_of(v);
    else if (k == "--seed") o.seed = std::stoull(v);
    else if (k == "--idx") o.idx = v == "1";
    else return usage();
  }
  make(argv[2], o);
  return 0;
}
