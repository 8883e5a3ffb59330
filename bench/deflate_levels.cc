// Compares zlib's deflate at level 6 (what pkzip used to stream with) with
// libdeflate's whole-buffer deflate at every level, on the files named:
// total output bytes and the time to compress and to decompress all of
// them, repeated until each figure took at least a fraction of a second.
//
//   deflate_levels FILE...          (one set of members, e.g. a bundle's)
#include <libdeflate.h>
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Totals over the whole set of files: the times are seconds for one pass over all of them, not for
// one file.
struct Figures {
  size_t Bytes = 0;
  double CompressSeconds = 0;
  double DecompressSeconds = 0;
};

std::string ReadWhole(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Raw deflate as minizip asks zlib for it: 15-bit window, memory level 8.
std::string ZlibDeflate(const std::string& in, int level) {
  z_stream z{};
  deflateInit2(&z, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  // Asked after deflateInit2, so the bound fits these settings; with that much room a single
  // Z_FINISH call can write the whole stream.
  std::string out(deflateBound(&z, in.size()), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  z.avail_in = static_cast<uInt>(in.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// The caller must have sized `out` to the original length, since a raw stream does not carry it.
// The negative window bits match ZlibDeflate: no zlib header or checksum is expected.
void ZlibInflate(const std::string& in, std::string* out) {
  z_stream z{};
  inflateInit2(&z, -MAX_WBITS);
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  z.avail_in = static_cast<uInt>(in.size());
  z.next_out = reinterpret_cast<Bytef*>(out->data());
  z.avail_out = static_cast<uInt>(out->size());
  inflate(&z, Z_FINISH);
  inflateEnd(&z);
}

// Mean wall time of one call, taken over as many calls as it needs to pass 0.3 s. Work of 0.08 s
// runs four times (0.32 / 4), work of 0.5 s just once. As `spent` starts at 0, there is at least
// one round to divide by.
template <typename Work>
double SecondsPerRound(Work work) {
  int rounds = 0;
  const auto start = Clock::now();
  double spent = 0;
  while (spent < 0.3) {
    work();
    ++rounds;
    spent = std::chrono::duration<double>(Clock::now() - start).count();
  }
  return spent / rounds;
}

Figures Zlib(const std::vector<std::string>& files, int level) {
  Figures f;
  std::vector<std::string> packed;
  // This untimed pass supplies the sizes and the streams that the decompression rounds read.
  for (const std::string& file : files) packed.push_back(ZlibDeflate(file, level));
  for (const std::string& p : packed) f.Bytes += p.size();
  f.CompressSeconds = SecondsPerRound([&] {
    for (const std::string& file : files) ZlibDeflate(file, level);
  });
  // Made before the clock starts, so decompression is timed without allocating its output, whereas
  // each compression round does include its output strings.
  std::vector<std::string> outs;
  for (const std::string& file : files) outs.emplace_back(file.size(), '\0');
  f.DecompressSeconds = SecondsPerRound([&] {
    for (size_t i = 0; i < files.size(); ++i) ZlibInflate(packed[i], &outs[i]);
  });
  return f;
}

// A compressor per member, as a tool that makes one per member would.
std::string LibdeflateDeflate(const std::string& in, int level) {
  libdeflate_compressor* c = libdeflate_alloc_compressor(level);
  std::string out(libdeflate_deflate_compress_bound(c, in.size()), '\0');
  // The compress call is evaluated before resize runs, so it still sees the full bound; the string
  // is then cut to the byte count returned.
  out.resize(libdeflate_deflate_compress(c, in.data(), in.size(), out.data(), out.size()));
  libdeflate_free_compressor(c);
  return out;
}

Figures Libdeflate(const std::vector<std::string>& files, int level) {
  Figures f;
  std::vector<std::string> packed;
  for (const std::string& file : files) packed.push_back(LibdeflateDeflate(file, level));
  for (const std::string& p : packed) f.Bytes += p.size();
  f.CompressSeconds = SecondsPerRound([&] {
    for (const std::string& file : files) LibdeflateDeflate(file, level);
  });
  std::vector<std::string> outs;
  for (const std::string& file : files) outs.emplace_back(file.size(), '\0');
  f.DecompressSeconds = SecondsPerRound([&] {
    for (size_t i = 0; i < files.size(); ++i) {
      // Allocated inside the timed work for each member, as ZlibInflate sets up and ends its
      // stream each time, so both sides pay for their setup.
      libdeflate_decompressor* d = libdeflate_alloc_decompressor();
      // With a null last argument the output must fill the buffer exactly, which is why `outs` has
      // the original sizes.
      libdeflate_deflate_decompress(d, packed[i].data(), packed[i].size(), outs[i].data(),
                                    outs[i].size(), nullptr);
      libdeflate_free_decompressor(d);
    }
  });
  return f;
}

// Each ratio is this row over `base`, so below 1.00 is smaller or faster: 8 ms against a base of
// 10 ms prints 0.80.
void Print(const char* name, int level, const Figures& f, const Figures& base) {
  std::printf("%-10s %2d %10zu %6.3f %10.3f ms %6.2f %10.3f ms %6.2f\n", name, level, f.Bytes,
              static_cast<double>(f.Bytes) / base.Bytes, f.CompressSeconds * 1e3,
              f.CompressSeconds / base.CompressSeconds, f.DecompressSeconds * 1e3,
              f.DecompressSeconds / base.DecompressSeconds);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> files;
  size_t input = 0;
  for (int i = 1; i < argc; ++i) {
    // The files are held in memory, which keeps disk reads out of every timing.
    files.push_back(ReadWhole(argv[i]));
    input += files.back().size();
  }
  std::printf("%zu files, %zu bytes\n", files.size(), input);
  std::printf("%-10s %2s %10s %6s %13s %6s %13s %6s\n", "codec", "lv", "bytes", "size", "compress",
              "time", "decompress", "time");
  // Measured once and shared by every row; its own row, compared with itself, shows ratios of
  // 1.00.
  const Figures base = Zlib(files, 6);
  Print("zlib", 6, base, base);
  for (int level = 1; level <= 12; ++level)
    Print("libdeflate", level, Libdeflate(files, level), base);
  return 0;
}
