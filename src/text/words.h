// Word-oriented operations over bounded strings. A word is a maximal run of
// bytes other than the blank; positions count from 1. No operation fails:
// out-of-range positions and counts are brought into range by fixed rules.
#pragma once

#include <cstdint>

#include "text/bounded_string.h"

namespace hpw {

int16_t SkipChar(const String& s, int16_t pos, char c);
int16_t ScanChar(const String& s, int16_t pos, char c);
int16_t WordStart(const String& s, int16_t n);
int16_t WordLength(const String& s, int16_t n);
int16_t WordCount(const String& s);
String ExtractWords(const String& s, int16_t first, int16_t count);
int16_t PosFrom(const String& s, const String& sub, int16_t from);
String Replicate(const String& pattern, int n);
String SubString(const String& s, int16_t pos, int16_t count);
String LeftStr(const String& s, int16_t n);
String RightStr(const String& s, int16_t n);
String UpperCase(const String& s);

}  // namespace hpw
