// The screen: standard output, so that the report can be piped, redirected
// or captured like any program's. Colours (the 16 PC text colours,
// foreground only) are sent as ANSI codes only when standard output is a
// terminal, and not when NO_COLOR is set to a non-empty value or TERM is
// "dumb". On a terminal whose locale is UTF-8, the bytes 128-255 are shown
// as the code page 437 characters the mail text means by them; on any other
// terminal the bytes 0x80-0x9F, which it would take as control codes, are
// written out as \xNN and 0xA0-0xFF are sent as they are. Through a pipe or
// into a file every byte goes as it is.
#pragma once

#include <string_view>

namespace hpw {

void ConsoleOpen();
void ConsoleSetColor(int color);
// The screen is written a line at a time: ConsoleWrite holds the pieces of
// a line, ConsoleNewline writes it. Each answers a DOS error number, 0 on
// success; the write that failed answers it.
int ConsoleWrite(std::string_view text);
int ConsoleNewline();
// Writes a line begun, before another program or standard error writes to
// the same terminal.
int ConsoleFlush();
void ConsoleResetColor();  // back to the terminal's own colour
void ConsoleFinishLine();  // a line end, unless the line is empty
void ConsoleClose();       // resets the colour
// Resets a colour set on a terminal with one write: for a signal handler
// that ends the process.
void ConsoleResetColorFromSignal();

// The rules ConsoleOpen applies, given the variables' values.
bool ColoursWanted(std::string_view no_color, std::string_view term);
bool LocaleIsUtf8(std::string_view lc_all, std::string_view lc_ctype, std::string_view lang);

// Appends the text to *out with each byte 0x80-0x9F as \xNN, the others as
// they are: what a terminal that does not speak UTF-8 is sent.
void AppendWithC1Shown(std::string_view text, std::string* out);

}  // namespace hpw
