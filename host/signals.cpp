#include "host/signals.h"

#include <signal.h>
#include <unistd.h>

namespace vostrel::host {

namespace {

volatile sig_atomic_t stop_signal = 0;
volatile sig_atomic_t restore_terminal = 0;

// Scroll region reset (which homes the cursor), attributes off, cursor shown
// and put on the last row of the screen, then a line end.
constexpr char kRestore[] = "\x1b[r\x1b[0m\x1b[?25h\x1b[25;1H\r\n";

const int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

void on_stop_signal(int signal) {
  if (stop_signal == 0) {
    stop_signal = signal;
    return;
  }
  if (restore_terminal != 0) {
    ssize_t ignored = ::write(1, kRestore, sizeof kRestore - 1);
    (void)ignored;
  }
  ::signal(signal, SIG_DFL);
  ::raise(signal);
}

}  // namespace

void catch_stop_signals() {
  struct sigaction action {};
  action.sa_handler = on_stop_signal;
  sigemptyset(&action.sa_mask);
  // No SA_RESTART: a wait for a lock comes back to look at the request.
  action.sa_flags = 0;
  for (int s : kStopSignals) {
    // A signal the process was started with ignored (nohup, a background
    // job of a shell) stays ignored.
    struct sigaction before {};
    if (::sigaction(s, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) continue;
    ::sigaction(s, &action, nullptr);
  }
}

bool stop_requested() { return stop_signal != 0; }

void set_terminal_restore(bool needed) { restore_terminal = needed ? 1 : 0; }

void request_stop_for_testing(bool on) { stop_signal = on ? SIGTERM : 0; }

}  // namespace vostrel::host
