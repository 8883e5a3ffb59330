// Members encoded and decoded a piece at a time give the very bytes that
// encoding them whole gave before the codecs streamed: the fingerprints
// below were taken from that code (commit 557ff7e) and pin every stage of
// every method. Pieces of one byte and of odd sizes cross every boundary a
// stage keeps state over.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>

#include "arc/crc16.h"
#include "arc/lzw_dynamic.h"
#include "arc/member_codec.h"
#include "arc/method_choice.h"
#include "arc/rle90.h"
#include "arc/squeeze.h"
#include "crunch_test_encoder.h"
#include "identity_fixtures.h"

namespace hpw::arc::testing {
namespace {

// The size is kept beside the fingerprint so that a mismatch shows at once whether bytes were lost
// or added, or only changed.
struct Pinned {
  size_t Size;
  uint64_t Fingerprint;
};

// The sizes show what each method stores. A crunched member is one byte longer than its LZW body
// (LINE.TXT: 33384 and 33385), a squeezed or packed one equals that stage's pin, and RANDOM.BIN is
// stored as 5000 bytes because even its RLE90 form grew to 5017.
struct PinnedFixture {
  const char* Name;
  Pinned Packed, Squeezed, LzwBody;
  uint8_t Method;
  Pinned Member;
};

// RLE90 bytes, their squeezed form, the LZW body over them, and the member
// EncodeMember chose, for each of IdentityFixtures().
constexpr PinnedFixture kPinned[] = {
    {"EMPTY.TXT",
     {0, 0xcbf29ce484222325ull},
     {7, 0xbaabebe73df10088ull},
     {0, 0xcbf29ce484222325ull},
     kMethodStored,
     {0, 0xcbf29ce484222325ull}},
    {"ONE.TXT",
     {1, 0xaf640c4c86023e1cull},
     {7, 0x1d2a90f5b7b30e64ull},
     {2, 0x093f0207b5cf8994ull},
     kMethodStored,
     {1, 0xaf640c4c86023e1cull}},
    {"LINE.TXT",
     {200000, 0x89ce8f5dd4760daeull},
     {94753, 0xafced147ac39b4f6ull},
     {33384, 0x12732de7735b7e25ull},
     kMethodCrunched,
     {33385, 0x5ed87085399a0dabull}},
    {"RUNS.BIN",
     {35238, 0x867efc2712ea5d68ull},
     {7825, 0x4abd9c46236047f1ull},
     {1516, 0x2b0926406c38df4cull},
     kMethodCrunched,
     {1517, 0x9382f1bb6d16f5feull}},
    {"SKEWED.BIN",
     {20000, 0xa06de99dba842dcbull},
     {9131, 0x4c1bad11fe5eec70ull},
     {10612, 0x816a22d32f569babull},
     kMethodSqueezed,
     {9131, 0x4c1bad11fe5eec70ull}},
    {"PACKED.BIN",
     {11370, 0xe5fd9bb30f2f2b30ull},
     {12389, 0x94d990475c3f4757ull},
     {15588, 0x607b35eab2bd3304ull},
     kMethodPacked,
     {11370, 0xe5fd9bb30f2f2b30ull}},
    {"RANDOM.BIN",
     {5017, 0xcfd8f294de0c053dull},
     {6040, 0x567a37480431555full},
     {6905, 0x594dc90aa0c05c7aull},
     kMethodStored,
     {5000, 0x60c257d2aa9f5e91ull}},
    {"MARKERS.BIN",
     {1408, 0xf717c633defc86aaull},
     {283, 0xdc7f622c5af9f352ull},
     {87, 0x94d86f0b7af06001ull},
     kMethodCrunched,
     {88, 0x789fb0f0277bef2bull}},
    {"ZEROS.BIN",
     {3531, 0xd71d69278bfec807ull},
     {902, 0x8ad59a674a251d64ull},
     {165, 0x2ea4e8741d91e4a9ull},
     kMethodCrunched,
     {166, 0x377b79f38568ef87ull}},
    {"TEXT.TXT",
     {150000, 0x2188d719bc4401adull},
     {73718, 0xa8f7a67d9c078d1dull},
     {25294, 0x32528828241999c0ull},
     kMethodCrunched,
     {25295, 0xd319e00056f915f6ull}},
};

// Both checks are non-fatal, so one run reports every stage that differs; the label tells which
// stage and piece size it was.
void ExpectPinned(const std::string& bytes, Pinned pinned, const std::string& what) {
  EXPECT_EQ(bytes.size(), pinned.Size) << what;
  EXPECT_EQ(Fingerprint(bytes), pinned.Fingerprint) << what;
}

// Each fixture with its pinned bytes.
class IdentityTest : public ::testing::TestWithParam<size_t> {
 protected:
  // The fixtures are built on first use and shared by the tests of the process, so the reference
  // stays valid. They are paired with kPinned by index alone: both lists must keep the same order
  // and length.
  const IdentityFixture& Fixture() const {
    static const std::vector<IdentityFixture> fixtures = IdentityFixtures();
    return fixtures[GetParam()];
  }
  const PinnedFixture& Pins() const { return kPinned[GetParam()]; }
};

TEST_P(IdentityTest, WholeEncodingGivesThePinnedBytes) {
  // Stops the test when the two lists are out of step, as every later comparison would then be
  // against another fixture's pins.
  ASSERT_EQ(Fixture().Name, Pins().Name);
  std::string packed = RleEncode(Fixture().Bytes);
  ExpectPinned(packed, Pins().Packed, "packed");
  // Squeezing and LZW both start from the RLE90 bytes, not from the fixture itself. A fault in the
  // packing therefore fails all the later stages too, and the first failure reported is the one to
  // follow.
  ExpectPinned(SqueezeEncode(packed), Pins().Squeezed, "squeezed");
  // The size reckoned without keeping the output has to agree with the real encoding.
  EXPECT_EQ(SqueezedSize(packed), Pins().Squeezed.Size);
  ExpectPinned(LzwEncode(packed, LzwEncodeOptions{}), Pins().LzwBody, "lzw");
  EncodedMember member = EncodeMember(Fixture().Bytes);
  EXPECT_EQ(member.Method, Pins().Method);
  ExpectPinned(member.Data, Pins().Member, "member");
}

// The input of a fixture, read in pieces as a file would be.
struct PieceInput {
  // Only a view: the string behind it must outlive the input. After a change on the second pass it
  // points into ChangeOnSecondPass of the same object, so the object must then stay where it is.
  std::string_view Bytes;
  size_t At = 0;
  int Rewinds = 0;
  std::string ChangeOnSecondPass;  // given the second time round, when not empty
};

// Counts the rewinds to tell the passes apart: the first starts the planning, the second the
// writing. An additional rewind in either would bring the changed content in at the wrong moment.
bool RewindPieces(void* context) {
  auto* input = static_cast<PieceInput*>(context);
  input->At = 0;
  if (++input->Rewinds == 2 && !input->ChangeOnSecondPass.empty())
    input->Bytes = input->ChangeOnSecondPass;
  return true;
}

// The end of the input is a successful read of zero bytes. At never passes the end of Bytes,
// because a rewind sets it to zero before the content can be swapped for something shorter, so the
// subtraction cannot wrap.
bool ReadPieces(void* context, char* buffer, size_t size, size_t* got) {
  auto* input = static_cast<PieceInput*>(context);
  *got = std::min(size, input->Bytes.size() - input->At);
  std::copy_n(input->Bytes.data() + input->At, *got, buffer);
  input->At += *got;
  return true;
}

bool AppendOutput(void* context, std::string_view bytes) {
  static_cast<std::string*>(context)->append(bytes);
  return true;
}

struct StreamedMember {
  StreamStatus PlanStatus, WriteStatus;
  MemberPlan Plan;
  std::string Data;
};

// Both passes share this one copy of the input, so its rewind count runs on from planning to
// writing. The write is tried whatever the plan's status, and the caller checks both.
StreamedMember EncodeInPieces(PieceInput input, size_t piece) {
  StreamedMember streamed;
  RawInput raw{&input, RewindPieces, ReadPieces};
  streamed.PlanStatus = PlanMember(raw, piece, &streamed.Plan);
  streamed.WriteStatus =
      WritePlannedMember(raw, streamed.Plan, piece, DataOutput{&streamed.Data, AppendOutput});
  return streamed;
}

TEST_P(IdentityTest, EncodingInPiecesGivesThePinnedBytes) {
  const std::string& bytes = Fixture().Bytes;
  for (size_t piece : {size_t{1}, size_t{777}, size_t{65536}}) {
    if (piece == 1 && bytes.size() > 70000) continue;  // slow, and 777 crosses as many kinds
    std::string where = "pieces of " + std::to_string(piece);
    // One encoder serves all the pieces, since a run may begin in one and go on in the next. The
    // end call comes once after the last piece, and also for the empty fixture, where the loop
    // does not run at all.
    RleEncoder runs;
    std::string packed;
    for (size_t at = 0; at < bytes.size(); at += piece)
      RleEncodePiece(&runs, std::string_view(bytes).substr(at, piece), &packed);
    RleEncodeEnd(&runs, &packed);
    ExpectPinned(packed, Pins().Packed, "packed, " + where);

    // The empty last field means the same content is read on both passes.
    StreamedMember streamed = EncodeInPieces(PieceInput{bytes, 0, 0, ""}, piece);
    EXPECT_EQ(streamed.PlanStatus, StreamStatus::kOk);
    EXPECT_EQ(streamed.WriteStatus, StreamStatus::kOk);
    EXPECT_EQ(streamed.Plan.Method, Pins().Method) << where;
    EXPECT_EQ(streamed.Plan.DataSize, Pins().Member.Size) << where;
    // The checksum and the original size describe the bytes before any packing, whatever method
    // was chosen.
    EXPECT_EQ(streamed.Plan.Crc, Crc16(bytes));
    EXPECT_EQ(streamed.Plan.OriginalSize, bytes.size());
    ExpectPinned(streamed.Data, Pins().Member, "member, " + where);
  }
}

// Tries the exact boundary: LINE.TXT crunches to 33385 bytes, so a limit of 33385 keeps the data
// and 33384 drops it.
TEST_P(IdentityTest, TheFirstPassKeepsCrunchedDataThatFitsItsLimit) {
  if (Pins().Method != kMethodCrunched) return;
  for (size_t limit : {Pins().Member.Size, Pins().Member.Size - 1}) {
    PieceInput input{Fixture().Bytes, 0, 0, ""};
    // Only the planning pass runs here, so whatever is kept must already be the complete member.
    MemberPlan plan;
    std::string kept;
    ASSERT_EQ(PlanMember(RawInput{&input, RewindPieces, ReadPieces}, 4096, &plan, &kept, limit),
              StreamStatus::kOk);
    bool fits = limit == Pins().Member.Size;
    EXPECT_EQ(plan.CrunchedKept, fits) << "limit " << limit;
    if (fits) {
      ExpectPinned(kept, Pins().Member, "kept");
    } else {
      // Data that outgrew the limit is dropped whole; no partial member may be left for a caller
      // to write.
      EXPECT_TRUE(kept.empty());
    }
  }
}

// Decodes in pieces: the data handed over piece bytes at a time, the
// output asked for room bytes at a time.
DecodeResult DecodeInPieces(uint8_t method, std::string_view data, size_t limit, size_t piece,
                            size_t room) {
  // The decoder draws on this source until it is finished, so the source has to live as long as
  // the decoding does.
  MemorySource memory{data, piece};
  auto decoder = std::make_unique<MemberDecoder>();
  StartMemberDecoder(decoder.get(), method, SourceOf(&memory), limit);
  DecodeResult result;
  std::string out(room, '\0');
  // Zero bytes ends the loop for a good end and for a failure alike; only the finishing call tells
  // which it was.
  for (size_t got; (got = PullMember(decoder.get(), out.data(), room)) > 0;)
    result.Bytes.append(out.data(), got);
  result.Status = FinishMemberDecoder(decoder.get());
  // The decoder's running size and checksum must cover just the bytes it handed out, even when
  // damaged data or the limit cut the output short.
  EXPECT_EQ(decoder->Size, result.Bytes.size());
  EXPECT_EQ(decoder->Crc, Crc16(result.Bytes));
  return result;
}

TEST_P(IdentityTest, PinnedMembersDecodeBackInPieces) {
  const std::string& bytes = Fixture().Bytes;
  EncodedMember member = EncodeMember(bytes);
  // The pairs put the small side on the input, on the output and on both, so the decoder has to
  // pause in either direction.
  for (auto [piece, room] : {std::pair<size_t, size_t>{1, 1}, {777, 7}, {5, 65536}}) {
    // The product is 1 only for the pair of single bytes, the slow one.
    if (piece * room == 1 && bytes.size() > 70000) continue;
    DecodeResult back = DecodeInPieces(member.Method, member.Data, bytes.size(), piece, room);
    EXPECT_EQ(back.Status, DecodeStatus::kOk);
    EXPECT_TRUE(back.Bytes == bytes) << "pieces " << piece << ", room " << room;
  }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, IdentityTest, ::testing::Range(size_t{0}, std::size(kPinned)),
                         [](const ::testing::TestParamInfo<size_t>& info) {
                           std::string name = kPinned[info.param].Name;
                           // Test names may not contain a dot, so LINE.TXT becomes LINE; the part
                           // before the dot must therefore be unique among the fixtures.
                           return name.substr(0, name.find('.'));
                         });

TEST(StreamedEncodingTest, AFileThatChangesBetweenThePassesIsCaught) {
  std::string first = WordText(5000, 40);
  std::string same_size = first;
  // One flipped bit leaves the length alone, so this case is caught only by looking at the
  // content; the other two also differ in length.
  same_size[2500] ^= 1;
  for (const std::string& second : {same_size, first + "more", first.substr(0, 4000)}) {
    StreamedMember streamed = EncodeInPieces(PieceInput{first, 0, 0, second}, 1000);
    EXPECT_EQ(streamed.PlanStatus, StreamStatus::kOk);
    EXPECT_EQ(streamed.WriteStatus, StreamStatus::kChanged);
  }
}

// Every method's data, valid and made up, decodes in small pieces to what
// it decodes to in one: the same bytes, the same verdict.
TEST(StreamedDecodingTest, PiecesAgreeWithOneGoForEveryMethod) {
  const std::string input = RunEdgeCases().substr(0, 9000) + WordText(9000, 41);
  std::mt19937 random(42);
  for (uint8_t method = 1; method <= 10; ++method) {
    std::string valid = MethodData(method, input);
    std::string damaged = valid;
    // Up to six bytes are changed. The fixed seed makes the damage the same on each run.
    for (int i = 0; i < 6 && !damaged.empty(); ++i) damaged[random() % damaged.size()] ^= 0x5A;
    std::string made_up = RandomBytes(3000, method);
    made_up[0] = '\x0C';
    for (const std::string* data : {&valid, &damaged, &made_up}) {
      // The smaller limit stops the output partway, where both ways of decoding must stop at the
      // same byte with the same status.
      for (size_t limit : {input.size(), input.size() / 3}) {
        DecodeResult whole = DecodeMemberData(method, *data, limit);
        DecodeResult pieces = DecodeInPieces(method, *data, limit, 3, 5);
        EXPECT_EQ(pieces.Status, whole.Status) << int(method) << " limit " << limit;
        EXPECT_TRUE(pieces.Bytes == whole.Bytes) << int(method) << " limit " << limit;
        // Only undamaged data with full room must give the input back, and only up to this method;
        // elsewhere agreement between the two ways is all that is asked.
        if (data == &valid && limit == input.size() && method <= kMethodSquashed) {
          EXPECT_TRUE(whole.Bytes == input) << int(method);
        }
      }
    }
  }
}

}  // namespace
}  // namespace hpw::arc::testing
