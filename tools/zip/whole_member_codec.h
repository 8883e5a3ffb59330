// Deflate for members small enough to hold whole: libdeflate compresses and
// decompresses a whole buffer in one call, about twice as fast as zlib's
// streaming at no larger output on mail text. Larger members keep zlib's
// streaming, so that memory stays bounded whatever a member's size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

struct libdeflate_compressor;
struct libdeflate_decompressor;

namespace hpw::zip {

// How much the zip tools hold to deflate or inflate a member whole: the
// member's bytes (up to Largest) and its deflated bytes, together at most
// Buffers. pkzip holds a file whole and deflates it into a buffer of at
// most Buffers less the file's size, memory the system hands out untouched,
// so that it costs only the pages the deflated bytes fill; a file whose
// deflated bytes do not fit is deflated again by zlib's stream, from the
// bytes held. pkunzip inflates a member whole when its sizes, as the
// archive states them, fit. Together with the codec's tables (about 0.7 MB
// for deflating) and the program itself (about 1.5 MB) that stays below
// 16 MB; mail text packs to about a quarter, so a text of up to Largest
// fits.
struct WholeMemberBounds {
  uint64_t Largest = uint64_t{10} << 20;
  uint64_t Buffers = uint64_t{13} << 20;
};

// True when a deflated member of these stated sizes may be inflated whole.
bool InflatesWhole(const WholeMemberBounds& bounds, uint64_t inflated, uint64_t stored);

// The codec's state for one archive, made at its first use.
struct WholeCodec {
  libdeflate_compressor* Compressor = nullptr;
  libdeflate_decompressor* Decompressor = nullptr;
};
void FreeWholeCodec(WholeCodec* codec);

// Deflated bytes, in a buffer of the size asked for (not cleared first).
struct DeflatedBytes {
  std::unique_ptr<char[]> Bytes;
  size_t Size = 0;
};

enum DeflateOutcome { kDeflated, kDeflatedTooLarge, kDeflateOutOfMemory };

// The most bytes the deflation of size bytes takes, stored blocks at worst
// (0 when the codec cannot be made).
size_t DeflateBound(WholeCodec* codec, size_t size);

// Deflates in into out (raw deflate, as a zip member stores it), into a
// buffer of room bytes: kDeflatedTooLarge when they do not fit in it,
// kDeflateOutOfMemory when the codec or the buffer cannot be had.
DeflateOutcome DeflateWhole(WholeCodec* codec, const char* in, size_t size, size_t room,
                            DeflatedBytes* out);

// Inflates raw deflate data that must give exactly out_size bytes; false
// when it does not (damaged, shorter or longer data), the caller then
// reads the member the streaming way, which says what is wrong with it.
bool InflateWhole(WholeCodec* codec, const char* in, size_t size, char* out, size_t out_size);

uint32_t Crc32Of(const char* bytes, size_t size);

}  // namespace hpw::zip
