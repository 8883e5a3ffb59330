// pkarc run as the system runs it: archives that arc and nomarch accept,
// members replaced while the others keep their bytes, and failures that
// leave everything as it was.
#include <gtest/gtest.h>

#include <string>

#include "arc/arc_archive.h"
#include "arc/crc16.h"
#include "arc/lzw_dynamic.h"
#include "arc/rle90.h"
#include "program_fixture.h"

namespace hpw::arc::testing {
namespace {

using namespace std::string_literals;

// Runs pkarc as a program on a temporary drive and judges the archives by what other readers make
// of them. Most tests write inputs into the work folder, run pkarc with PkarcMove, then check the
// result with arc and nomarch, or parse it with ScanArchive when member order, header fields or
// raw bytes matter. The inputs must be in place before the run, since a move takes them out of the
// work folder. The failure tests compare archive and inputs with their state before the run.
struct Input {
  std::string Name;
  std::string Bytes;
};

class PkarcTest : public ArcProgramTest {
 protected:
  void PutInWorkFolder(const std::vector<Input>& inputs) {
    for (const Input& input : inputs) WriteFile("MAILOUT/X/" + input.Name, input.Bytes);
  }

  // arc t passes, and nomarch extracts every input byte for byte.
  void ExpectArcAndNomarchRead(const std::string& archive, const std::vector<Input>& inputs) {
    ProgramResult tested = Shell("MAILOUT", "arc t " + archive);
    EXPECT_EQ(tested.ExitStatus, 0) << tested.Out;
    EXPECT_NE(tested.Out.find("No errors detected"), std::string::npos) << tested.Out;
    // A folder beside MAILOUT keeps the extracted files apart from the sources, so the comparison
    // below cannot read an input by mistake. The -U switch keeps the names in upper case, as the
    // lookup expects them.
    MakeFolder("NOMARCH");
    ProgramResult extracted = Shell("NOMARCH", "nomarch -U ../MAILOUT/" + archive);
    EXPECT_EQ(extracted.ExitStatus, 0) << extracted.Out;
    for (const Input& input : inputs) {
      // Comparing inside EXPECT_TRUE keeps a mismatch from printing the contents, which run to
      // 300000 bytes for one input; the name is enough to find the member.
      EXPECT_TRUE(ReadFile("NOMARCH/" + input.Name) == input.Bytes) << input.Name;
    }
  }
};

TEST_F(PkarcTest, EveryMethodItWritesPassesArcAndNomarch) {
  // Each input steers the method choice, and the expected list further down follows the same
  // order. MSG5 is the odd one: RLE90 doubles its 700 marker bytes to 1400, since every 0x90
  // becomes 0x90 0x00, yet LZW still makes the result small. The random bytes and the single "Q"
  // gain nothing and are stored, which arc shows as "--".
  std::vector<Input> inputs = {
      {"MSG1.TXT", WordText(8000, 70)},       {"MSG2.TXT", SkewedNoRuns(3000, 71)},
      {"MSG3.TXT", RandomWithRuns(4000, 72)}, {"MSG4.TXT", RandomBytes(2000, 73)},
      {"MSG5.TXT", std::string(700, '\x90')}, {"MSG6.TXT", "Q"},
      {"MSG7.TXT", WordText(300000, 74)}};
  PutInWorkFolder(inputs);
  ProgramResult run = PkarcMove("B0.MO1");
  ASSERT_EQ(run.ExitStatus, 0) << run.Out;
  ProgramResult listed = Shell("MAILOUT", "arc v B0.MO1");
  EXPECT_EQ(ArcStowage(listed.Out), (std::vector<std::string>{"Crunched", "Squeezed", "Packed",
                                                              "--", "Crunched", "--", "Crunched"}))
      << listed.Out;
  ExpectArcAndNomarchRead("B0.MO1", inputs);
  // Moved: the work folder is empty.
  for (const Input& input : inputs) EXPECT_FALSE(Exists("MAILOUT/X/" + input.Name));
}

// Bytes that RLE90 leaves alone and whose adjacent pairs all differ: each
// becomes one LZW code.
std::string OneCodePerByte(size_t count) {
  std::string bytes;
  // Index 0x90 yields 0x91, so 0x91 stands at both 144 and 145. A run of two is too short for
  // RLE90 to pack, and the pair 91 91 occurs nowhere else, so the rule holds at 257 bytes too,
  // where the last pair is FF 00.
  for (size_t i = 0; i < count; ++i)
    bytes.push_back(static_cast<char>(i % 256 == 0x90 ? 0x91 : i % 256));
  return bytes;
}

TestMember CrunchedMember(const std::string& name, const std::string& input,
                          const LzwEncodeOptions& options, size_t expected_body = 0) {
  std::string body = LzwEncode(RleEncode(input), options);
  // Zero means that the caller makes no claim about the size. Otherwise the count covers the LZW
  // codes alone, without the 0x0C byte put in front of them below.
  if (expected_body != 0) {
    EXPECT_EQ(body.size(), expected_body) << name;
  }
  // Size and CRC describe the original input, not the RLE90 output that went into the LZW stage.
  return TestMember{kMethodCrunched, name, "\x0C" + body, static_cast<uint32_t>(input.size()),
                    Crc16(input)};
}

TEST_F(PkarcTest, CrunchedStreamsAtTheEdgesPassArcAndNomarch) {
  LzwEncodeOptions plain, clears;
  clears.ClearAfterCodes = {5, 100, 700, 1000, 3000};
  std::string text = WordText(60000, 76);
  std::vector<Input> inputs = {
      {"MSG1.TXT", OneCodePerByte(256)}, {"MSG2.TXT", OneCodePerByte(257)}, {"MSG3.TXT", text}};
  // The archive is built here without pkarc, so arc, nomarch and pkxarc all face the same chosen
  // streams. 256 codes of 9 bits are 2304 bits, exactly 288 bytes; one more code spills over into
  // 290.
  WriteFile("MAILOUT/B0.MO1", BuildArchive({CrunchedMember("MSG1.TXT", inputs[0].Bytes, plain, 288),
                                            CrunchedMember("MSG2.TXT", inputs[1].Bytes, plain, 290),
                                            CrunchedMember("MSG3.TXT", text, clears)}));
  ExpectArcAndNomarchRead("B0.MO1", inputs);
  ProgramResult run = Pkxarc("B0.MO1");
  EXPECT_EQ(run.ExitStatus, 0) << run.Out;
  for (const Input& input : inputs) EXPECT_TRUE(ReadFile("MAILOUT/X/" + input.Name) == input.Bytes);
}

TEST_F(PkarcTest, AnEmptyFileIsStoredWithSizeAndCrcZero) {
  PutInWorkFolder({{"MSG1.TXT", ""}});
  ASSERT_EQ(PkarcMove("B0.MO1").ExitStatus, 0);
  std::string archive = ReadFile("MAILOUT/B0.MO1");
  ArchiveScan scan = ScanArchive(archive);
  ASSERT_EQ(scan.Members.size(), 1u);
  EXPECT_EQ(scan.Members[0].Header.Method, kMethodStored);
  EXPECT_EQ(scan.Members[0].Header.CompressedSize, 0u);
  EXPECT_EQ(scan.Members[0].Header.Crc, 0);
  // A header of 29 bytes and the two-byte end marker, with no data between them.
  EXPECT_EQ(archive.size(), 29u + 2u);
  ExpectArcAndNomarchRead("B0.MO1", {{"MSG1.TXT", ""}});
}

TEST_F(PkarcTest, ReplacesOneMemberAndKeepsTheOthersBytes) {
  for (const char* name : {"MSG1.TXT", "MSG2.TXT", "MSG3.TXT"}) {
    // The digit in the name serves as the seed, so WordText(4000, '1') gives MSG1.TXT again at the
    // end. These files stay in MAILOUT, outside x\*.*, and the later move does not pick them up.
    WriteFile(std::string("MAILOUT/") + name, WordText(4000, name[3]));
  }
  ASSERT_EQ(Shell("MAILOUT", "arc a B0.MO1 MSG1.TXT MSG2.TXT MSG3.TXT").ExitStatus, 0);
  std::string before = ReadFile("MAILOUT/B0.MO1");
  ArchiveScan old_scan = ScanArchive(before);
  ASSERT_EQ(old_scan.Members.size(), 3u);
  PutInWorkFolder({{"MSG2.TXT", "the rewritten second message"}});
  ASSERT_EQ(PkarcMove("B0.MO1").ExitStatus, 0);
  std::string after = ReadFile("MAILOUT/B0.MO1");
  // The new archive needs its own scan: the second member changes length, so the third starts at
  // another offset than before.
  ArchiveScan scan = ScanArchive(after);
  ASSERT_EQ(scan.Members.size(), 3u);
  EXPECT_EQ(RawMember(after, scan.Members[0]), RawMember(before, old_scan.Members[0]));
  EXPECT_EQ(RawMember(after, scan.Members[2]), RawMember(before, old_scan.Members[2]));
  EXPECT_EQ(scan.Members[1].Header.Name, "MSG2.TXT");
  EXPECT_NE(RawMember(after, scan.Members[1]), RawMember(before, old_scan.Members[1]));
  ExpectArcAndNomarchRead("B0.MO1", {{"MSG1.TXT", WordText(4000, '1')},
                                     {"MSG2.TXT", "the rewritten second message"},
                                     {"MSG3.TXT", WordText(4000, '3')}});
}

TEST_F(PkarcTest, ReplacesAMemberStoredInLowerCaseAndKeepsNameOrder) {
  // Unix arc keeps the case of names; the DOS name decides what is replaced.
  WriteFile("MAILOUT/msg2.txt", "old");
  WriteFile("MAILOUT/zz.txt", "stays");
  ASSERT_EQ(Shell("MAILOUT", "arc a B0.MO1 msg2.txt zz.txt").ExitStatus, 0);
  // The files are written in reverse order, so the sorted result cannot come from the order of
  // creation.
  PutInWorkFolder({{"MSG3.TXT", "three"}, {"MSG2.TXT", "new"}, {"MSG1.TXT", "one"}});
  ASSERT_EQ(PkarcMove("B0.MO1").ExitStatus, 0);
  ArchiveScan scan = ScanArchive(ReadFile("MAILOUT/B0.MO1"));
  std::vector<std::string> names;
  for (const ArchiveMember& member : scan.Members) names.push_back(member.Header.Name);
  EXPECT_EQ(names, (std::vector<std::string>{"MSG1.TXT", "MSG2.TXT", "MSG3.TXT", "zz.txt"}));
}

TEST_F(PkarcTest, AddingWithoutMoveKeepsTheFilesAndSkipsTheArchiveItself) {
  WriteFile("MAILOUT/MSG1.TXT", "one");
  WriteFile("MAILOUT/B0.MO1", BuildArchive({StoredMember("OLD.TXT", "old")}));
  // The pattern also covers B0.MO1 and the folder X. Exactly two members afterwards show that
  // neither was packed.
  ProgramResult run = Shell("MAILOUT", ProgramPath("pkarc") + " B0.MO1 " + ShellQuoted("*.*"));
  ASSERT_EQ(run.ExitStatus, 0) << run.Out;
  ArchiveScan scan = ScanArchive(ReadFile("MAILOUT/B0.MO1"));
  ASSERT_EQ(scan.Members.size(), 2u);
  EXPECT_EQ(scan.Members[0].Header.Name, "MSG1.TXT");
  EXPECT_EQ(scan.Members[1].Header.Name, "OLD.TXT");
  EXPECT_EQ(ReadFile("MAILOUT/MSG1.TXT"), "one");
}

TEST_F(PkarcTest, ADamagedArchiveIsLeftAloneWithTheFiles) {
  std::string damaged = BuildArchive({StoredMember("MSG1.TXT", "one")});
  // The archive is 29 + 3 + 2 = 34 bytes long. Cut to 30, it keeps one data byte where the header
  // promises three.
  damaged.resize(damaged.size() - 4);  // the data now runs past the end
  WriteFile("MAILOUT/B0.MO1", damaged);
  PutInWorkFolder({{"MSG2.TXT", "two"}});
  EXPECT_NE(PkarcMove("B0.MO1").ExitStatus, 0);
  EXPECT_EQ(ReadFile("MAILOUT/B0.MO1"), damaged);
  EXPECT_EQ(ReadFile("MAILOUT/X/MSG2.TXT"), "two");
}

TEST_F(PkarcTest, AFailedWriteLeavesTheArchiveAndTheFiles) {
  // A file size limit makes the new archive's write fail half way, as a
  // full disk would.
  std::string original = BuildArchive({StoredMember("MSG1.TXT", "one")});
  WriteFile("MAILOUT/B0.MO1", original);
  PutInWorkFolder({{"MSG2.TXT", RandomBytes(20000, 75)}});
  // Ignoring XFSZ carries over into pkarc, so the write returns an error instead of the signal
  // ending the program. The limit of 8 blocks is far below the 20000 random bytes, which no method
  // can shrink to fit, but above the small original archive.
  ProgramResult run = Shell("MAILOUT", "trap '' XFSZ; ulimit -f 8; " + ProgramPath("pkarc") +
                                           " -m B0.MO1 " + ShellQuoted("x\\*.*"));
  EXPECT_NE(run.ExitStatus, 0);
  EXPECT_EQ(ReadFile("MAILOUT/B0.MO1"), original);
  EXPECT_TRUE(ReadFile("MAILOUT/X/MSG2.TXT") == RandomBytes(20000, 75));
}

TEST_F(PkarcTest, NoMatchingFilesChangesNothing) {
  EXPECT_NE(PkarcMove("B0.MO1").ExitStatus, 0);
  EXPECT_FALSE(Exists("MAILOUT/B0.MO1"));
}

}  // namespace
}  // namespace hpw::arc::testing
