#include "shell/unattended_signals.h"

#include <csignal>

namespace tvk {
namespace {

volatile std::sig_atomic_t g_signal = 0;

extern "C" void OnAbortSignal(int number) {
  if (g_signal == 0) g_signal = number;
}

}  // namespace

void InstallAbortSignalHandlers() {
  g_signal = 0;
  struct sigaction action {};
  action.sa_handler = OnAbortSignal;
  sigemptyset(&action.sa_mask);
  // No SA_RESTART: a signal ends every wait it arrives in (EINTR) instead
  // of resuming it, so the run gets to look at the flag.
  action.sa_flags = 0;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

int AbortSignalReceived() { return static_cast<int>(g_signal); }

void ClearAbortSignal() { g_signal = 0; }

}  // namespace tvk
