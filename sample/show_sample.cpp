// Shows what a board directory holds, as a sysop would check it: the areas
// of its configuration, each FidoNet message file and each PCBoard message,
// one line apiece; or the whole text of one message.
//
//   show_sample DIR              DIR/vostrel.cfg and every area it names
//   show_sample --text FILE      one FidoNet message file, header and text
//   show_sample --text BASE N    message number N of a PCBoard message base
//
// Paths in the configuration are taken from DIR, backslashes read as "/".
// Texts are shown in UTF-8 (the files hold code page 437); control bytes
// other than line ends are shown as ^A and the like.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "sample/sample_formats.h"

namespace fs = std::filesystem;
using sample::Bytes;

namespace {

// Code page 437, bytes 128 to 255.
const char* const kCp437[128] = {
    "Ç", "ü", "é", "â", "ä", "à", "å", "ç", "ê", "ë", "è", "ï", "î", "ì", "Ä", "Å",
    "É", "æ", "Æ", "ô", "ö", "ò", "û", "ù", "ÿ", "Ö", "Ü", "¢", "£", "¥", "₧", "ƒ",
    "á", "í", "ó", "ú", "ñ", "Ñ", "ª", "º", "¿", "⌐", "¬", "½", "¼", "¡", "«", "»",
    "░", "▒", "▓", "│", "┤", "╡", "╢", "╖", "╕", "╣", "║", "╗", "╝", "╜", "╛", "┐",
    "└", "┴", "┬", "├", "─", "┼", "╞", "╟", "╚", "╔", "╩", "╦", "╠", "═", "╬", "╧",
    "╨", "╤", "╥", "╙", "╘", "╒", "╓", "╫", "╪", "┘", "┌", "█", "▄", "▌", "▐", "▀",
    "α", "ß", "Γ", "π", "Σ", "σ", "µ", "τ", "Φ", "Θ", "Ω", "δ", "∞", "φ", "ε", "∩",
    "≡", "±", "≥", "≤", "⌠", "⌡", "÷", "≈", "°", "∙", "·", "√", "ⁿ", "²", "■", " ",
};

// text for the terminal; '\n' is kept when keep_newlines is set.
std::string shown(const Bytes& text, bool keep_newlines = false) {
  std::string out;
  for (char c : text) {
    auto u = static_cast<unsigned char>(c);
    if (u >= 128) {
      out += kCp437[u - 128];
    } else if (c == '\n' && keep_newlines) {
      out += c;
    } else if (u < 32 || u == 127) {
      out += '^';
      out += static_cast<char>(u == 127 ? '?' : u + 64);
    } else {
      out += c;
    }
  }
  return out;
}

bool read_bytes(const fs::path& path, Bytes* out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream buffer;
  buffer << in.rdbuf();
  *out = buffer.str();
  return true;
}

// A configured path resolved under dir (an absolute one from the root):
// backslashes read as "/", and each component found whatever its letter
// case, as the program finds it.
fs::path resolve(const fs::path& dir, std::string configured) {
  std::replace(configured.begin(), configured.end(), '\\', '/');
  fs::path at = !configured.empty() && configured[0] == '/' ? fs::path("/") : dir;
  std::stringstream parts(configured);
  std::string part;
  while (std::getline(parts, part, '/')) {
    if (part.empty()) continue;
    fs::path next = at / part;
    std::error_code ec;
    if (!fs::exists(next, ec) && fs::is_directory(at, ec)) {
      for (const auto& entry : fs::directory_iterator(at, ec)) {
        std::string name = entry.path().filename().string();
        if (name.size() == part.size() &&
            std::equal(name.begin(), name.end(), part.begin(), [](char a, char b) {
              return std::tolower(static_cast<unsigned char>(a)) ==
                     std::tolower(static_cast<unsigned char>(b));
            })) {
          next = entry.path();
          break;
        }
      }
    }
    at = next;
  }
  return at;
}

// The configuration's values: each line cut at ";" and trimmed of blanks and
// tabs; a line ends at CR, CR LF or LF, and a last line without an end is a
// line too.
std::vector<std::string> config_values(const Bytes& file) {
  std::vector<std::string> values;
  auto value = [](const std::string& line) {
    const std::string v = line.substr(0, line.find(';'));
    const size_t first = v.find_first_not_of(" \t");
    return first == std::string::npos ? std::string()
                                      : v.substr(first, v.find_last_not_of(" \t") - first + 1);
  };
  std::string line;
  for (size_t i = 0; i < file.size(); ++i) {
    const char c = file[i];
    if (c == '\r' || c == '\n') {
      values.push_back(value(line));
      line.clear();
      if (c == '\r' && i + 1 < file.size() && file[i + 1] == '\n') ++i;
    } else {
      line += c;
    }
  }
  if (!line.empty()) values.push_back(value(line));
  return values;
}

std::string number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.0f", value);
  return text;
}

std::string attributes(uint16_t a) {
  std::string out;
  if (a & sample::kAttrPrivate) out += "Pvt ";
  if (a & sample::kAttrSent) out += "Sent ";
  if (a & sample::kAttrLocal) out += "Local ";
  if (out.empty()) return "-";
  out.pop_back();
  return out;
}

// The *.msg files of a directory by their number.
std::vector<fs::path> message_files(const fs::path& dir) {
  std::vector<std::pair<long, fs::path>> found;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(dir, ec)) {
    std::string name = entry.path().filename().string();
    if (name.size() < 5) continue;
    std::string ext = name.substr(name.size() - 4);
    for (char& c : ext) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (ext != ".MSG") continue;
    found.emplace_back(std::atol(name.c_str()), entry.path());
  }
  std::sort(found.begin(), found.end());
  std::vector<fs::path> out;
  for (const auto& f : found) out.push_back(f.second);
  return out;
}

void show_fido_area(const fs::path& dir) {
  Bytes marker;
  fs::path marker_path = resolve(dir, "LASTMSG.PCB");
  if (read_bytes(marker_path, &marker)) {
    std::printf("    LASTMSG.PCB = %u\n", sample::read_le16(marker + Bytes(2, '\0'), 0));
  } else {
    std::printf("    LASTMSG.PCB missing\n");
  }
  for (const fs::path& file : message_files(dir)) {
    Bytes bytes;
    read_bytes(file, &bytes);
    sample::FidoMsg m = sample::parse_fido_msg(bytes);
    std::printf("    %-8s %-10s %s -> %s: %s  (%s)\n", file.filename().c_str(),
                attributes(m.attribute).c_str(), shown(m.from).c_str(), shown(m.to).c_str(),
                shown(m.subject).c_str(), shown(m.date).c_str());
  }
}

void show_pcb_base(const fs::path& path) {
  Bytes file, index;
  if (!read_bytes(path, &file)) {
    std::printf("    missing\n");
    return;
  }
  read_bytes(fs::path(path.string() + ".NDX"), &index) ||
      read_bytes(resolve(path.parent_path(), path.filename().string() + ".NDX"), &index);
  sample::PcbBase base = sample::parse_pcb_base(file, index);
  size_t entries = std::count_if(base.index.begin(), base.index.end(),
                                 [](double block) { return block != 0; });
  std::printf("    high %s, low %s, active %s; %zu index entries\n", number(base.high).c_str(),
              number(base.low).c_str(), number(base.active).c_str(), entries);
  for (const sample::PcbMsg& m : base.messages) {
    std::string flags;
    flags += m.echo == 'E' ? "echo" : "    ";
    flags += m.active == 226 ? " killed" : "       ";
    std::printf("    #%-3s %s  %s %s  %s -> %s: %s\n", number(m.number).c_str(), flags.c_str(),
                m.date.c_str(), m.time.c_str(), shown(sample::trim_blanks(m.from)).c_str(),
                shown(sample::trim_blanks(m.to)).c_str(),
                shown(sample::trim_blanks(m.subject)).c_str());
  }
}

int show_board(const fs::path& dir) {
  Bytes cfg;
  if (!read_bytes(dir / "vostrel.cfg", &cfg)) {
    std::fprintf(stderr, "show_sample: cannot read %s\n", (dir / "vostrel.cfg").c_str());
    return 1;
  }
  std::vector<std::string> v = config_values(cfg);
  v.resize(std::max<size_t>(v.size(), 2));
  std::printf("Board %s, log file %s\n", v[0].c_str(), v[1].c_str());
  for (size_t k = 2; k + 2 < v.size(); k += 3) {
    std::printf("\nArea \"%s\"\n", shown(v[k]).c_str());
    std::printf("  FidoNet %s\n", v[k + 1].c_str());
    show_fido_area(resolve(dir, v[k + 1]));
    std::printf("  PCBoard %s\n", v[k + 2].c_str());
    show_pcb_base(resolve(dir, v[k + 2]));
  }
  Bytes log;
  if (read_bytes(resolve(dir, v[1]), &log)) {
    bool crlf = log.size() >= 2 && log.compare(log.size() - 2, 2, "\r\n") == 0;
    if (crlf) log.resize(log.size() - 2);
    std::printf("\nLog file %s: %s%s\n", v[1].c_str(), shown(log).c_str(), crlf ? " (CR LF)" : "");
  }
  return 0;
}

int show_fido_text(const fs::path& path) {
  Bytes bytes;
  if (!read_bytes(path, &bytes)) return 1;
  sample::FidoMsg m = sample::parse_fido_msg(bytes);
  std::printf("From: %s\nTo:   %s\nSubj: %s\nDate: %s\nAttr: %s\n\n", shown(m.from).c_str(),
              shown(m.to).c_str(), shown(m.subject).c_str(), shown(m.date).c_str(),
              attributes(m.attribute).c_str());
  Bytes body = m.body;
  body.erase(std::remove(body.begin(), body.end(), '\n'), body.end());
  std::replace(body.begin(), body.end(), '\r', '\n');
  std::printf("%s\n", shown(body, true).c_str());
  return 0;
}

int show_pcb_text(const fs::path& path, double wanted) {
  Bytes file;
  if (!read_bytes(path, &file)) return 1;
  sample::PcbBase base = sample::parse_pcb_base(file, Bytes());
  for (const sample::PcbMsg& m : base.messages) {
    if (m.number != wanted) continue;
    std::printf("From: %s\nTo:   %s\nSubj: %s\nDate: %s %s\nEcho: %s\n\n",
                shown(m.from).c_str(), shown(m.to).c_str(), shown(m.subject).c_str(),
                m.date.c_str(), m.time.c_str(), m.echo == 'E' ? "E" : "blank");
    std::printf("%s\n", shown(m.text, true).c_str());
    return 0;
  }
  std::fprintf(stderr, "show_sample: no message %s in %s\n", number(wanted).c_str(),
               path.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 1 && args[0] != "--text") return show_board(args[0]);
  if (args.size() == 2 && args[0] == "--text") return show_fido_text(args[1]);
  if (args.size() == 3 && args[0] == "--text") return show_pcb_text(args[1], std::atof(args[2].c_str()));
  std::fprintf(stderr,
               "usage: show_sample DIR\n"
               "       show_sample --text FILE.msg\n"
               "       show_sample --text BASE NUMBER\n");
  return 2;
}
