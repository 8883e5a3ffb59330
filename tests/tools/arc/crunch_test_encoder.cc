/*
 * Makes fixture data by running a greedy LZW pass over the same hashed slot table the decoder's
 * header declares. CrunchEncode extends the current match byte by byte through FindEntry, collects
 * slot numbers as codes and hands them to PackCodes. MethodData puts the right codec, with or
 * without the RLE90 stage, in front of that for a given method number.
 */
#include "crunch_test_encoder.h"

#include <memory>
#include <vector>

#include "arc/arc_archive.h"
#include "arc/lzw_dynamic.h"
#include "arc/rle90.h"
#include "arc/squeeze.h"

namespace hpw::arc::testing {
namespace {

// The slot holding (predecessor, follower), found the way it was placed:
// from its home slot along the chain of slots taken after it.
bool FindEntry(const CrunchTable& table, uint16_t predecessor, uint8_t follower, uint16_t* slot) {
  uint16_t at = CrunchHomeSlot(table.Hash, predecessor, follower);
  for (size_t steps = 0; steps < kCrunchSlots && table.Used[at]; ++steps) {
    if (table.Predecessor[at] == predecessor && table.Follower[at] == follower) {
      *slot = at;
      return true;
    }
    // A zero link ends the chain. On failure the caller's slot keeps its old value.
    if (table.Next[at] == 0) return false;
    at = table.Next[at];
  }
  return false;
}

// Two 12-bit codes fill three bytes, high bits first: 0x123 and 0x456 become 12 34 56, and a lone
// 0x123 becomes 12 30.
std::string PackCodes(const std::vector<uint16_t>& codes) {
  std::string out;
  for (size_t i = 0; i < codes.size(); i += 2) {
    uint16_t first = codes[i];
    out.push_back(static_cast<char>(first >> 4));
    if (i + 1 == codes.size()) {
      out.push_back(static_cast<char>((first & 0x0F) << 4));  // half a code of padding
      break;
    }
    uint16_t second = codes[i + 1];
    out.push_back(static_cast<char>((first & 0x0F) << 4 | second >> 8));
    out.push_back(static_cast<char>(second & 0xFF));
  }
  return out;
}

}  // namespace

std::string CrunchEncode(std::string_view input, CrunchHash hash) {
  if (input.empty()) return "";
  auto table = std::make_unique<CrunchTable>();
  InitCrunchTable(hash, table.get());
  std::vector<uint16_t> codes;
  uint16_t current = 0;
  // InitCrunchTable has already placed the single bytes, so this lookup finds one.
  FindEntry(*table, kNoPredecessor, static_cast<uint8_t>(input[0]), &current);
  for (size_t i = 1; i < input.size(); ++i) {
    uint8_t byte = static_cast<uint8_t>(input[i]);
    uint16_t longer;
    if (FindEntry(*table, current, byte, &longer)) {
      current = longer;
      continue;
    }
    codes.push_back(current);
    // The new pair goes in only after the code before it is out. Once the additions are used up
    // the table stays frozen and coding goes on with what it holds.
    if (table->Added < kCrunchAdditions) {
      uint16_t ignored;
      AddCrunchEntry(table.get(), current, byte, &ignored);
      ++table->Added;
    }
    FindEntry(*table, kNoPredecessor, byte, &current);
  }
  // The last match is still pending here: "AAA" gives the code for A, then the one for AA.
  codes.push_back(current);
  return PackCodes(codes);
}

std::string MethodData(uint8_t method, const std::string& input) {
  std::string packed = RleEncode(input);
  LzwEncodeOptions squash;
  squash.MaxBits = kSquashMaxBits;
  switch (method) {
    case kMethodPacked: return packed;
    case kMethodSqueezed: return SqueezeEncode(packed);
    case kMethodCrunch5: return CrunchEncode(input, CrunchHash::kSquare);
    case kMethodCrunch6: return CrunchEncode(packed, CrunchHash::kSquare);
    case kMethodCrunch7: return CrunchEncode(packed, CrunchHash::kMultiply);
    case kMethodCrunched:
      // The decoder refuses method 8 data that does not start with this byte.
      return std::string(1, '\x0C').append(LzwEncode(packed, LzwEncodeOptions{}));
    case kMethodSquashed: return LzwEncode(input, squash);
    default: return input;
  }
}

}  // namespace hpw::arc::testing
