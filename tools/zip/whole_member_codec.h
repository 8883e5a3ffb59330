// Deflate for members small enough to hold whole: libdeflate compresses and
// decompresses a whole buffer in one call, about twice as fast as zlib's
// streaming at no larger output on mail text. Larger members keep zlib's
// streaming, so that memory stays bounded whatever a member's size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct libdeflate_compressor;
struct libdeflate_decompressor;

namespace hpw::zip {

// The largest member held whole, in either direction: a member this size
// costs its bytes plus at most as much again for the other side.
constexpr uint64_t kWholeMemberLimit = uint64_t{4} << 20;

// The codec's state for one archive, made at its first use.
struct WholeCodec {
  libdeflate_compressor* Compressor = nullptr;
  libdeflate_decompressor* Decompressor = nullptr;
};
void FreeWholeCodec(WholeCodec* codec);

// Deflates in into *out (raw deflate, as a zip member stores it); false
// only when the codec cannot be made.
bool DeflateWhole(WholeCodec* codec, const char* in, size_t size, std::vector<char>* out);

// Inflates raw deflate data that must give exactly out_size bytes; false
// when it does not (damaged, shorter or longer data), the caller then
// reads the member the streaming way, which says what is wrong with it.
bool InflateWhole(WholeCodec* codec, const char* in, size_t size, char* out, size_t out_size);

uint32_t Crc32Of(const char* bytes, size_t size);

}  // namespace hpw::zip
