// A length-prefixed byte string of fixed capacity, as the system stores all
// of its text. Assigning a longer value keeps its first N bytes; joining two
// strings keeps at most 255 bytes; comparison is exact (bytes and length).
#pragma once

#include <cstring>
#include <string>
#include <string_view>

namespace hpw {

inline constexpr int kMaxStringLength = 255;

template <int N>
struct BoundedString {
  static_assert(N >= 1 && N <= kMaxStringLength, "capacity is 1..255");

  unsigned char Len = 0;
  char Bytes[N] = {};

  constexpr BoundedString() = default;
  BoundedString(std::string_view text) { Assign(text); }
  BoundedString(const char* text) { Assign(std::string_view(text)); }
  BoundedString(const std::string& text) { Assign(text); }
  template <int M>
  BoundedString(const BoundedString<M>& other) {
    Assign(other.View());
  }

  void Assign(std::string_view text) {
    Len = static_cast<unsigned char>(text.size() < N ? text.size() : N);
    if (Len > 0) std::memcpy(Bytes, text.data(), Len);
  }

  static constexpr int Capacity() { return N; }
  int Length() const { return Len; }
  bool Empty() const { return Len == 0; }
  std::string_view View() const { return std::string_view(Bytes, Len); }
  std::string Str() const { return std::string(View()); }

  // 1-based byte access, as positions are counted throughout the system.
  unsigned char At(int position) const { return static_cast<unsigned char>(Bytes[position - 1]); }
};

using String = BoundedString<kMaxStringLength>;

template <int N, int M>
bool operator==(const BoundedString<N>& a, const BoundedString<M>& b) {
  return a.View() == b.View();
}
template <int N>
bool operator==(const BoundedString<N>& a, std::string_view b) {
  return a.View() == b;
}
template <int N>
bool operator==(const BoundedString<N>& a, const char* b) {
  return a.View() == std::string_view(b);
}

// Concatenation, cut at 255 bytes.
inline String Concat(std::string_view a, std::string_view b) {
  String result(a);
  size_t room = kMaxStringLength - result.Len;
  size_t take = b.size() < room ? b.size() : room;
  if (take > 0) std::memcpy(result.Bytes + result.Len, b.data(), take);
  result.Len = static_cast<unsigned char>(result.Len + take);
  return result;
}
template <int N, int M>
String operator+(const BoundedString<N>& a, const BoundedString<M>& b) {
  return Concat(a.View(), b.View());
}
template <int N>
String operator+(const BoundedString<N>& a, std::string_view b) {
  return Concat(a.View(), b);
}
template <int N>
String operator+(const BoundedString<N>& a, const char* b) {
  return Concat(a.View(), b);
}
template <int N>
String operator+(std::string_view a, const BoundedString<N>& b) {
  return Concat(a, b.View());
}
template <int N>
String operator+(const char* a, const BoundedString<N>& b) {
  return Concat(a, b.View());
}

}  // namespace hpw
