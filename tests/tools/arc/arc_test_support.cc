/*
 * Gives the ARC tests listing readers, an archive builder and byte generators. Each generator
 * seeds its own engine from the caller's number, so a test can call it again with the same size
 * and seed to get the expected bytes back.
 */
#include "arc_test_support.h"

#include <cmath>
#include <cstdio>
#include <random>

#include "arc/crc16.h"
#include "text/words.h"

namespace hpw::arc::testing {

std::string Words(const std::string& line, int first, int count) {
  String read(std::string_view(line).substr(0, 80));
  return ExtractWords(read, static_cast<int16_t>(first), static_cast<int16_t>(count)).Str();
}

std::vector<std::string> ArcStowage(const std::string& verbose_listing) {
  std::vector<std::string> methods;
  size_t at = verbose_listing.find("====\n");
  if (at == std::string::npos) return methods;
  at += 5;
  while (at < verbose_listing.size()) {
    size_t end = verbose_listing.find('\n', at);
    std::string line = verbose_listing.substr(at, end - at);
    // Searching backwards from 0 matches only at the line's start; this indented rule closes the
    // member list.
    if (line.rfind("        ====", 0) == 0) break;
    // The stowage column starts at byte 24: "Name(12)  Length(8)  ".
    if (line.size() > 32) {
      std::string stowage = line.substr(24, 8);
      // A blank column becomes an empty entry: the first erase clears it, and in the second npos
      // plus 1 wraps to 0.
      stowage.erase(0, stowage.find_first_not_of(' '));
      stowage.erase(stowage.find_last_not_of(' ') + 1);
      methods.push_back(stowage);
    }
    // Without this, npos plus 1 would restart the scan at byte 0.
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return methods;
}

TestMember StoredMember(const std::string& name, const std::string& bytes) {
  return TestMember{kMethodStored, name, bytes, static_cast<uint32_t>(bytes.size()), Crc16(bytes)};
}

std::string BuildArchive(const std::vector<TestMember>& members) {
  std::string archive;
  for (const TestMember& member : members) {
    MemberHeader header;
    header.Method = member.Method;
    header.Name = member.Name;
    header.CompressedSize = static_cast<uint32_t>(member.Data.size());
    header.DosDate = (46 << 9) | (3 << 5) | 14;  // 14 March 2026
    header.DosTime = (10 << 11) | (30 << 5);
    // Taken as given, like the original size, so a test can lay down a member with a wrong value;
    // the compressed size follows the data.
    header.Crc = member.Crc;
    header.OriginalSize = member.OriginalSize;
    archive += EncodeHeader(header) + member.Data;
  }
  return archive + std::string(kArchiveEnd);
}

std::string WordText(size_t bytes, uint32_t seed) {
  static const char* const kWords[] = {"route", "origin", "message", "hello", "bundle",
                                       "net",   "node",   "the",     "and",   "of"};
  std::mt19937 random(seed);
  std::string text;
  while (text.size() < bytes) {
    text += kWords[random() % 10];
    text += (random() % 12 == 0) ? "\r\n" : " ";
  }
  // The loop overshoots, so the last word or line end may be cut.
  text.resize(bytes);
  return text;
}

std::string SkewedNoRuns(size_t bytes, uint32_t seed) {
  // Few symbols with very unequal frequencies, no runs and no repeated
  // phrases: Huffman codes win over LZW strings. Symbol s has weight about
  // 2^(-s/3).
  std::vector<uint32_t> upto;
  uint32_t total = 0;
  for (int symbol = 0; symbol < 37; ++symbol) {
    // Running sums: symbol 0 adds 65536, symbol 3 adds 32768 and symbol 36 adds 16. A pick falls
    // to the first symbol whose sum exceeds it, and since it is below the total, the search stays
    // inside the table.
    total += static_cast<uint32_t>(65536.0 / std::pow(2.0, symbol / 3.0));
    upto.push_back(total);
  }
  std::mt19937 random(seed);
  std::string text;
  while (text.size() < bytes) {
    uint32_t pick = random() % total;
    size_t symbol = 0;
    while (upto[symbol] <= pick) ++symbol;
    // The largest symbol gives 36 * 7 = 252, so each keeps its own byte value.
    char c = static_cast<char>(symbol * 7);
    size_t n = text.size();
    // A third equal byte in a row is thrown away and drawn again.
    if (n >= 2 && text[n - 1] == c && text[n - 2] == c) continue;
    text.push_back(c);
  }
  return text;
}

std::string RandomBytes(size_t bytes, uint32_t seed) {
  std::mt19937 random(seed);
  std::string data(bytes, '\0');
  for (char& c : data) c = static_cast<char>(random() & 0xFF);
  return data;
}

std::string RandomWithRuns(size_t bytes, uint32_t seed) {
  std::string data = RandomBytes(bytes, seed);
  // Each run lies wholly inside the data, so 500 bytes or fewer get none.
  for (size_t at = 100; at + 400 < data.size(); at += 900) data.replace(at, 400, 400, 'A');
  return data;
}

}  // namespace hpw::arc::testing
