#include "zip/whole_member_codec.h"

#include <libdeflate.h>

#include <new>

namespace hpw::zip {
namespace {

// Measured on bundles of mail (bench/deflate_levels): level 7 gives output
// no larger than zlib's level 6 on bundles of short messages and within a
// thousandth of it on long texts, in half to two thirds of the time; levels
// 8 and 9 are slower than zlib on long texts, 10 and up far slower.
constexpr int kLevel = 7;

}  // namespace

void FreeWholeCodec(WholeCodec* codec) {
  if (codec->Compressor != nullptr) libdeflate_free_compressor(codec->Compressor);
  if (codec->Decompressor != nullptr) libdeflate_free_decompressor(codec->Decompressor);
  *codec = WholeCodec{};
}

bool MakeCompressor(WholeCodec* codec) {
  if (codec->Compressor == nullptr) codec->Compressor = libdeflate_alloc_compressor(kLevel);
  return codec->Compressor != nullptr;
}

size_t DeflateBound(WholeCodec* codec, size_t size) {
  return MakeCompressor(codec) ? libdeflate_deflate_compress_bound(codec->Compressor, size) : 0;
}

DeflateOutcome DeflateWhole(WholeCodec* codec, const char* in, size_t size, size_t room,
                            DeflatedBytes* out) {
  if (!MakeCompressor(codec)) return kDeflateOutOfMemory;
  // Not cleared: the system's fresh pages cost nothing until written.
  out->Bytes.reset(new (std::nothrow) char[room > 0 ? room : 1]);
  out->Size = 0;
  if (out->Bytes == nullptr) return kDeflateOutOfMemory;
  out->Size = libdeflate_deflate_compress(codec->Compressor, in, size, out->Bytes.get(), room);
  // Even no bytes deflate to some: 0 says they did not fit.
  return out->Size > 0 ? kDeflated : kDeflatedTooLarge;
}

bool InflateWhole(WholeCodec* codec, const char* in, size_t size, char* out, size_t out_size) {
  if (codec->Decompressor == nullptr) codec->Decompressor = libdeflate_alloc_decompressor();
  if (codec->Decompressor == nullptr) return false;
  // Without an out-size answer, libdeflate insists on exactly out_size.
  return libdeflate_deflate_decompress(codec->Decompressor, in, size, out, out_size, nullptr) ==
         LIBDEFLATE_SUCCESS;
}

bool InflatesWhole(const WholeMemberBounds& bounds, uint64_t inflated, uint64_t stored) {
  return inflated <= bounds.Largest && stored <= bounds.Buffers &&
         inflated + stored <= bounds.Buffers;
}

uint32_t Crc32Of(const char* bytes, size_t size) { return libdeflate_crc32(0, bytes, size); }

}  // namespace hpw::zip
