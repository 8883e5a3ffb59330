// Text from outside (mail, member names) made safe to show: control bytes
// written out so that no message can send escape sequences to the sysop's
// terminal, and the PC's characters 128-255 for terminals that speak UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace hpw {

// True when the text holds a control byte (0x00-0x1F or 0x7F).
bool HasControlBytes(std::string_view text);

// The text with every control byte written as \xNN (ESC as \x1B); other
// bytes as they are.
std::string ShownText(std::string_view text);

// The Unicode character that code page 437 shows for a byte of 128-255.
char32_t Cp437Character(unsigned char byte);

// Appends the text to *out with each byte of 128-255 as the UTF-8 form of
// its code page 437 character; bytes below 128 as they are.
void AppendCp437AsUtf8(std::string_view text, std::string* out);

}  // namespace hpw
