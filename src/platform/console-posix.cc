#include "platform/console.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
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
  std::string Pending;   // one screen line, sent at its end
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
}

void ConsoleSetColor(int color) {
  if (g_screen.Fd < 0) ConsoleOpen();
  if (!g_screen.Colors || color == g_screen.Color) return;
  g_screen.Color = color;
  g_screen.Pending += "\x1b[";
  g_screen.Pending += kAnsiColor[color & 15];
  g_screen.Pending += "m";
}

int ConsoleWrite(std::string_view text) {
  if (g_screen.Fd < 0) ConsoleOpen();
  g_screen.Pending.append(text);
  return kDosOk;
}

int ConsoleNewline() {
  if (g_screen.Fd < 0) ConsoleOpen();
  g_screen.Pending += "\n";
  return FlushScreen();
}

void ConsoleClose() {
  if (g_screen.Fd < 0) return;
  if (g_screen.Colors && g_screen.Color >= 0) g_screen.Pending += "\x1b[0m";
  FlushScreen();
  if (g_screen.OwnFd) close(g_screen.Fd);
  g_screen = Screen();
}

}  // namespace hpw
