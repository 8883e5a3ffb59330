/*
 * Finds, counts and cuts out blank-separated words, with the slicing, repeating and upper-casing
 * that goes with them. SkipChar and ScanChar do the scanning; the word functions alternate them,
 * and ExtractWords turns the positions found into a SubString. Positions count from 1 while Bytes
 * counts from 0, so reads subtract one. Odd arguments are brought into range before any byte is
 * touched.
 */
#include "text/words.h"

namespace hpw {

namespace {

constexpr char kBlank = ' ';

// Checks nothing itself: start must be at least 1 and start + count - 1 at most Length(), and a
// negative count would turn into a huge size_t.
String FromRange(const String& s, int start, int count) {
  String result;
  result.Assign(std::string_view(s.Bytes + start - 1, static_cast<size_t>(count)));
  return result;
}

}  // namespace

int16_t SkipChar(const String& s, int16_t pos, char c) {
  const int length = s.Length();
  if (pos > length) return pos;
  int p = pos < 1 ? 1 : pos;
  while (p <= length && s.Bytes[p - 1] == c) ++p;
  return static_cast<int16_t>(p);
}

int16_t ScanChar(const String& s, int16_t pos, char c) {
  const int length = s.Length();
  if (pos > length) return pos;
  int p = pos < 1 ? 1 : pos;
  while (p <= length && s.Bytes[p - 1] != c) ++p;
  return static_cast<int16_t>(p);
}

int16_t WordStart(const String& s, int16_t n) {
  if (s.Empty()) return 0;
  int16_t position = 1;
  for (int i = 1; i <= n; ++i) {
    position = SkipChar(s, position, kBlank);
    // The last round skips blanks without scanning on, which leaves position on the word's first
    // byte. For "ab  cd" and n = 2 it goes 1, 3, 5.
    if (i < n) position = ScanChar(s, position, kBlank);
  }
  return position > s.Length() ? 0 : position;
}

int16_t WordLength(const String& s, int16_t n) {
  int16_t start = WordStart(s, n);
  if (start == 0) return 0;
  return static_cast<int16_t>(ScanChar(s, start, kBlank) - start);
}

int16_t WordCount(const String& s) {
  if (s.Empty()) return 0;
  int16_t position = 1;
  int16_t count = 0;
  for (;;) {
    position = SkipChar(s, position, kBlank);
    // Trailing blanks carry the skip past the end, so they add no word.
    if (position > s.Length()) break;
    ++count;
    position = ScanChar(s, position, kBlank);
  }
  return count;
}

String ExtractWords(const String& s, int16_t first, int16_t count) {
  const int16_t words = WordCount(s);
  if (words == 0 || first > words) return String();
  if (first < 1) first = 1;
  if (count < 1) count = words;
  // An int, as first + count can exceed int16_t. With 5 words, first 3 and count 0, last is 7 and
  // is then cut to 5.
  int last = first + count - 1;
  if (last > words) last = words;
  const int16_t start = WordStart(s, first);
  const int stop =
      WordStart(s, static_cast<int16_t>(last)) + WordLength(s, static_cast<int16_t>(last));
  return SubString(s, start, static_cast<int16_t>(stop - start));
}

int16_t PosFrom(const String& s, const String& sub, int16_t from) {
  if (from < 1) from = 1;
  const int length = s.Length();
  const int sub_length = sub.Length();
  if (sub_length == 0) return from <= length + 1 ? from : 0;
  const std::string_view text = s.View();
  // When sub is longer than s the bound falls below 1 and the loop does not run.
  for (int p = from; p <= length - sub_length + 1; ++p) {
    if (text.substr(p - 1, sub_length) == sub.View()) return static_cast<int16_t>(p);
  }
  return 0;
}

String Replicate(const String& pattern, int n) {
  // Cutting n first keeps the product below small, and loses nothing: a pattern that is not empty
  // gives at least one byte a round.
  if (n > kMaxStringLength) n = kMaxStringLength;
  String result;
  if (n <= 0 || pattern.Empty()) return result;
  const int total_wanted = pattern.Length() * n;
  const int total = total_wanted < kMaxStringLength ? total_wanted : kMaxStringLength;
  for (int i = 0; i < total; ++i) result.Bytes[i] = pattern.Bytes[i % pattern.Length()];
  result.Len = static_cast<unsigned char>(total);
  return result;
}

String SubString(const String& s, int16_t pos, int16_t count) {
  const int length = s.Length();
  if (pos > length) return String();
  if (pos < 1) pos = 1;
  if (count <= 0) return String();
  const int available = length - pos + 1;
  return FromRange(s, pos, count < available ? count : available);
}

String LeftStr(const String& s, int16_t n) {
  if (n <= 0) return String();
  return FromRange(s, 1, n < s.Length() ? n : s.Length());
}

String RightStr(const String& s, int16_t n) {
  if (n <= 0) return String();
  const int take = n < s.Length() ? n : s.Length();
  return FromRange(s, s.Length() - take + 1, take);
}

String UpperCase(const String& s) {
  String result = s;
  for (int i = 0; i < result.Length(); ++i) {
    char& c = result.Bytes[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  }
  return result;
}

std::string FitAtWord(std::string_view text, size_t capacity) {
  if (text.size() <= capacity) return std::string(text);
  // The search starts at index capacity itself, so a word that ends exactly there is kept: "ab cd
  // ef" at 5 gives "ab cd". A blank at index 0 would leave an empty text, hence the plain cut.
  const size_t blank = text.rfind(' ', capacity);
  if (blank == std::string_view::npos || blank == 0) return std::string(text.substr(0, capacity));
  return std::string(text.substr(0, blank));
}

}  // namespace hpw
