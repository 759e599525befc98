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
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

int AbortSignalReceived() { return static_cast<int>(g_signal); }

void ClearAbortSignal() { g_signal = 0; }

}  // namespace tvk
