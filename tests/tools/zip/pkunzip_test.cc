/*
 * Runs pkunzip against archives made by Info-ZIP, by libzip or by hand and compares its listing,
 * exit status and extracted files with what is expected. A test typically writes its inputs to
 * SRC, packs them into MAILOUT/B0ABC.001 and extracts from inside MAILOUT/X, where the folder's
 * contents show what was written. The listing is read by position: the fifth line, index 4, is the
 * summary or the reason for failure, and member lines follow it. The expected exit status is 0 for
 * success, 1 when a member was skipped or damaged and 2 when the archive could not be read.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "zip/whole_member_codec.h"
#include "zip_test_support.h"

namespace hpw::testing {
namespace {

constexpr time_t kMailTime = 1700000000;  // even: DOS keeps two-second steps

// A bundle in \MAILOUT, extracted inside the work folder \MAILOUT\X.
class PkunzipTest : public TempDriveTest {
 protected:
  void SetUp() override {
    TempDriveTest::SetUp();
    MakeFolder("MAILOUT/X");
    MakeFolder("SRC");
  }
  void Source(const std::string& name, const std::string& bytes) {
    WriteFileWithTime(Host("SRC/" + name), bytes, kMailTime);
  }
  // Leaves MAILOUT/X as the current folder, which a later Pkunzip call in the same test may rely
  // on and some loops undo with EnterFolder(""). The specs take names beginning with M, B or G, so
  // README.TXT, for one, is passed over.
  ProgramResult ExtractMail() {
    EnterFolder("MAILOUT/X");
    return Pkunzip({"..\\B0ABC.001", "M*.*", "B*.*", "G*.*"});
  }
  // The whole folder is compared, so a stray or missing file shows as well as a wrong one.
  // Directory order is unspecified, hence the sort.
  std::vector<std::string> WorkFolder() {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(Host("MAILOUT/X"))) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }
  bool HasLine(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }
};

TEST_F(PkunzipTest, ExtractsInfoZipBundleByteForByteWithListingTheSystemReads) {
  std::string binary;
  // 31 is odd, so i * 31 % 256 runs through all 256 byte values, among them CR, LF, NUL and the
  // DOS end-of-text 0x1A, which a text-mode copy would spoil.
  for (int i = 0; i < 3000; ++i) binary += static_cast<char>(i * 31 % 256);
  Source("MSG1.TXT", MessageText(1, 5000));
  Source("MSG2.TXT", "");
  Source("B0NEST.002", binary);
  Source("README.TXT", "not mail");
  InfoZip(Host("SRC"), "", Host("MAILOUT/B0ABC.001"),
          {"MSG1.TXT", "MSG2.TXT", "B0NEST.002", "README.TXT"});

  ProgramResult run = ExtractMail();
  EXPECT_EQ(run.ExitStatus, 0) << run.Err;
  std::vector<std::string> lines = ExpectDosLines(run.Out);
  // Five lines of heading and summary plus one for each of the three extracted members;
  // README.TXT, which no spec matches, gets no line.
  ASSERT_EQ(lines.size(), 8u) << run.Out;
  EXPECT_EQ(lines[0], "PKUNZIP  hopward zip extractor");
  EXPECT_FALSE(Word(lines[1], 7).empty());
  EXPECT_NE(Word(lines[1], 7), "1.1");
  EXPECT_EQ(lines[2], "");
  EXPECT_EQ(lines[3], "");
  EXPECT_EQ(lines[4], "Reading zip archive ..\\B0ABC.001: 4 members, 3 extracted");
  EXPECT_EQ(Word(lines[4], 5), "4");
  EXPECT_TRUE(HasLine(lines, "  Extracting: MSG1.TXT"));
  EXPECT_TRUE(HasLine(lines, "  Extracting: MSG2.TXT"));
  EXPECT_TRUE(HasLine(lines, "  Extracting: B0NEST.002"));
  EXPECT_EQ(WorkFolder(), (std::vector<std::string>{"B0NEST.002", "MSG1.TXT", "MSG2.TXT"}));
  for (const char* name : {"MSG1.TXT", "MSG2.TXT", "B0NEST.002"}) {
    EXPECT_EQ(ReadFile(std::string("MAILOUT/X/") + name), ReadFile(std::string("SRC/") + name))
        << name;
    EXPECT_EQ(FileTime(Host(std::string("MAILOUT/X/") + name)), kMailTime) << name;
  }
}

// The end records are found by reading backwards from the end of the file
// in steps of a kilobyte, through the archive's comment, over a 64 KiB read
// buffer: archives smaller and larger than that buffer, with comments up to
// the longest zip allows, all read whole.
TEST_F(PkunzipTest, FindsTheEndRecordsWhereverTheReadBufferEnds) {
  struct Layout {
    size_t MessageBytes;
    size_t CommentBytes;
  };
  // The first three archives end a little under 64 KiB, a little over it and past two buffers;
  // 65535 is the longest comment the end record's 16-bit length can state.
  const Layout layouts[] = {{60000, 0},    {66000, 0},    {140000, 0},
                            {3000, 40000}, {3000, 65000}, {70000, 65535}};
  for (const Layout& layout : layouts) {
    SCOPED_TRACE(std::to_string(layout.MessageBytes) + " bytes, comment " +
                 std::to_string(layout.CommentBytes));
    std::filesystem::remove_all(Host("MAILOUT/X"));
    MakeFolder("MAILOUT/X");
    // zip adds to an archive that exists, which would carry the last round's comment and members
    // along.
    std::filesystem::remove(Host("MAILOUT/B0ABC.001"));
    Source("MSG1.TXT", MessageText(1, layout.MessageBytes));
    Source("MSG2.TXT", MessageText(2, 2000));
    // Stored, so that the archive's size follows the message's.
    InfoZip(Host("SRC"), "-0", Host("MAILOUT/B0ABC.001"), {"MSG1.TXT", "MSG2.TXT"});
    if (layout.CommentBytes > 0) {
      const std::string command = "head -c " + std::to_string(layout.CommentBytes) +
                                  " /dev/zero | tr '\\0' c | zip -q -z '" +
                                  Host("MAILOUT/B0ABC.001") + "'";
      ProgramResult comment = RunShell(command);
      ASSERT_EQ(comment.ExitStatus, 0) << command << "\n" << comment.Err;
    }
    ProgramResult run = ExtractMail();
    EXPECT_EQ(run.ExitStatus, 0) << run.Err;
    EXPECT_EQ(ExpectDosLines(run.Out)[4],
              "Reading zip archive ..\\B0ABC.001: 2 members, 2 extracted");
    EXPECT_EQ(ReadFile("MAILOUT/X/MSG1.TXT"), ReadFile("SRC/MSG1.TXT"));
    EXPECT_EQ(ReadFile("MAILOUT/X/MSG2.TXT"), ReadFile("SRC/MSG2.TXT"));
    // Steps out of the folder that the next round deletes and makes again.
    EnterFolder("");
  }
}

TEST_F(PkunzipTest, ExtractsEverythingWithoutSpecsAndOverwrites) {
  Source("MSG1.TXT", "new");
  Source("readme", "doc");
  InfoZip(Host("SRC"), "", Host("MAILOUT/B0ABC.001"), {"MSG1.TXT", "readme"});
  // Longer than the new contents, so leftover bytes would show if the file were written over
  // without being cut.
  WriteFile("MAILOUT/X/MSG1.TXT", "old and longer");
  EnterFolder("MAILOUT/X");
  // A lower-case name finds the upper-case file, and the summary repeats the name as typed. The
  // member stored as readme is written as README.
  ProgramResult run = Pkunzip({"..\\b0abc.001"});
  EXPECT_EQ(run.ExitStatus, 0) << run.Err;
  EXPECT_EQ(ExpectDosLines(run.Out)[4],
            "Reading zip archive ..\\b0abc.001: 2 members, 2 extracted");
  EXPECT_EQ(ReadFile("MAILOUT/X/MSG1.TXT"), "new");
  EXPECT_EQ(ReadFile("MAILOUT/X/README"), "doc");
}

TEST_F(PkunzipTest, EncryptedMembersAreSkippedWithTheWarningTheSystemCounts) {
  Source("MSG1.TXT", MessageText(1, 800));
  Source("MSG2.TXT", MessageText(2, 900));
  Source("MSG3.TXT", MessageText(3, 700));
  // Two calls build one mixed archive: zip adds the second pair, encrypted with -P, to the archive
  // that already holds MSG2.TXT in the clear.
  InfoZip(Host("SRC"), "", Host("MAILOUT/B0ABC.001"), {"MSG2.TXT"});
  InfoZip(Host("SRC"), "-P secret", Host("MAILOUT/B0ABC.001"), {"MSG1.TXT", "MSG3.TXT"});

  ProgramResult run = ExtractMail();
  EXPECT_EQ(run.ExitStatus, 1);
  std::vector<std::string> lines = ExpectDosLines(run.Out);
  ASSERT_GE(lines.size(), 5u);
  EXPECT_EQ(lines[4], "Reading zip archive ..\\B0ABC.001: 3 members, 1 extracted");
  int warnings = 0;
  for (size_t i = 5; i < lines.size(); ++i) {
    // The words are numbered from 1: "pkunzip: warning: Skipping encrypted member MSG1.TXT" has
    // Skipping as word 3, encrypted as 4 and the name as 6.
    if (Word(lines[i], 3) + " " + Word(lines[i], 4) != "Skipping encrypted") continue;
    EXPECT_EQ(lines[i], "pkunzip: warning: Skipping encrypted member " + Word(lines[i], 6));
    EXPECT_TRUE(Word(lines[i], 6) == "MSG1.TXT" || Word(lines[i], 6) == "MSG3.TXT") << lines[i];
    ++warnings;
  }
  EXPECT_EQ(warnings, 2) << run.Out;
  EXPECT_EQ(WorkFolder(), std::vector<std::string>{"MSG2.TXT"});
  EXPECT_EQ(ReadFile("MAILOUT/X/MSG2.TXT"), ReadFile("SRC/MSG2.TXT"));
}

TEST_F(PkunzipTest, HostileStoredNamesNeverWriteOutsideTheWorkFolder) {
  LibzipArchive(Host("MAILOUT/B0ABC.001"), {{"../../EVIL", "1"},
                                            {"/ETC/X", "2"},
                                            {"C:\\AUTOEXEC.BAT", "3"},
                                            {"folder/", ""},
                                            {"toolongname.text", "4"},
                                            {"M>B.TXT", "5"},
                                            {"M*.*", "6"},
                                            {"sub/../msg1.txt", "7"}});
  // A link planted under a member's name must be replaced, not written through.
  WriteFile("VICTIM", "precious");
  ASSERT_EQ(symlink(Host("VICTIM").c_str(), Host("MAILOUT/X/MSG1.TXT").c_str()), 0);
  EnterFolder("MAILOUT/X");
  ProgramResult run = Pkunzip({"..\\B0ABC.001"});
  EXPECT_EQ(run.ExitStatus, 1);
  std::vector<std::string> lines = ExpectDosLines(run.Out);
  // Folders and drive letters are cut off and the rest is upper-cased, so ../../EVIL becomes EVIL
  // and sub/../msg1.txt becomes MSG1.TXT. Four names survive that way; folder/ is an entry with
  // nothing to write, and three are refused: one does not fit 8.3, the others hold > or *.
  EXPECT_EQ(lines[4], "Reading zip archive ..\\B0ABC.001: 8 members, 4 extracted");
  EXPECT_EQ(WorkFolder(), (std::vector<std::string>{"AUTOEXEC.BAT", "EVIL", "MSG1.TXT", "X"}));
  EXPECT_EQ(ReadFile("MAILOUT/X/EVIL"), "1");
  EXPECT_EQ(ReadFile("MAILOUT/X/MSG1.TXT"), "7");
  EXPECT_EQ(ReadFile("VICTIM"), "precious");
  // Taken literally from MAILOUT/X, ../../EVIL would land in the drive's root.
  EXPECT_FALSE(Exists("EVIL"));
  EXPECT_FALSE(Exists("MAILOUT/EVIL"));
  for (const char* refused : {"toolongname.text", "M>B.TXT", "M*.*"}) {
    EXPECT_TRUE(HasLine(lines, std::string("pkunzip: warning: Skipping member ") + refused +
                                   ": not a valid DOS file name"))
        << refused << "\n"
        << run.Out;
  }
}

// The listing is read back as DOS text: a line ends at CR and a 0x1A ends
// it all. A stored name must not be able to start a line of its own (here
// one the system would count as an encrypted member) or hide the lines
// after it.
TEST_F(PkunzipTest, StoredNamesCannotAddOrHideListingLines) {
  LibzipArchive(Host("MAILOUT/B0ABC.001"),
                {{"a\r\npkunzip: warning: Skipping encrypted member FAKE.MSG", "1"},
                 {"stop\x1Ahere", "2"},
                 {"x y", "3"},
                 {"MSG1.TXT", "4"}});
  EnterFolder("MAILOUT/X");
  ProgramResult run = Pkunzip({"..\\B0ABC.001"});
  EXPECT_EQ(run.ExitStatus, 1);
  EXPECT_EQ(run.Out.find('\x1A'), std::string::npos);
  std::vector<std::string> lines = ExpectDosLines(run.Out);
  ASSERT_EQ(lines.size(), 9u) << run.Out;
  // Control characters and blanks come out as \x and two hex digits, so the name stays one word on
  // one line, and word 4 of the warning is "member", not "encrypted".
  EXPECT_EQ(lines[5],
            "pkunzip: warning: Skipping member "
            "a\\x0D\\x0Apkunzip:\\x20warning:\\x20Skipping\\x20encrypted\\x20member"
            "\\x20FAKE.MSG: not a valid DOS file name");
  EXPECT_EQ(lines[6], "pkunzip: warning: Skipping member stop\\x1Ahere: not a valid DOS file name");
  EXPECT_EQ(lines[7], "pkunzip: warning: Skipping member x\\x20y: not a valid DOS file name");
  EXPECT_EQ(lines[8], "  Extracting: MSG1.TXT");
}

// Flips one byte of a member stored without compression, inside the archive.
void CorruptStoredMember(const std::string& archive, const std::string& content) {
  std::string bytes = ReadHostFile(archive);
  // Finding the text as it was written works because the member is stored; a deflated one would
  // not contain it.
  size_t at = bytes.find(content);
  ASSERT_NE(at, std::string::npos);
  // One flipped bit in the middle leaves the sizes and offsets right, so the archive still opens
  // and the CRC is what fails.
  bytes[at + content.size() / 2] ^= 0x20;
  WriteHostFile(archive, bytes);
}

TEST_F(PkunzipTest, MemberFailingItsCrcIsReportedAndNotWritten) {
  std::string damaged = MessageText(1, 600);
  Source("MSG1.TXT", damaged);
  Source("MSG2.TXT", MessageText(2, 600));
  InfoZip(Host("SRC"), "-0", Host("MAILOUT/B0ABC.001"), {"MSG1.TXT", "MSG2.TXT"});
  CorruptStoredMember(Host("MAILOUT/B0ABC.001"), damaged);
  // Must survive, so the data has to pass its check before the file of that name is replaced.
  WriteFile("MAILOUT/X/MSG1.TXT", "earlier copy");

  ProgramResult run = ExtractMail();
  EXPECT_EQ(run.ExitStatus, 1);
  std::vector<std::string> lines = ExpectDosLines(run.Out);
  EXPECT_EQ(lines[4], "Reading zip archive ..\\B0ABC.001: 2 members, 1 extracted");
  EXPECT_TRUE(HasLine(lines, "pkunzip: warning: member MSG1.TXT fails CRC check")) << run.Out;
  EXPECT_EQ(ReadFile("MAILOUT/X/MSG1.TXT"), "earlier copy");
  EXPECT_EQ(ReadFile("MAILOUT/X/MSG2.TXT"), ReadFile("SRC/MSG2.TXT"));

  ProgramResult test = Pkunzip({"-t", "..\\B0ABC.001"});
  std::vector<std::string> tested = ExpectDosLines(test.Out);
  EXPECT_TRUE(HasLine(tested, "pkunzip: warning: member MSG1.TXT fails CRC check"));
  EXPECT_TRUE(HasLine(tested, "  Testing: MSG2.TXT  OK"));
  EXPECT_EQ(tested[4], "Reading zip archive ..\\B0ABC.001: 2 members, 1 tested OK");
}

// Info-ZIP's deflated members, up to the largest one inflated whole and
// past it, come out byte for byte; one whose CRC does not match its data is
// reported and not written, whichever way it was read.
TEST_F(PkunzipTest, DeflatedMembersInOnePieceOrStreamedAreCheckedAlike) {
  const size_t limit = size_t{4} << 20;  // the bound of the round before
  // Taken from the codec, so the cases below follow the bound if it changes.
  const size_t largest = static_cast<size_t>(zip::WholeMemberBounds{}.Largest);
  struct Case {
    const char* Name;
    size_t Size;
    bool WrongCrc;
  };
  // Sizes at a bound and one byte past it put a member on either side of the choice between
  // inflating whole and streaming; both routes also get a wrong CRC.
  const Case cases[] = {
      {"MSG1.TXT", 3000, false},        {"MSG2.TXT", limit, false},
      {"MSG3.TXT", limit + 1, false},   {"MSG4.TXT", 3000, true},
      {"MSG5.TXT", limit + 1, true},    {"MSG6.TXT", largest, false},
      {"MSG7.TXT", largest + 1, false}, {"MSG8.TXT", largest, true},
      {"MSG9.TXT", largest + 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // Otherwise zip would add to the previous round's archive, and ReadMembers()[0] might be
    // another member.
    std::filesystem::remove(Host("MAILOUT/B0ABC.001"));
    Source(c.Name, MessageText(static_cast<int>(c.Size % 97), c.Size));
    InfoZip(Host("SRC"), "-6", Host("MAILOUT/B0ABC.001"), {c.Name});
    if (c.WrongCrc) {
      const uint32_t crc = ReadMembers(Host("MAILOUT/B0ABC.001"))[0].Crc;
      std::string archive = ReadFile("MAILOUT/B0ABC.001");
      const std::string stored(reinterpret_cast<const char*>(&crc), 4);  // little-endian host
      const std::string other = {static_cast<char>(stored[0] ^ 1), stored[1], stored[2], stored[3]};
      // zip keeps the CRC in both the member's local header and the central directory, so both
      // must change to agree. The replaced bytes no longer match, which lets the loop end.
      for (size_t at = archive.find(stored); at != std::string::npos; at = archive.find(stored))
        archive.replace(at, 4, other);
      WriteFile("MAILOUT/B0ABC.001", archive);
    }
    ProgramResult run = ExtractMail();
    std::vector<std::string> lines = ExpectDosLines(run.Out);
    const std::string target = std::string("MAILOUT/X/") + c.Name;
    if (c.WrongCrc) {
      EXPECT_EQ(run.ExitStatus, 1);
      EXPECT_TRUE(
          HasLine(lines, std::string("pkunzip: warning: member ") + c.Name + " fails CRC check"))
          << run.Out;
      // A streamed member's CRC is known after its last byte, so whatever was written by then must
      // not remain under the target name.
      EXPECT_FALSE(std::filesystem::exists(Host(target)));
    } else {
      EXPECT_EQ(run.ExitStatus, 0) << run.Out;
      EXPECT_EQ(ReadFile(target), ReadFile(std::string("SRC/") + c.Name));
    }
    std::filesystem::remove(Host(std::string("SRC/") + c.Name));
    EnterFolder("");
  }
}

TEST_F(PkunzipTest, UnreadableArchiveGivesItsReasonOnTheSummaryLine) {
  struct Case {
    const char* Bytes;  // nullptr: no archive at all
    const char* Reason;
  };
  const Case cases[] = {{"this is no zip archive at all, just text", "not a zip archive"},
                        {nullptr, "file not found"}};
  EnterFolder("MAILOUT/X");
  for (const Case& c : cases) {
    unlink(Host("MAILOUT/B0ABC.001").c_str());
    if (c.Bytes != nullptr) WriteFile("MAILOUT/B0ABC.001", c.Bytes);
    ProgramResult run = Pkunzip({"..\\B0ABC.001", "M*.*"});
    EXPECT_EQ(run.ExitStatus, 2);
    std::vector<std::string> lines = ExpectDosLines(run.Out);
    // Without a readable archive the listing stops at the summary line, where the reason stands in
    // place of the counts.
    ASSERT_EQ(lines.size(), 5u) << run.Out;
    EXPECT_EQ(lines[4], std::string("Reading zip archive ..\\B0ABC.001: ") + c.Reason);
    EXPECT_TRUE(WorkFolder().empty());
  }
}

TEST_F(PkunzipTest, TestAndListWriteNothing) {
  Source("MSG1.TXT", MessageText(1, 100));
  InfoZip(Host("SRC"), "", Host("MAILOUT/B0ABC.001"), {"MSG1.TXT"});
  EnterFolder("MAILOUT/X");
  ProgramResult test = Pkunzip({"-t", "..\\B0ABC.001"});
  EXPECT_EQ(test.ExitStatus, 0);
  EXPECT_EQ(ExpectDosLines(test.Out).back(), "  Testing: MSG1.TXT  OK");
  ProgramResult list = Pkunzip({"-v", "..\\B0ABC.001"});
  EXPECT_EQ(list.ExitStatus, 0);
  // The listing line starts with the member's name and its uncompressed size, 100 bytes here.
  EXPECT_EQ(Word(ExpectDosLines(list.Out).back(), 1), "MSG1.TXT");
  EXPECT_EQ(Word(ExpectDosLines(list.Out).back(), 2), "100");
  EXPECT_TRUE(WorkFolder().empty());
  EXPECT_NE(Pkunzip({"-q", "..\\B0ABC.001"}).ExitStatus, 0);
}

// A bundle of 8 GiB and more (sparse here) is read by its true size, never
// its size modulo 2^32: an archive after 8 GiB of other bytes is read as
// Info-ZIP reads it, one followed by them is none, since its end record is
// not at the end.
TEST_F(PkunzipTest, BundlesPastFourGibibytesAreReadByTheirTrueSize) {
  // The cast comes before the shift, since 8 << 30 is 2^33 and overflows a 32-bit int.
  constexpr off_t kEightGibibytes = off_t{8} << 30;
  Source("MSG1.TXT", MessageText(1, 3000));
  InfoZip(Host("SRC"), "", Host("SRC/SMALL.ZIP"), {"MSG1.TXT"});
  const std::string zip = ReadFile("SRC/SMALL.ZIP");
  struct SizeCase {
    const char* Label;
    bool ArchiveLast;
    const char* Summary;
    int Status;
  };
  // Both files are 8 GiB plus the small archive, and 8 GiB is twice 2^32, so a size cut to 32 bits
  // would be exactly the small archive's. The second case would then pass for a sound archive. In
  // the first, offsets stored in the archive count from its own start, so the reader has to add
  // the 8 GiB before it.
  const SizeCase cases[] = {
      {"archive after 8 GiB", true, "1 members, 1 extracted", 0},
      {"archive before 8 GiB", false, "not a zip archive", 2},
  };
  for (const SizeCase& c : cases) {
    SCOPED_TRACE(c.Label);
    // Output of the first round would break the check that the second writes nothing.
    std::filesystem::remove(Host("MAILOUT/X/MSG1.TXT"));
    const std::string bundle = Host("MAILOUT/B0ABC.001");
    WriteHostFile(bundle, c.ArchiveLast ? "" : zip);
    // truncate lengthens the file with a hole that reads as zeros and takes almost no disk space.
    // The archive is then appended after 8 GiB, or already stands before them.
    ASSERT_EQ(truncate(bundle.c_str(), kEightGibibytes + (c.ArchiveLast ? 0 : off_t(zip.size()))),
              0);
    if (c.ArchiveLast) {
      std::FILE* file = std::fopen(bundle.c_str(), "ab");
      ASSERT_EQ(std::fwrite(zip.data(), 1, zip.size(), file), zip.size());
      std::fclose(file);
    }
    ASSERT_EQ(std::filesystem::file_size(bundle), uint64_t(kEightGibibytes) + zip.size());
    ProgramResult run = ExtractMail();
    std::vector<std::string> lines = SplitDosLines(run.Out);
    ASSERT_GE(lines.size(), 5u) << run.Out;
    EXPECT_EQ(lines[4], std::string("Reading zip archive ..\\B0ABC.001: ") + c.Summary);
    EXPECT_EQ(run.ExitStatus, c.Status) << run.Err;
    // Info-ZIP's word on the same file: read (with a warning for the bytes
    // before it), or no zip archive.
    const int info_zip = RunShell("unzip -tq '" + bundle + "' >/dev/null 2>&1").ExitStatus;
    EXPECT_EQ(info_zip, c.ArchiveLast ? 1 : 9);
    if (c.ArchiveLast) {
      EXPECT_EQ(ReadFile("MAILOUT/X/MSG1.TXT"), MessageText(1, 3000));
    } else {
      EXPECT_FALSE(Exists("MAILOUT/X/MSG1.TXT"));
    }
    std::filesystem::remove(bundle);
  }
}

}  // namespace
}  // namespace hpw::testing
