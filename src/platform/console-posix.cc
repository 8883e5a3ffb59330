#include "platform/console.h"

#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <string>

#include "platform/dos_error.h"
#include "text/visible_text.h"

namespace hpw {

namespace {

struct Screen {
  int Fd = -1;
  bool Colors = false;
  bool Cp437 = false;   // a UTF-8 terminal: bytes 128-255 shown as the PC characters
  bool ShowC1 = false;  // any other terminal: bytes 0x80-0x9F written out as \xNN
  bool AtLineStart = true;
  int Color = -1;
  std::string Pending;  // a colour code, sent with the next text
};

Screen g_screen;

std::string_view GetVariable(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? std::string_view(value) : std::string_view();
}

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

void ConsoleResetColorFromSignal() {
  if (g_screen.Fd >= 0 && g_screen.Colors && g_screen.Color >= 0) {
    (void)!write(g_screen.Fd, kResetColor, sizeof kResetColor - 1);
  }
}

void ConsoleOpen() {
  if (g_screen.Fd >= 0) return;
  g_screen.Fd = STDOUT_FILENO;
  const bool terminal = isatty(g_screen.Fd);
  g_screen.Colors = terminal && ColoursWanted(GetVariable("NO_COLOR"), GetVariable("TERM"));
  const bool utf8 =
      LocaleIsUtf8(GetVariable("LC_ALL"), GetVariable("LC_CTYPE"), GetVariable("LANG"));
  g_screen.Cp437 = terminal && utf8;
  g_screen.ShowC1 = terminal && !utf8;
  if (g_screen.Colors) ResetColorOnSignals();
  // A screen that went away (a pipe whose reader ended) is a failed write,
  // which stops the run with its report, not a signal that kills it unseen.
  std::signal(SIGPIPE, SIG_IGN);
}

// A terminal that does not speak UTF-8 takes the bytes 0x80-0x9F as the C1
// controls (0x9B is CSI, the same as ESC [), so mail text could drive it.
void AppendWithC1Shown(std::string_view text, std::string* out) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (char c : text) {
    const unsigned char byte = static_cast<unsigned char>(c);
    if (byte < 0x80 || byte > 0x9F) {
      out->push_back(c);
      continue;
    }
    out->append("\\x");
    out->push_back(kHex[byte >> 4]);
    out->push_back(kHex[byte & 15]);
  }
}

bool ColoursWanted(std::string_view no_color, std::string_view term) {
  return no_color.empty() && term != "dumb";
}

bool LocaleIsUtf8(std::string_view lc_all, std::string_view lc_ctype, std::string_view lang) {
  // The first of the three that is set decides, as for the C library.
  std::string_view locale = !lc_all.empty() ? lc_all : !lc_ctype.empty() ? lc_ctype : lang;
  std::string folded;
  for (char c : locale) {
    if (c == '-') continue;
    folded.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
  }
  return folded.find("utf8") != std::string::npos;
}

void ConsoleSetColor(int color) {
  if (g_screen.Fd < 0) ConsoleOpen();
  if (!g_screen.Colors || color == g_screen.Color) return;
  g_screen.Color = color;
  g_screen.Pending += "\x1b[";
  g_screen.Pending += kAnsiColor[color & 15];
  g_screen.Pending += "m";
}

// The screen is written a line at a time: the pieces of a line are held
// until its end (or until a long line fills kHeldScreenBytes); a screen
// that fails is noticed at the write that failed, which ConsoleNewline
// answers.
constexpr size_t kHeldScreenBytes = 4096;

int ConsoleWrite(std::string_view text) {
  if (g_screen.Fd < 0) ConsoleOpen();
  if (text.empty()) return FlushScreen();
  if (g_screen.Cp437) {
    AppendCp437AsUtf8(text, &g_screen.Pending);
  } else if (g_screen.ShowC1) {
    AppendWithC1Shown(text, &g_screen.Pending);
  } else {
    g_screen.Pending.append(text);
  }
  g_screen.AtLineStart = false;
  return g_screen.Pending.size() >= kHeldScreenBytes ? FlushScreen() : kDosOk;
}

int ConsoleNewline() {
  if (g_screen.Fd < 0) ConsoleOpen();
  g_screen.Pending += "\n";
  g_screen.AtLineStart = true;
  return FlushScreen();
}

int ConsoleFlush() { return g_screen.Fd < 0 ? kDosOk : FlushScreen(); }

void ConsoleFinishLine() {
  if (g_screen.Fd < 0 || g_screen.AtLineStart) return;
  g_screen.Pending += "\n";
  FlushScreen();
}

void ConsoleResetColor() {
  if (g_screen.Fd < 0 || !g_screen.Colors || g_screen.Color < 0) return;
  g_screen.Pending += kResetColor;
  g_screen.Color = -1;
  FlushScreen();
}

void ConsoleClose() {
  if (g_screen.Fd < 0) return;
  ConsoleResetColor();
  FlushScreen();
  g_screen = Screen();
}

}  // namespace hpw
