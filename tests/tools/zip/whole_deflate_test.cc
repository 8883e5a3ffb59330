// pkzip's two ways of deflating a file, in-process with small bounds: held
// whole and deflated in one call (libdeflate) while the file and its
// deflated bytes fit the bounds, through zlib's stream otherwise, from the
// bytes held when the deflated bytes turn out not to fit. Either way the
// member is one that Info-ZIP and pkunzip read back byte for byte.
#include <gtest/gtest.h>
#include <zlib.h>

#include "zip/archive_update.h"
#include "zip/whole_member_codec.h"
#include "zip_test_support.h"

namespace hpw::testing {
namespace {

constexpr size_t kLargest = 256 << 10;
constexpr size_t kBuffers = 320 << 10;

// What libdeflate makes of the bytes in one call, with room for any.
std::string WholeDeflated(const std::string& bytes) {
  zip::WholeCodec codec;
  zip::DeflatedBytes packed;
  const size_t room = zip::DeflateBound(&codec, bytes.size());
  EXPECT_EQ(zip::DeflateWhole(&codec, bytes.data(), bytes.size(), room, &packed), zip::kDeflated);
  zip::FreeWholeCodec(&codec);
  return std::string(packed.Bytes.get(), packed.Size);
}

// What zlib's stream makes of them, as minizip sets it up: raw deflate,
// level 6, memory level 8.
std::string StreamDeflated(const std::string& bytes) {
  z_stream z{};
  EXPECT_EQ(deflateInit2(&z, 6, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY), Z_OK);
  std::string out(deflateBound(&z, bytes.size()), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  z.avail_in = static_cast<uInt>(bytes.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

class WholeDeflateTest : public TempDriveTest {};

TEST_F(WholeDeflateTest, FilesWithinTheBoundsAreDeflatedWholeAndOthersStreamed) {
  enum Way { kWhole, kStreamed };
  struct Case {
    const char* Name;
    std::string Bytes;
    Way Expected;
  };
  const Case cases[] = {
      {"TEXT.TXT", MessageText(1, kLargest), kWhole},
      {"LONGER.TXT", MessageText(2, kLargest + 1), kStreamed},
      // Its deflated bytes need more room than the bounds leave beside it.
      {"NOISE.BIN", NoiseBytes(kLargest, 5), kStreamed},
      // A smaller one gets room for the worst case.
      {"SMALL.BIN", NoiseBytes(kBuffers - kLargest, 6), kWhole},
      {"EMPTY.TXT", "", kWhole},
  };
  MakeFolder("X");
  std::vector<tool::SourceFile> files;
  for (const Case& c : cases) {
    WriteFile(std::string("X/") + c.Name, c.Bytes);
    files.push_back({Host(std::string("X/") + c.Name), c.Name, 0x5A210000});
  }
  const zip::WholeMemberBounds bounds{kLargest, kBuffers};
  const zip::ArchiveUpdate update = zip::UpdateArchive(Host("B0ABC.001"), files, {}, bounds);
  ASSERT_TRUE(update.Ok) << update.Why;

  EXPECT_EQ(RunShell("unzip -tq '" + Host("B0ABC.001") + "'").ExitStatus, 0);
  const std::vector<MemberInfo> members = ReadMembers(Host("B0ABC.001"));
  ASSERT_EQ(members.size(), std::size(cases));
  MakeFolder("OUT");
  EnterFolder("OUT");
  ProgramResult extracted = Pkunzip({"..\\B0ABC.001"});
  EXPECT_EQ(extracted.ExitStatus, 0) << extracted.Out;
  for (size_t i = 0; i < members.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(members[i].Name, c.Name);
    EXPECT_EQ(members[i].Method, Z_DEFLATED);
    EXPECT_TRUE(members[i].Compressed ==
                (c.Expected == kWhole ? WholeDeflated(c.Bytes) : StreamDeflated(c.Bytes)))
        << (c.Expected == kWhole ? "not deflated whole" : "not streamed");
    EXPECT_TRUE(RunShell("unzip -p '" + Host("B0ABC.001") + "' " + c.Name).Out == c.Bytes);
    EXPECT_TRUE(ReadFile(std::string("OUT/") + c.Name) == c.Bytes);
  }
}

}  // namespace
}  // namespace hpw::testing
