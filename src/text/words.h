// Word-oriented operations over bounded strings. A word is a maximal run of
// bytes other than the blank; positions count from 1. No operation fails:
// out-of-range positions and counts are brought into range by fixed rules.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "text/bounded_string.h"

namespace hpw {

// The first position from pos on (pos below 1 counts as 1) whose byte is not
// c, or Length() + 1 when there is none; pos itself when it lies past the end.
int16_t SkipChar(const String& s, int16_t pos, char c);
// The same for the first byte that is c.
int16_t ScanChar(const String& s, int16_t pos, char c);

// Where word n (from 1) starts, 0 when s has fewer than n words; for n below
// 1 it answers 1, or 0 for an empty s.
int16_t WordStart(const String& s, int16_t n);
// The length of word n, 0 when there is none.
int16_t WordLength(const String& s, int16_t n);
int16_t WordCount(const String& s);

// The text from the start of word first to the end of word first + count -
// 1, or of the last word when s has fewer, with the blanks between the words
// as they stand; empty when s has fewer than first words. A first below 1
// counts as 1, a count below 1 as all the words.
String ExtractWords(const String& s, int16_t first, int16_t count);

// The first position from from on (below 1 counts as 1) where sub starts,
// 0 when there is none; an empty sub is found at from itself while from is
// at most Length() + 1.
int16_t PosFrom(const String& s, const String& sub, int16_t from);

// pattern n times over, cut at the string's capacity; empty for n below 1.
String Replicate(const String& pattern, int n);

// count bytes from position pos (below 1 counts as 1), fewer where s ends;
// empty when pos lies past the end or count is below 1.
String SubString(const String& s, int16_t pos, int16_t count);
// The first or last n bytes, all of s when it is shorter; empty for n below 1.
String LeftStr(const String& s, int16_t n);
String RightStr(const String& s, int16_t n);

// a to z made upper case; every other byte stays.
String UpperCase(const String& s);

// The text cut to at most capacity bytes at a blank, so that no word is cut
// in the middle; a first word longer than that is cut all the same.
std::string FitAtWord(std::string_view text, size_t capacity);

}  // namespace hpw
