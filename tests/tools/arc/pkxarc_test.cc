// pkxarc run as the system runs it: the listing read by line and word,
// damaged and hostile members, and what lands in the work folder.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <ostream>
#include <set>
#include <string>

#include "arc/crc16.h"
#include "arc/method_choice.h"
#include "platform/dos_time.h"
#include "program_fixture.h"

namespace hpw::arc::testing {
namespace {

using namespace std::string_literals;

// Runs pkxarc in the work folder on archives built by the tests and reads its listing by line and
// word. SplitDosLines gives the lines: index 4 holds the archive name and the summary, and member
// lines start at index 5. The exit status is checked along with them: 0 for a clean run, 1 when a
// member or a later part of the archive is bad, 2 when no archive could be read. Each archive has
// to be written before the run, and the files in MAILOUT/X are looked at after it.
class PkxarcTest : public ArcProgramTest {
 protected:
  // Every file below the drive root, as relative paths.
  std::set<std::string> AllFiles() const {
    std::set<std::string> files;
    std::error_code error;
    // The error_code forms end the walk on a failure instead of throwing. Folders are entered in
    // the set as well, so a folder made by mistake would also show up as a difference.
    for (auto it = std::filesystem::recursive_directory_iterator(root_, error);
         it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
      files.insert(std::filesystem::relative(it->path(), root_, error).string());
    }
    return files;
  }
};

// Words 5 and 6 of a line are "fails CRC" exactly when the system takes the
// line for a damaged member.
bool MarksFailedCrc(const std::string& line) { return Words(line, 5, 2) == "fails CRC"; }

TEST_F(PkxarcTest, ListingHasTheShapeTheListingCheckReads) {
  TestMember bad = StoredMember("MSG2.TXT", "second message");
  // Only the recorded CRC is changed. The data stays whole, which is why the extracted file can
  // still be compared with the original text below.
  bad.Crc ^= 0x1234;
  WriteFile("MAILOUT/B0ABCD.MO1", BuildArchive({StoredMember("MSG1.TXT", "first message"), bad,
                                                StoredMember("MSG3.TXT", "third")}));
  ProgramResult run = Pkxarc("B0ABCD.MO1");
  EXPECT_EQ(run.ExitStatus, 1);  // a member failed its check
  ASSERT_EQ(run.Out.substr(run.Out.size() - 2), "\r\n");
  std::vector<std::string> lines = SplitDosLines(run.Out);
  ASSERT_GE(lines.size(), 9u);
  EXPECT_NE(Words(lines[1], 7, 1), "1.1");
  EXPECT_EQ(lines[2], "");
  EXPECT_EQ(lines[3], "");
  EXPECT_EQ(Words(lines[4], 1, 3), "Reading archive ..\\B0ABCD.MO1:");
  // Word 4 onwards is the summary; 99 is simply more words than the line has. The member with the
  // wrong CRC counts as extracted, because it is written too.
  EXPECT_EQ(Words(lines[4], 4, 99), "3 members, 3 extracted");
  int marked = 0;
  for (size_t i = 5; i < lines.size(); ++i) {
    EXPECT_EQ(lines[i].find('\n'), std::string::npos);
    if (!MarksFailedCrc(lines[i])) continue;
    ++marked;
    EXPECT_EQ(Words(lines[i], 4, 1), "MSG2.TXT");
  }
  EXPECT_EQ(marked, 1);
  // The damaged member is written all the same, as are the others.
  EXPECT_EQ(ReadFile("MAILOUT/X/MSG2.TXT"), "second message");
  EXPECT_EQ(ReadFile("MAILOUT/X/MSG1.TXT"), "first message");
  EXPECT_EQ(ReadFile("MAILOUT/X/MSG3.TXT"), "third");
}

TEST_F(PkxarcTest, ADamagedCrunchedMemberFailsItsCheckAndIsWrittenAnyway) {
  std::string text = WordText(6000, 90);
  EncodedMember encoded = EncodeMember(text);
  // The member is labelled kMethodCrunched by hand below, so the test makes sense only if
  // EncodeMember really chose that method.
  ASSERT_EQ(encoded.Method, kMethodCrunched);
  // An XOR with a nonzero value is sure to change the byte. Size and CRC still belong to the
  // intact text, so the damage has to show in the check.
  encoded.Data[encoded.Data.size() / 2] ^= 0x55;
  WriteFile("MAILOUT/B0.MO1", BuildArchive({TestMember{kMethodCrunched, "MSG1.TXT", encoded.Data,
                                                       encoded.OriginalSize, encoded.Crc},
                                            StoredMember("MSG2.TXT", "fine")}));
  std::vector<std::string> lines = SplitDosLines(Pkxarc("B0.MO1").Out);
  EXPECT_EQ(Words(lines.at(4), 4, 99), "2 members, 2 extracted");
  int marked = 0;
  for (const std::string& line : lines) {
    if (MarksFailedCrc(line)) {
      ++marked;
      EXPECT_EQ(Words(line, 4, 1), "MSG1.TXT");
    }
  }
  EXPECT_EQ(marked, 1);
  EXPECT_TRUE(Exists("MAILOUT/X/MSG1.TXT"));
  EXPECT_FALSE(ReadFile("MAILOUT/X/MSG1.TXT") == text);
  EXPECT_EQ(ReadFile("MAILOUT/X/MSG2.TXT"), "fine");
}

TEST_F(PkxarcTest, ExtractsOnlyWhatTheSpecsMatchAndRestoresTheTime) {
  WriteFile("MAILOUT/B0.MO1",
            BuildArchive({StoredMember("bundle.su0", "b"), StoredMember("GATE.ZIP", "g"),
                          StoredMember("MSG1.TXT", "m"), StoredMember("OTHER.DAT", "o")}));
  WriteFile("MAILOUT/X/MSG1.TXT", "an older copy that gets replaced");
  // The default patterns cover names in M, B and G. OTHER.DAT matches none and is left out without
  // counting as a failure, so the status stays 0. The stored bundle.su0 matches B*.* whatever its
  // case and lands under its upper-case name.
  ProgramResult run = Pkxarc("B0.MO1");
  EXPECT_EQ(run.ExitStatus, 0) << run.Out;
  EXPECT_EQ(Words(SplitDosLines(run.Out).at(4), 4, 99), "4 members, 3 extracted");
  EXPECT_EQ(ReadFile("MAILOUT/X/BUNDLE.SU0"), "b");
  EXPECT_EQ(ReadFile("MAILOUT/X/GATE.ZIP"), "g");
  EXPECT_EQ(ReadFile("MAILOUT/X/MSG1.TXT"), "m");
  EXPECT_FALSE(Exists("MAILOUT/X/OTHER.DAT"));
  struct stat info;
  // The expected value below holds the DOS date in the high 16 bits and the time in the low 16.
  // Years count from 1980, so 46 means 2026, and the seconds field is left at 0.
  ASSERT_EQ(stat(Host("MAILOUT/X/MSG1.TXT").c_str(), &info), 0);
  // BuildArchive dates its members 14 March 2026, 10:30:00.
  EXPECT_EQ(info.st_mtime,
            UnpackDosDateTime(((46u << 9 | 3u << 5 | 14u) << 16) | (10u << 11 | 30u << 5)));
}

TEST_F(PkxarcTest, TestModeChecksWithoutWriting) {
  TestMember bad = StoredMember("MSG2.TXT", "two");
  bad.Crc ^= 1;
  WriteFile("MAILOUT/B0.MO1", BuildArchive({StoredMember("MSG1.TXT", "one"), bad}));
  // The switch has to stand before the archive name, while Pkxarc puts its extra arguments after
  // it, so the command is put together here.
  ProgramResult run = RunShell(ProgramPath("pkxarc") + " -t " + ShellQuoted("..\\B0.MO1"),
                               {.Folder = Host("MAILOUT/X")});
  std::vector<std::string> lines = SplitDosLines(run.Out);
  // Test mode counts only the members that pass, unlike extraction, where a damaged member still
  // counts as extracted.
  EXPECT_EQ(Words(lines.at(4), 4, 99), "2 members, 1 tested OK");
  EXPECT_EQ(lines.at(5), "  Testing: MSG1.TXT  OK");
  EXPECT_TRUE(MarksFailedCrc(lines.at(6)));
  EXPECT_FALSE(Exists("MAILOUT/X/MSG1.TXT"));
  EXPECT_FALSE(Exists("MAILOUT/X/MSG2.TXT"));
}

TEST_F(PkxarcTest, ListModeNamesTheMembersWithoutWriting) {
  WriteFile("MAILOUT/B0.MO1",
            BuildArchive({StoredMember("MSG1.TXT", "one"), StoredMember("OTHER.DAT", "o")}));
  ProgramResult run = RunShell(ProgramPath("pkxarc") + " -v " + ShellQuoted("..\\B0.MO1"),
                               {.Folder = Host("MAILOUT/X")});
  EXPECT_EQ(run.ExitStatus, 0);
  std::vector<std::string> lines = SplitDosLines(run.Out);
  // Five lines up to and including the summary, then one for each member. No patterns are given,
  // so OTHER.DAT is listed too.
  ASSERT_EQ(lines.size(), 7u) << run.Out;
  EXPECT_EQ(Words(lines[4], 4, 99), "2 members");
  EXPECT_EQ(Words(lines[5], 1, 1), "MSG1.TXT");
  EXPECT_EQ(Words(lines[5], 2, 1), "3");  // original size
  EXPECT_EQ(Words(lines[5], 3, 1), "Stored");
  EXPECT_EQ(Words(lines[6], 1, 1), "OTHER.DAT");
  EXPECT_FALSE(Exists("MAILOUT/X/MSG1.TXT"));
}

struct UnreadableCase {
  const char* What;
  const char* Bytes;  // nullptr: no archive at all
  // The length is given apart from the text so that exactly these bytes are written: cut_header is
  // 2 + 8 = 10 bytes, with no closing zero.
  size_t Length;
  const char* Reason;
};

// GoogleTest finds this overload through the namespace of the type and prints the case name
// instead of the raw fields.
void PrintTo(const UnreadableCase& c, std::ostream* os) { *os << c.What; }

class PkxarcUnreadableTest : public PkxarcTest,
                             public ::testing::WithParamInterface<UnreadableCase> {};

TEST_P(PkxarcUnreadableTest, GivesTheReasonOnLineFive) {
  const UnreadableCase& c = GetParam();
  // A null pointer leaves the archive out altogether, while an empty string with length 0 makes an
  // empty file. The two cases expect different reasons.
  if (c.Bytes != nullptr) WriteFile("MAILOUT/B0.MO1", std::string(c.Bytes, c.Length));
  ProgramResult run = Pkxarc("B0.MO1");
  EXPECT_EQ(run.ExitStatus, 2) << "no archive could be read";
  std::vector<std::string> lines = SplitDosLines(run.Out);
  // The listing ends with the reason; no member lines may follow it.
  ASSERT_EQ(lines.size(), 5u) << run.Out;
  EXPECT_EQ(Words(lines[4], 1, 3), "Reading archive ..\\B0.MO1:");
  EXPECT_EQ(Words(lines[4], 4, 99), c.Reason);
}

// cut_header starts with the 0x1A that opens a member, so it is taken for an ARC archive, but 10
// bytes cannot hold the 29-byte header. The damage is therefore reported at offset 0 and not as a
// foreign format.
INSTANTIATE_TEST_SUITE_P(
    Archives, PkxarcUnreadableTest,
    ::testing::Values(UnreadableCase{"missing", nullptr, 0, "file not found"},
                      UnreadableCase{"zip", "PK\x03\x04zipdata", 11, "not an ARC archive"},
                      UnreadableCase{"empty_file", "", 0, "not an ARC archive"},
                      UnreadableCase{"cut_header", "\x1A\x02MSG1.TXT", 10, "damaged at 0"}),
    [](const ::testing::TestParamInfo<UnreadableCase>& info) { return info.param.What; });

TEST_F(PkxarcTest, DamageAfterSomeMembersKeepsTheCountsAndSaysWhere) {
  std::string archive = BuildArchive({StoredMember("MSG1.TXT", "one")});
  archive.resize(archive.size() - 2);  // drop the end marker
  archive += "\x1A\x02MSG2"s;          // then a header that is cut off
  WriteFile("MAILOUT/B0.MO1", archive);
  ProgramResult run = Pkxarc("B0.MO1");
  // One member was read before the damage, so the status is 1 and not the 2 of an archive that
  // gives nothing.
  EXPECT_EQ(run.ExitStatus, 1);
  std::string summary = Words(SplitDosLines(run.Out).at(4), 4, 99);
  // The first member takes 29 header bytes and 3 data bytes, so the broken header begins at offset
  // 32.
  EXPECT_EQ(summary, "1 members, 1 extracted; damaged at 32");
  EXPECT_EQ(ReadFile("MAILOUT/X/MSG1.TXT"), "one");
}

TEST_F(PkxarcTest, SkipsUnknownMethodsAndCutDataWithAReason) {
  TestMember odd = StoredMember("MSG2.TXT", "distilled");
  // Only the method number is changed. The compressed size still holds, so the reader can step
  // over the data and reach MSG3.TXT.
  odd.Method = 11;
  std::string archive =
      BuildArchive({StoredMember("MSG1.TXT", "one"), odd, StoredMember("MSG3.TXT", "three")});
  WriteFile("MAILOUT/B0.MO1", archive);
  ProgramResult run = Pkxarc("B0.MO1");
  std::vector<std::string> lines = SplitDosLines(run.Out);
  EXPECT_EQ(run.ExitStatus, 1);
  EXPECT_EQ(Words(lines.at(4), 4, 99), "3 members, 2 extracted");
  int skipped = 0;
  for (const std::string& line : lines) {
    // A skipped member must not carry the CRC mark, since the system would then take it for a
    // damaged one.
    EXPECT_FALSE(MarksFailedCrc(line)) << line;
    if (line.find("MSG2.TXT") != std::string::npos &&
        line.find("unknown method 11") != std::string::npos) {
      ++skipped;
    }
  }
  EXPECT_EQ(skipped, 1);
  EXPECT_FALSE(Exists("MAILOUT/X/MSG2.TXT"));
  EXPECT_EQ(ReadFile("MAILOUT/X/MSG3.TXT"), "three");

  // The last member's data cut short: skipped, not written half.
  WriteFile("MAILOUT/B0.MO2", BuildArchive({StoredMember("MSG4.TXT", "four")}).substr(0, 29 + 2));
  // The cut at 31 bytes leaves the header whole and two of the four data bytes.
  lines = SplitDosLines(Pkxarc("B0.MO2").Out);
  ASSERT_GE(lines.size(), 6u);
  EXPECT_NE(lines[5].find("data runs past the end"), std::string::npos) << lines[5];
  EXPECT_FALSE(MarksFailedCrc(lines[5]));
  EXPECT_FALSE(Exists("MAILOUT/X/MSG4.TXT"));
}

struct HostileName {
  const char* What;
  std::string Stored;
  const char* WrittenAs;  // nullptr: skipped
};

void PrintTo(const HostileName& c, std::ostream* os) { *os << c.What; }

class PkxarcHostileNameTest : public PkxarcTest,
                              public ::testing::WithParamInterface<HostileName> {};

TEST_P(PkxarcHostileNameTest, NeverWritesOutsideTheFolder) {
  const HostileName& c = GetParam();
  WriteFile("MAILOUT/B0.MO1", BuildArchive({StoredMember(c.Stored, "payload")}));
  // Taken after the archive is written, so that only what pkxarc itself creates counts as added.
  std::set<std::string> before = AllFiles();
  // With no patterns every member is wanted. The default ones would pass over names such as EVIL
  // before the name check came into play.
  ProgramResult run = Pkxarc("B0.MO1", "");
  std::set<std::string> after = AllFiles();
  std::set<std::string> added;
  for (const std::string& file : after) {
    if (before.count(file) == 0) added.insert(file);
  }
  std::vector<std::string> lines = SplitDosLines(run.Out);
  // The stored name "fails CRC x" contains the very words of the mark, so a listing that printed
  // it unchanged could be misread as a failed check.
  for (const std::string& line : lines) EXPECT_FALSE(MarksFailedCrc(line)) << line;
  if (c.WrittenAs == nullptr) {
    EXPECT_TRUE(added.empty());
    ASSERT_GE(lines.size(), 6u);
    EXPECT_NE(lines[5].find("not a valid DOS file name"), std::string::npos) << lines[5];
  } else {
    EXPECT_EQ(added, std::set<std::string>{std::string("MAILOUT/X/") + c.WrittenAs});
  }
}

// A name with a path is reduced to its last part and written in the work folder, as ../../EVIL
// becomes EVIL. A name whose last part is no DOS file name is skipped with a reason.
INSTANTIATE_TEST_SUITE_P(
    Names, PkxarcHostileNameTest,
    ::testing::Values(HostileName{"parent_path", "../../EVIL", "EVIL"},
                      HostileName{"absolute_path", "/ETC/X", "X"},
                      HostileName{"drive_path", "C:\\AUTO.BAT", "AUTO.BAT"},
                      // Longer than the name field: cut to "C:\AUTOEXEC.", no valid name.
                      HostileName{"drive_path_cut", "C:\\AUTOEXEC.BAT", nullptr},
                      HostileName{"wildcards", "*.*", nullptr},
                      HostileName{"redirect", "A>B.TXT", nullptr},
                      HostileName{"dot_dot", "..", nullptr}, HostileName{"empty", "", nullptr},
                      HostileName{"blanks", "fails CRC x", nullptr},
                      HostileName{"control_byte", "A\x01.TXT", nullptr}),
    [](const ::testing::TestParamInfo<HostileName>& info) { return info.param.What; });

TEST_F(PkxarcTest, APlantedSymlinkIsReplacedNotFollowed) {
  WriteFile("OUTSIDE.TXT", "precious");
  // The link sits under the name about to be extracted. Opening that name for writing would follow
  // it and overwrite OUTSIDE.TXT.
  ASSERT_EQ(symlink(Host("OUTSIDE.TXT").c_str(), Host("MAILOUT/X/MSG1.TXT").c_str()), 0);
  WriteFile("MAILOUT/B0.MO1", BuildArchive({StoredMember("MSG1.TXT", "from the archive")}));
  ProgramResult run = Pkxarc("B0.MO1");
  EXPECT_EQ(run.ExitStatus, 0) << run.Out;
  EXPECT_EQ(ReadFile("OUTSIDE.TXT"), "precious");
  // IsRegularFile uses lstat, so a link that was still there would fail this check even though its
  // target is a regular file.
  EXPECT_TRUE(IsRegularFile("MAILOUT/X/MSG1.TXT"));
  EXPECT_EQ(ReadFile("MAILOUT/X/MSG1.TXT"), "from the archive");
}

// A bundle of 8 GiB and more (sparse here) is read by its true size, never
// its size modulo 2^32: an archive with 8 GiB of other bytes after its end
// marker is read whole, and those bytes are noted as what they are.
TEST_F(PkxarcTest, ABundlePastFourGibibytesIsReadByItsTrueSize) {
  const std::string archive =
      BuildArchive({StoredMember("MSG1.TXT", "first message"), StoredMember("MSG2.TXT", "second")});
  WriteFile("MAILOUT/B0ABCD.MO1", archive);
  const std::string bundle = Host("MAILOUT/B0ABCD.MO1");
  // Growing the file with truncate takes up hardly any disk space, and the added bytes read as
  // zeros. The archive is 79 bytes long and 8 GiB is twice 2^32, so a size kept in 32 bits would
  // come out as exactly 79. Both members would still extract then; only the note about bytes after
  // the end marker tells the difference.
  ASSERT_EQ(truncate(bundle.c_str(), (off_t{8} << 30) + off_t(archive.size())), 0);
  ProgramResult run = Pkxarc("B0ABCD.MO1");
  EXPECT_EQ(run.ExitStatus, 0) << run.Out << run.Err;
  std::vector<std::string> lines = SplitDosLines(run.Out);
  ASSERT_GE(lines.size(), 5u) << run.Out;
  EXPECT_EQ(Words(lines[4], 4, 99), "2 members, 2 extracted");
  EXPECT_NE(
      std::find(lines.begin(), lines.end(), "pkxarc: note: bytes after the end marker ignored"),
      lines.end())
      << run.Out;
  EXPECT_EQ(ReadFile("MAILOUT/X/MSG1.TXT"), "first message");
  EXPECT_EQ(ReadFile("MAILOUT/X/MSG2.TXT"), "second");
}

}  // namespace
}  // namespace hpw::arc::testing
