#include "platform/console.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <string>

#include "platform/dos_error.h"

namespace hpw {

namespace {

struct Screen {
  int Fd = -1;
  bool OwnFd = false;
  bool Colors = false;
  int Color = -1;
  std::string Pending;   // a colour code, sent with the next text
};

Screen g_screen;

// The PC palette in ANSI terms: 0-7 normal, 8-15 bright.
const char* const kAnsiColor[16] = {"30", "34", "32", "36", "31", "35", "33", "37",
                                    "90", "94", "92", "96", "91", "95", "93", "97"};

int Send(const std::string& bytes) {
  const char* p = bytes.data();
  size_t left = bytes.size();
  while (left > 0) {
    ssize_t n = write(g_screen.Fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return kDosWriteError;
    p += n;
    left -= static_cast<size_t>(n);
  }
  return kDosOk;
}

int FlushScreen() {
  if (g_screen.Pending.empty()) return kDosOk;
  int error = Send(g_screen.Pending);
  g_screen.Pending.clear();
  return error;
}

constexpr char kResetColor[] = "\x1b[0m";

// A run broken off by a signal must not leave the terminal coloured: reset
// the colour, then end as the signal would have ended the program.
void ResetColorAndExit(int signal_number) {
  if (g_screen.Fd >= 0) (void)!write(g_screen.Fd, kResetColor, sizeof kResetColor - 1);
  std::signal(signal_number, SIG_DFL);
  std::raise(signal_number);
}

void ResetColorOnSignals() {
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    struct sigaction action = {};
    sigaction(signal_number, nullptr, &action);
    if (action.sa_handler == SIG_IGN) continue;  // a signal ignored by our caller stays so
    action.sa_handler = ResetColorAndExit;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND;
    sigaction(signal_number, &action, nullptr);
  }
}

}  // namespace

void ConsoleOpen() {
  if (g_screen.Fd >= 0) return;
  int tty = open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
  if (tty >= 0) {
    g_screen.Fd = tty;
    g_screen.OwnFd = true;
  } else {
    g_screen.Fd = STDERR_FILENO;
  }
  g_screen.Colors = isatty(g_screen.Fd) && std::getenv("NO_COLOR") == nullptr;
  if (g_screen.Colors) ResetColorOnSignals();
  // A screen that went away (a pipe whose reader ended) is a failed write,
  // which stops the run with its report, not a signal that kills it unseen.
  std::signal(SIGPIPE, SIG_IGN);
}

void ConsoleSetColor(int color) {
  if (g_screen.Fd < 0) ConsoleOpen();
  if (!g_screen.Colors || color == g_screen.Color) return;
  g_screen.Color = color;
  g_screen.Pending += "\x1b[";
  g_screen.Pending += kAnsiColor[color & 15];
  g_screen.Pending += "m";
}

// Each piece goes out at once, so that a screen that fails is noticed at
// the write that failed, before the log receives the same text.
int ConsoleWrite(std::string_view text) {
  if (g_screen.Fd < 0) ConsoleOpen();
  g_screen.Pending.append(text);
  return FlushScreen();
}

int ConsoleNewline() {
  if (g_screen.Fd < 0) ConsoleOpen();
  g_screen.Pending += "\n";
  return FlushScreen();
}

void ConsoleClose() {
  if (g_screen.Fd < 0) return;
  if (g_screen.Colors && g_screen.Color >= 0) g_screen.Pending += kResetColor;
  FlushScreen();
  if (g_screen.OwnFd) close(g_screen.Fd);
  g_screen = Screen();
}

}  // namespace hpw
