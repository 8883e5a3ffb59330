// Archives made by Debian's arc, and by hand for the methods it no longer
// writes, extracted by pkxarc byte for byte.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "arc/crc16.h"
#include "arc/lzw_hashed.h"
#include "arc/rle90.h"
#include "crunch_test_encoder.h"
#include "program_fixture.h"

namespace hpw::arc::testing {
namespace {

using namespace std::string_literals;

// The input and the arc command together decide the method, and Stowage states which one the case
// is meant to reach.
struct ArcMadeCase {
  const char* What;
  const char* ArcCommand;  // "a", "as" or "aq"
  std::string Input;
  const char* Stowage;  // as arc's verbose listing names the method
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name on a failure, in
// place of a dump of the struct with its whole input.
void PrintTo(const ArcMadeCase& c, std::ostream* os) { *os << c.What; }

class ArcMadeTest : public ArcProgramTest, public ::testing::WithParamInterface<ArcMadeCase> {};

TEST_P(ArcMadeTest, PkxarcExtractsItByteForByte) {
  const ArcMadeCase& c = GetParam();
  WriteFile("MAILOUT/MSG1.TXT", c.Input);
  ProgramResult made = Shell("MAILOUT", std::string("arc ") + c.ArcCommand + " B0.MO1 MSG1.TXT");
  ASSERT_EQ(made.ExitStatus, 0) << made.Out;
  ProgramResult listed = Shell("MAILOUT", "arc v B0.MO1");
  // Checked before extraction, and fatal: if arc chose another method for this input, the case
  // would otherwise pass without ever running the decoder it is named after.
  ASSERT_EQ(ArcStowage(listed.Out), std::vector<std::string>{c.Stowage}) << listed.Out;
  ProgramResult run = Pkxarc("B0.MO1");
  EXPECT_EQ(run.ExitStatus, 0) << run.Out;
  // Index 4 is the fifth line of the output, which carries the summary. A change in the lines
  // printed before it breaks this check.
  EXPECT_EQ(Words(SplitDosLines(run.Out).at(4), 4, 99), "1 members, 1 extracted");
  // Comparing inside EXPECT_TRUE keeps a mismatch from printing both texts, which run to 497000
  // bytes here.
  EXPECT_TRUE(ReadFile("MAILOUT/X/MSG1.TXT") == c.Input);
}

// With plain "a", the shape of the input steers arc: random bytes stay stored, runs are packed,
// skewed bytes without runs are squeezed and word text is crunched. With "as" and "aq" word text
// is expected stored and squashed instead. The What strings become part of the test names, so they
// must be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Methods, ArcMadeTest,
    ::testing::Values(ArcMadeCase{"stored", "as", WordText(3000, 40), "--"},
                      ArcMadeCase{"stored_random", "a", RandomBytes(3000, 41), "--"},
                      ArcMadeCase{"packed", "a", RandomWithRuns(5000, 42), "Packed"},
                      // arc's squeeze drops the tail of its EOF code; the reader copes.
                      ArcMadeCase{"squeezed", "a", SkewedNoRuns(3000, 43), "Squeezed"},
                      ArcMadeCase{"squeezed_small", "a", SkewedNoRuns(700, 44), "Squeezed"},
                      ArcMadeCase{"crunched", "a", WordText(20000, 45), "Crunched"},
                      ArcMadeCase{"crunched_marker_bytes", "a", std::string(300, '\x90'),
                                  "Crunched"},
                      // Long enough that arc clears its table on the way.
                      ArcMadeCase{"crunched_with_clears", "a", WordText(497000, 46), "Crunched"},
                      ArcMadeCase{"squashed", "aq", WordText(20000, 47), "Squashed"},
                      ArcMadeCase{"squashed_with_clears", "aq", WordText(497000, 48), "Squashed"},
                      ArcMadeCase{"empty", "a", "", "--"}),
    [](const ::testing::TestParamInfo<ArcMadeCase>& info) { return info.param.What; });

// Members of different shapes sit in one archive, so the reader has to step correctly from the end
// of one member's data to the next header, whatever the size or method.
TEST_F(ArcProgramTest, ManyArcMadeMembersComeOutWhole) {
  std::vector<std::string> inputs = {WordText(5000, 50), SkewedNoRuns(2000, 51),
                                     RandomWithRuns(3000, 52), RandomBytes(1000, 53),
                                     WordText(100, 54)};
  std::string names;
  for (size_t i = 0; i < inputs.size(); ++i) {
    std::string name = "MSG" + std::to_string(i) + ".TXT";
    WriteFile("MAILOUT/" + name, inputs[i]);
    // Each name brings its own leading space, so the list can be joined straight onto the archive
    // name in the command.
    names += " " + name;
  }
  ASSERT_EQ(Shell("MAILOUT", "arc a B0.MO1" + names).ExitStatus, 0);
  ProgramResult run = Pkxarc("B0.MO1");
  EXPECT_EQ(run.ExitStatus, 0) << run.Out;
  for (size_t i = 0; i < inputs.size(); ++i) {
    EXPECT_TRUE(ReadFile("MAILOUT/X/MSG" + std::to_string(i) + ".TXT") == inputs[i]) << i;
  }
}

TEST_F(ArcProgramTest, ArcsSqueezeWithACutEofIsReadWhereArcFails) {
  // arc drops the part of the EOF code that does not fit its last byte, so
  // some of its own squeezed members fail its own test.
  std::vector<std::string> inputs;
  std::string names;
  for (int i = 0; i < 8; ++i) {
    // The lengths run from 700 to 2177 bytes in steps of 211, each with its own seed, to vary
    // where the EOF code falls within the last byte.
    inputs.push_back(SkewedNoRuns(700 + 211 * i, 80 + i));
    std::string name = "MSG" + std::to_string(i) + ".TXT";
    WriteFile("MAILOUT/" + name, inputs.back());
    names += " " + name;
  }
  ASSERT_EQ(Shell("MAILOUT", "arc a B0.MO1" + names).ExitStatus, 0);
  ProgramResult listed = Shell("MAILOUT", "arc v B0.MO1");
  // All eight must be squeezed, or a CRC failure below could come from some other method.
  ASSERT_EQ(ArcStowage(listed.Out), std::vector<std::string>(8, "Squeezed")) << listed.Out;
  ProgramResult tested = Shell("MAILOUT", "arc t B0.MO1");
  // Guards the fixture itself: unless arc fails on at least one member, extracting them all would
  // say nothing about a cut EOF.
  ASSERT_NE(tested.Out.find("fails CRC check"), std::string::npos) << "no cut EOF in the fixture";
  ProgramResult run = Pkxarc("B0.MO1");
  EXPECT_EQ(run.ExitStatus, 0) << run.Out;
  for (int i = 0; i < 8; ++i) {
    EXPECT_TRUE(ReadFile("MAILOUT/X/MSG" + std::to_string(i) + ".TXT") == inputs[i]) << i;
  }
}

// Methods 5-7 as old ARC versions wrote them, made with the test encoder.
TestMember CrunchMember(uint8_t method, const std::string& name, const std::string& input) {
  // Method 5 crunches the raw bytes, while 6 and 7 crunch the RLE90 form.
  std::string stage = method == kMethodCrunch5 ? input : RleEncode(input);
  CrunchHash hash = method == kMethodCrunch7 ? CrunchHash::kMultiply : CrunchHash::kSquare;
  // The size and CRC describe the original input, not the RLE90 stage, because the reader checks
  // them after undoing both stages.
  return TestMember{method, name, CrunchEncode(stage, hash), static_cast<uint32_t>(input.size()),
                    Crc16(input)};
}

struct OldCrunchCase {
  uint8_t Method;
  bool NomarchReads;  // nomarch knows 5 and 6, not 7
};

class OldCrunchTest : public ArcProgramTest, public ::testing::WithParamInterface<OldCrunchCase> {};

// The encoder uses the table code from the header under test, so a mistake there could cancel out
// in a plain round trip. Reading the same archive with arc, and with nomarch where it can, checks
// the fixture independently before pkxarc is judged on it.
TEST_P(OldCrunchTest, FixtureIsReadByArcNomarchAndPkxarc) {
  uint8_t method = GetParam().Method;
  std::string small = WordText(3000, 60);
  std::string full_table =
      WordText(150000, 61) + std::string(2000, 'Z');  // runs for the RLE stage too
  WriteFile("MAILOUT/B0.MO1", BuildArchive({CrunchMember(method, "msg1.txt", small),
                                            CrunchMember(method, "msg2.txt", full_table)}));
  ProgramResult tested = Shell("MAILOUT", "arc t B0.MO1");
  EXPECT_EQ(tested.ExitStatus, 0) << tested.Out;
  EXPECT_NE(tested.Out.find("No errors detected"), std::string::npos) << tested.Out;
  if (GetParam().NomarchReads) {
    // A folder of its own keeps nomarch's output apart from the files pkxarc extracts.
    MakeFolder("NOMARCH");
    ProgramResult nomarch = Shell("NOMARCH", "nomarch ../MAILOUT/B0.MO1");
    EXPECT_EQ(nomarch.ExitStatus, 0) << nomarch.Out;
    EXPECT_TRUE(ReadFile("NOMARCH/msg1.txt") == small);
    EXPECT_TRUE(ReadFile("NOMARCH/msg2.txt") == full_table);
  }
  ProgramResult run = Pkxarc("B0.MO1");
  EXPECT_EQ(run.ExitStatus, 0) << run.Out;
  // The members were archived under lower-case names. nomarch's files are looked up that way,
  // pkxarc's in upper case.
  EXPECT_TRUE(ReadFile("MAILOUT/X/MSG1.TXT") == small);
  EXPECT_TRUE(ReadFile("MAILOUT/X/MSG2.TXT") == full_table);
}

INSTANTIATE_TEST_SUITE_P(Methods, OldCrunchTest,
                         ::testing::Values(OldCrunchCase{5, true}, OldCrunchCase{6, true},
                                           OldCrunchCase{7, false}),
                         [](const ::testing::TestParamInfo<OldCrunchCase>& info) {
                           // to_string takes the uint8_t as an integer, so the name ends in the
                           // digit 5, 6 or 7 and not in a control character.
                           return "method" + std::to_string(info.param.Method);
                         });

struct OddLayoutCase {
  const char* What;
  std::string Archive;
};

void PrintTo(const OddLayoutCase& c, std::ostream* os) { *os << c.What; }

class OddLayoutTest : public ArcProgramTest, public ::testing::WithParamInterface<OddLayoutCase> {};

// The common base of the layouts below. Its last two bytes are the end marker, which the
// no_end_marker case cuts off.
const std::string kLayoutMembers =
    BuildArchive({StoredMember("MSG1.TXT", "one"), StoredMember("MSG2.TXT", "two")});

// A layout may add bytes in front, add them behind or lose the end marker, yet the count and both
// contents must come out the same.
TEST_P(OddLayoutTest, PkxarcReadsEveryMember) {
  WriteFile("MAILOUT/B0.MO1", GetParam().Archive);
  ProgramResult run = Pkxarc("B0.MO1");
  EXPECT_EQ(Words(SplitDosLines(run.Out).at(4), 4, 99), "2 members, 2 extracted") << run.Out;
  EXPECT_EQ(ReadFile("MAILOUT/X/MSG1.TXT"), "one");
  EXPECT_EQ(ReadFile("MAILOUT/X/MSG2.TXT"), "two");
}

// Only the method number differs from a stored member. In the ARC format a method 1 header is
// shorter, having no original size, so the second member is found only if the reader steps over
// the first by the right length.
std::string MethodOneFirst() {
  TestMember old = StoredMember("MSG1.TXT", "one");
  old.Method = kMethodOldStored;
  return BuildArchive({old, StoredMember("MSG2.TXT", "two")});
}

// The s suffix matters: these literals contain zero bytes, and a plain C string would end at the
// first one.
INSTANTIATE_TEST_SUITE_P(
    Layouts, OddLayoutTest,
    ::testing::Values(
        OddLayoutCase{"sfx_stub", "\xE9\x10\x00"s + kLayoutMembers},
        OddLayoutCase{"no_end_marker", kLayoutMembers.substr(0, kLayoutMembers.size() - 2)},
        OddLayoutCase{"junk_after_end", kLayoutMembers + "PK\xAA\x55\x10\x00\x00\x00"s},
        OddLayoutCase{"method_one", MethodOneFirst()}),
    [](const ::testing::TestParamInfo<OddLayoutCase>& info) { return info.param.What; });

}  // namespace
}  // namespace hpw::arc::testing
