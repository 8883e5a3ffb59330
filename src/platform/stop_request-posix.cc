#include "platform/stop_request.h"

#include <csignal>

#include "platform/console.h"

namespace hpw {

namespace {

volatile sig_atomic_t g_stop_signal = 0;

constexpr int kStopSignals[] = {SIGTERM, SIGINT, SIGHUP};

void OnStopSignal(int signal_number) {
  if (g_stop_signal == 0) {
    g_stop_signal = signal_number;
    return;
  }
  // Asked twice: end now, leaving the terminal in its own colour.
  ConsoleResetColorFromSignal();
  std::signal(signal_number, SIG_DFL);
  std::raise(signal_number);
}

}  // namespace

void ArmStopRequest() {
  for (int signal_number : kStopSignals) {
    struct sigaction action = {};
    sigaction(signal_number, nullptr, &action);
    if (action.sa_handler == SIG_IGN) continue;
    action = {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    // Calls under way go on (a read, a wait for a command): the run stops
    // at its own safe point, not inside a call.
    action.sa_flags = SA_RESTART;
    sigaction(signal_number, &action, nullptr);
  }
}

int StopRequestSignal() { return g_stop_signal; }

const char* StopSignalName(int signal_number) {
  switch (signal_number) {
    case SIGTERM: return "SIGTERM";
    case SIGINT: return "SIGINT";
    case SIGHUP: return "SIGHUP";
    default: return "another signal";
  }
}

}  // namespace hpw
