#include "host/terminal.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "host/screen.h"
#include "host/signals.h"

namespace vostrel::host {

namespace {

// "ESC [ row ; column H" with 1-based numbers.
std::string move_to(int row, int column) {
  return "\x1b[" + std::to_string(row + 1) + ";" + std::to_string(column + 1) + "H";
}

class Terminal : public ScreenObserver {
 public:
  explicit Terminal(Screen& s) : screen_(s) {}

  // Draws the whole screen on a cleared terminal; the scroll region keeps the
  // terminal's scrolling to the screen's 25 rows.
  void start() {
    out_ = "\x1b[H\x1b[2J\x1b[1;" + std::to_string(kRows) + "r";
    at_row_ = -1;
    for (int r = 0; r < kRows; ++r) {
      for (int c = 0; c < kColumns; ++c) {
        uint8_t byte = screen_.cell(r, c);
        if (byte != ' ') cell_changed(r, c, byte);
      }
    }
    flush();
  }

  void finish() {
    // Resetting the scroll region homes the cursor.
    out_ += "\x1b[r";
    at_row_ = -1;
    place_cursor();
    write_stdout(out_);
    out_.clear();
  }

  void cell_changed(int row, int column, uint8_t byte) override {
    if (row != at_row_ || column != at_column_) out_ += move_to(row, column);
    out_ += cp437_utf8(byte);
    at_row_ = row;
    // After the last column the terminal's own wrap is pending: place anew.
    at_column_ = column + 1 < kColumns ? column + 1 : -1;
  }

  void scrolled() override {
    out_ += move_to(kRows - 1, 0);
    out_ += "\n";
    at_row_ = -1;
  }

  void beep() override {
    out_ += "\a";
    flush();
  }

  void flush() override {
    place_cursor();
    if (out_.empty()) return;
    write_stdout(out_);
    out_.clear();
  }

 private:
  // The terminal cursor to the screen's cursor (a cursor past the last column
  // shows on the last cell).
  void place_cursor() {
    int row = screen_.cursor_row();
    int column = screen_.cursor_column() < kColumns ? screen_.cursor_column() : kColumns - 1;
    if (row == at_row_ && column == at_column_) return;
    out_ += move_to(row, column);
    at_row_ = row;
    at_column_ = column;
  }

  Screen& screen_;
  std::string out_;
  int at_row_ = -1;
  int at_column_ = -1;
};

std::unique_ptr<Terminal> live;

}  // namespace

bool stdout_is_terminal() { return ::isatty(1) == 1; }

bool terminal_fits() {
  if (!stdout_is_terminal()) return false;
  const char* term = std::getenv("TERM");
  if (term != nullptr && std::string(term) == "dumb") return false;
  winsize size{};
  if (::ioctl(1, TIOCGWINSZ, &size) != 0) return false;
  return size.ws_col >= kColumns && size.ws_row >= kRows;
}

void start_terminal() {
  if (live) return;
  live = std::make_unique<Terminal>(screen());
  screen().set_observer(live.get());
  set_terminal_restore(true);
  live->start();
}

bool terminal_live() { return live != nullptr; }

void finish_terminal() {
  if (!live) return;
  screen().set_observer(nullptr);
  live->finish();
  live.reset();
  set_terminal_restore(false);
}

void write_stdout(const std::string& bytes) { write_all(1, bytes); }

void write_all(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t put = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return;
    done += static_cast<size_t>(put);
  }
}

}  // namespace vostrel::host
