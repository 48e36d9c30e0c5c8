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

// True for a SIGINT that the terminal sent (its interrupt key), not a
// process: the kernel's signals carry SI_KERNEL, kill() SI_USER.
bool from_the_terminal(int signal, const siginfo_t* info) {
  return signal == SIGINT && info != nullptr && info->si_code == SI_KERNEL;
}

// The first signal asks for a stop at the next message boundary. Only a
// sysop pressing the interrupt key again ends the run at once: timeout sends
// SIGTERM twice (to the program, then to its group), a shell or systemd may
// send SIGTERM and SIGHUP together, and none of them means "now".
void on_stop_signal(int signal, siginfo_t* info, void*) {
  if (stop_signal == 0) {
    stop_signal = signal;
    return;
  }
  if (!from_the_terminal(signal, info)) return;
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
  action.sa_sigaction = on_stop_signal;
  // One handler at a time: signals that come together are taken one after
  // the other, the lowest number first.
  sigemptyset(&action.sa_mask);
  for (int s : kStopSignals) sigaddset(&action.sa_mask, s);
  // No SA_RESTART: a wait for a lock comes back to look at the request.
  action.sa_flags = SA_SIGINFO;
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

}  // namespace vostrel::host
