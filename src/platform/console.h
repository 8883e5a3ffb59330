// The screen: the controlling terminal when there is one, standard error
// otherwise. Colours (the 16 PC text colours, foreground only) are sent as
// ANSI codes only to a terminal, and not when NO_COLOR is set.
#pragma once

#include <string_view>

namespace hpw {

void ConsoleOpen();
void ConsoleSetColor(int color);
int ConsoleWrite(std::string_view text);   // DOS error number, 0 on success
int ConsoleNewline();
void ConsoleClose();                        // resets the colour

}  // namespace hpw
