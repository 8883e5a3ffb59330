// Inputs whose encoded bytes are pinned: every stage of every method, runs
// at RLE90's edges, and lines with no line end.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "arc_test_support.h"

namespace hpw::arc::testing {

struct IdentityFixture {
  std::string Name;
  std::string Bytes;
};

// Runs of every length around RLE90's limits (1-3, 254-257, 509-512), of
// 0x90 too, one at the very start, one at the very end, and a long stretch
// of random runs over a few bytes.
inline std::string RunEdgeCases() {
  std::string bytes(5, '\0');
  for (size_t length : {1, 2, 3, 4, 254, 255, 256, 257, 258, 509, 510, 511, 512, 765, 766}) {
    bytes.append(length, 'x');
    bytes.push_back('y');
    bytes.append(length, '\x90');
    bytes.push_back('x');
  }
  bytes +=
      "a\x90"
      "a"
      "aa\x90\x90"
      "aaa"
      "\x90\x00\x00\x00\x01\x90";
  uint32_t state = 12345;
  const char alphabet[] = {'\x90', 'a', '\0', '\xFF', '\x01'};
  while (bytes.size() < 60000) {
    state = state * 1103515245u + 12345u;
    char byte = alphabet[(state >> 16) % 5];
    size_t run = 1 + ((state >> 8) & 0xFF) % ((state & 0x100) ? 300 : 4);
    bytes.append(run, byte);
  }
  bytes.append(300, 'z');
  return bytes;
}

// Word text without line ends: one long line.
inline std::string OneLine(size_t bytes, uint32_t seed) {
  std::string text = WordText(bytes, seed);
  for (char& c : text)
    if (c == '\r' || c == '\n') c = ' ';
  return text;
}

inline std::vector<IdentityFixture> IdentityFixtures() {
  return {
      {"EMPTY.TXT", ""},
      {"ONE.TXT", "Q"},
      {"LINE.TXT", OneLine(200000, 1)},
      {"RUNS.BIN", RunEdgeCases()},
      {"SKEWED.BIN", SkewedNoRuns(20000, 2)},
      {"PACKED.BIN", RandomWithRuns(20000, 3)},
      {"RANDOM.BIN", RandomBytes(5000, 4)},
      {"MARKERS.BIN", std::string(700, '\x90') + "ab" + std::string(3, '\x90')},
      {"ZEROS.BIN", std::string(300000, '\0')},
      {"TEXT.TXT", WordText(150000, 5)},
  };
}

// FNV-1a, 64 bits: a short stand-in for bytes that are pinned.
inline uint64_t Fingerprint(const std::string& bytes) {
  uint64_t hash = 14695981039346656037ull;
  for (char c : bytes) {
    hash ^= static_cast<uint8_t>(c);
    hash *= 1099511628211ull;
  }
  return hash;
}

}  // namespace hpw::arc::testing
