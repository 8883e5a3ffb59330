/*
 * Runs the built pkzip program on a temporary drive and judges its archives with Info-ZIP's unzip,
 * libzip and pkunzip. The fixture prepares a MAILOUT folder with an empty work folder X; a test
 * fills X, runs pkzip from MAILOUT, then checks the archive and what is left in X. Because -m-
 * removes the files it packs, expected contents have to be read or built before the run. Failure
 * cases compare the old archive, the work files and the folder listing with their state before the
 * run, so a stray temporary file shows up too.
 */
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <iostream>

#include "zip/whole_member_codec.h"
#include "zip_test_support.h"

namespace hpw::testing {
namespace {

// Zip's DOS time field counts in steps of two seconds. This value is even, so it comes back
// unchanged when a member's time is compared with it; an odd one could not be held exactly.
constexpr time_t kMailTime = 1700000000;

// Re-packing runs in \MAILOUT and moves the files of its work folder X.
class PkzipTest : public TempDriveTest {
 protected:
  void SetUp() override {
    TempDriveTest::SetUp();
    MakeFolder("MAILOUT/X");
    // The archive name and the x\*.* mask given to pkzip are relative to this folder.
    EnterFolder("MAILOUT");
  }
  // The name is used exactly as given, so a test can make a lower-case host file and see what
  // pkzip stores for it.
  void Work(const std::string& name, const std::string& bytes) {
    WriteFileWithTime(Host("MAILOUT/X/" + name), bytes, kMailTime);
  }
  std::vector<std::string> Entries(const std::string& relative) {
    return FolderEntries(Host(relative));
  }
  // Reads from MAILOUT's B0ABC.001 only. No password is passed, so this serves unencrypted
  // members. A failed unzip is recorded but does not stop the test, and whatever was printed is
  // still returned.
  std::string Unzipped(const std::string& member) {
    ProgramResult run = RunShell("unzip -p '" + Host("MAILOUT/B0ABC.001") + "' '" + member + "'");
    EXPECT_EQ(run.ExitStatus, 0) << member << run.Err;
    return run.Out;
  }
  void ExpectInfoZipTestPasses(const std::string& archive) {
    ProgramResult run = RunShell("unzip -tq '" + archive + "'");
    EXPECT_EQ(run.ExitStatus, 0) << run.Out << run.Err;
  }
};

TEST_F(PkzipTest, MovesWorkFilesIntoNewArchiveThatInfoZipAccepts) {
  Work("MSG1.TXT", MessageText(1, 4000));
  Work("msg2.txt", MessageText(2, 10));
  Work("B0NEST.002", NoiseBytes(3000, 7));
  // Read now because the run moves the files away, and listed in the order of names below:
  // B0NEST.002, MSG1.TXT, MSG2.TXT.
  std::string originals[] = {ReadFile("MAILOUT/X/B0NEST.002"), ReadFile("MAILOUT/X/MSG1.TXT"),
                             ReadFile("MAILOUT/X/msg2.txt")};
  // The archive and mask are typed in lower case, yet the checks expect B0ABC.001 on disk and
  // msg2.txt stored as MSG2.TXT.
  ProgramResult run = Pkzip({"-m-", "b0abc.001", "x\\*.*"});
  ASSERT_EQ(run.ExitStatus, 0) << run.Err;
  EXPECT_TRUE(Entries("MAILOUT/X").empty());
  EXPECT_EQ(Entries("MAILOUT"), (std::vector<std::string>{"B0ABC.001", "X"}));
  ExpectInfoZipTestPasses(Host("MAILOUT/B0ABC.001"));
  std::vector<MemberInfo> members = ReadMembers(Host("MAILOUT/B0ABC.001"));
  ASSERT_EQ(members.size(), 3u);
  const char* names[] = {"B0NEST.002", "MSG1.TXT", "MSG2.TXT"};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(members[i].Name, names[i]);
    EXPECT_EQ(members[i].Mtime, kMailTime) << names[i];
    EXPECT_EQ(Unzipped(names[i]), originals[i]) << names[i];
  }
}

TEST_F(PkzipTest, ReplacesMemberOfSameNameAndKeepsOthersAsTheyWere) {
  MakeFolder("SRC");
  for (int i = 1; i <= 3; ++i) {
    std::string name = "MSG" + std::to_string(i) + ".TXT";
    WriteFileWithTime(Host("SRC/" + name), MessageText(i, 3000), kMailTime);
  }
  WriteFileWithTime(Host("SRC/msg4.txt"), "lower", kMailTime);
  WriteFileWithTime(Host("SRC/B0NEST.002"), NoiseBytes(2000, 3), kMailTime);
  InfoZip(Host("SRC"), "-9", Host("MAILOUT/B0ABC.001"), {"MSG1.TXT", "MSG2.TXT", "B0NEST.002"});
  // This second run adds to the same archive, giving the order MSG1.TXT, MSG2.TXT, B0NEST.002,
  // MSG3.TXT, msg4.txt at indexes 0 to 4. Only the last two are encrypted.
  InfoZip(Host("SRC"), "-P secret", Host("MAILOUT/B0ABC.001"), {"MSG3.TXT", "msg4.txt"});
  std::vector<MemberInfo> before = ReadMembers(Host("MAILOUT/B0ABC.001"));
  ASSERT_EQ(before.size(), 5u);

  Work("MSG2.TXT", "rewritten message\r\n");
  // Differs from the stored msg4.txt in case only. The count must stay at five and index 4 must
  // become MSG4.TXT, so names are matched without regard to case and replaced in place.
  Work("MSG4.TXT", "rewritten lower\r\n");
  ProgramResult run = Pkzip({"-m-", "B0ABC.001", "x\\*.*"});
  ASSERT_EQ(run.ExitStatus, 0) << run.Err;
  EXPECT_TRUE(Entries("MAILOUT/X").empty());

  std::vector<MemberInfo> after = ReadMembers(Host("MAILOUT/B0ABC.001"));
  ASSERT_EQ(after.size(), 5u);
  for (size_t i : {0u, 2u, 3u}) {  // MSG1.TXT, B0NEST.002 and the encrypted MSG3.TXT
    EXPECT_EQ(after[i].Name, before[i].Name);
    EXPECT_EQ(after[i].Crc, before[i].Crc) << before[i].Name;
    EXPECT_EQ(after[i].Method, before[i].Method) << before[i].Name;
    EXPECT_EQ(after[i].Compressed, before[i].Compressed) << before[i].Name;
  }
  EXPECT_EQ(after[1].Name, "MSG2.TXT");
  EXPECT_EQ(after[4].Name, "MSG4.TXT");
  EXPECT_EQ(Unzipped("MSG2.TXT"), "rewritten message\r\n");
  EXPECT_EQ(Unzipped("MSG4.TXT"), "rewritten lower\r\n");
  // The password is needed for MSG3.TXT, which pkzip had to carry over without being given one.
  // The replaced MSG4.TXT was already read above without a password.
  EXPECT_EQ(RunShell("unzip -tq -P secret '" + Host("MAILOUT/B0ABC.001") + "'").ExitStatus, 0);
}

// Files up to the largest one held whole are deflated in one piece, larger
// ones streamed (whole_deflate_test.cc shows which way each went); Info-ZIP
// and pkunzip read both back byte for byte, as deflated members ("Defl:N").
TEST_F(PkzipTest, MembersDeflatedWholeOrStreamedAreReadByInfoZip) {
  // 4 << 20 is 4194304 bytes, so WHOLE.TXT has exactly that size and STREAM.TXT has 4194305. The
  // LARGEST and LARGER pair straddles the current default bound in the same way.
  const size_t limit = size_t{4} << 20;  // the bound of the round before
  const size_t largest = static_cast<size_t>(zip::WholeMemberBounds{}.Largest);
  const std::pair<const char*, std::string> cases[] = {
      {"SHORT.TXT", MessageText(1, 3000)},
      {"WHOLE.TXT", MessageText(2, limit)},
      {"STREAM.TXT", MessageText(3, limit + 1)},
      {"NOISE.TXT", NoiseBytes(limit, 9)},
      {"EMPTY.TXT", ""},
      {"LARGEST.TXT", MessageText(4, largest)},
      {"LARGER.TXT", MessageText(5, largest + 1)},
  };
  for (const auto& [name, bytes] : cases) Work(name, bytes);
  ProgramResult run = Pkzip({"-m-", "B0ABC.001", "x\\*.*"});
  ASSERT_EQ(run.ExitStatus, 0) << run.Err;
  ExpectInfoZipTestPasses(Host("MAILOUT/B0ABC.001"));
  ProgramResult listing = RunShell("unzip -v '" + Host("MAILOUT/B0ABC.001") + "'");
  // The move has emptied X, so the files compared below can only come from pkunzip.
  EnterFolder("MAILOUT/X");
  ProgramResult extracted = Pkunzip({"..\\B0ABC.001"});
  EXPECT_EQ(extracted.ExitStatus, 0) << extracted.Out;
  for (const auto& [name, bytes] : cases) {
    // Comparing inside EXPECT_TRUE keeps megabytes of content out of a failure message, which
    // EXPECT_EQ would print.
    EXPECT_TRUE(Unzipped(name) == bytes) << name;
    // The listing shows the original size, two blanks and the method, such as "4194305  Defl:N"
    // for STREAM.TXT. The noise and the empty file must be listed as deflated too, not stored.
    EXPECT_NE(listing.Out.find(std::to_string(bytes.size()) + "  Defl:N"), std::string::npos)
        << name << listing.Out;
    EXPECT_TRUE(ReadFile(std::string("MAILOUT/X/") + name) == bytes) << name;
  }
}

TEST_F(PkzipTest, PlainAddKeepsTheFiles) {
  Work("MSG1.TXT", "one");
  // Without -m- the source file must survive the run.
  ProgramResult run = Pkzip({"B0ABC.001", "X\\MSG1.TXT"});
  ASSERT_EQ(run.ExitStatus, 0) << run.Err;
  EXPECT_EQ(ReadFile("MAILOUT/X/MSG1.TXT"), "one");
  EXPECT_EQ(Unzipped("MSG1.TXT"), "one");
}

TEST_F(PkzipTest, NothingToAddChangesNothing) {
  // No Work call came before this, so X exists but the mask matches nothing. Failing must not
  // leave an empty archive behind.
  ProgramResult run = Pkzip({"-m-", "B0ABC.001", "x\\*.*"});
  EXPECT_NE(run.ExitStatus, 0);
  EXPECT_FALSE(run.Err.empty());
  EXPECT_FALSE(Exists("MAILOUT/B0ABC.001"));
  EXPECT_NE(Pkzip({"-m-", "B0ABC.001", "nowhere\\*.*"}).ExitStatus, 0);
  EXPECT_NE(Pkzip({"-z", "B0ABC.001", "x\\*.*"}).ExitStatus, 0);
}

TEST_F(PkzipTest, UnreadableArchiveIsLeftAloneWithTheFiles) {
  // The text opens with the signature of a zip local header but has no central directory, so a
  // look at the first four bytes alone would take it for an archive.
  WriteFile("MAILOUT/B0ABC.001", "PK\x03\x04 but nothing like a zip archive after that");
  Work("MSG1.TXT", "one");
  std::string before = ReadFile("MAILOUT/B0ABC.001");
  ProgramResult run = Pkzip({"-m-", "B0ABC.001", "x\\*.*"});
  EXPECT_NE(run.ExitStatus, 0);
  EXPECT_NE(run.Err.find("B0ABC.001"), std::string::npos) << run.Err;
  EXPECT_EQ(ReadFile("MAILOUT/B0ABC.001"), before);
  EXPECT_EQ(ReadFile("MAILOUT/X/MSG1.TXT"), "one");
  EXPECT_EQ(Entries("MAILOUT"), (std::vector<std::string>{"B0ABC.001", "X"}));
}

// A folder where the new archive cannot be written: a small tmpfs filled to
// the brim when mounting works, else (through the shell) a file size limit
// below the new archive's size: 100 blocks of 512 or 1024 bytes, where the
// new archive needs some 120 KB.
class FullDisk {
 public:
  explicit FullDisk(const std::string& folder) : folder_(folder) {
    // Mounting needs privileges the test run may lack. A refusal is no error here; it selects the
    // file size limit in Command.
    mounted_ = mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=256k") == 0;
  }
  ~FullDisk() {
    // MNT_DETACH takes the mount out of the tree even while something still uses it. The object is
    // local to the test body, so this runs before the fixture's TearDown.
    if (mounted_) umount2(folder_.c_str(), MNT_DETACH);
  }
  bool Mounted() const { return mounted_; }
  void Fill() {
    if (!mounted_) return;
    // dd has no count, so it writes zeros until the space runs out; its failure is the proof that
    // the disk is full.
    ProgramResult run = RunShell("dd if=/dev/zero of='" + folder_ + "/FILL' bs=1024 2>/dev/null");
    EXPECT_NE(run.ExitStatus, 0) << "dd should have run out of space";
  }
  // The pkzip command, under the file size limit when nothing is mounted.
  std::string Command(const std::string& args) const {
    // The arguments are pasted in unquoted, so callers quote wildcards for the shell themselves.
    std::string pkzip = "exec '" + ProgramPath("pkzip") + "' " + args;
    // The limit set in the shell carries over to pkzip through exec, and the exit status is
    // pkzip's own.
    return mounted_ ? pkzip : "ulimit -f 100 && " + pkzip;
  }

 private:
  std::string folder_;
  bool mounted_ = false;
};

TEST_F(PkzipTest, FailedWriteLeavesOldArchiveAndFilesInPlace) {
  MakeFolder("FULL");
  FullDisk disk(Host("FULL"));
  std::cout << (disk.Mounted() ? "[ full disk: tmpfs ]" : "[ full disk: ulimit -f ]") << "\n";
  MakeFolder("FULL/X");
  WriteFileWithTime(Host("FULL/OLD.BIN"), NoiseBytes(40000, 1), kMailTime);
  // -m deletes OLD.BIN once it is packed, which is why the final listing holds only the archive
  // and X.
  InfoZip(Host("FULL"), "-m", Host("FULL/B0ABC.001"), {"OLD.BIN"});
  WriteFileWithTime(Host("FULL/X/MSG1.TXT"), NoiseBytes(50000, 2), kMailTime);
  WriteFileWithTime(Host("FULL/X/MSG2.TXT"), NoiseBytes(30000, 3), kMailTime);
  // Must follow the preparation above, which needs space itself. Without it about 140,000 of the
  // 262,144 bytes would be free, enough for a new archive of 40,000 + 50,000 + 30,000 bytes of
  // noise.
  disk.Fill();
  std::string before = ReadFile("FULL/B0ABC.001");
  EnterFolder("FULL");

  ProgramResult run = RunShell(disk.Command("-m- B0ABC.001 'x\\*.*'"));
  EXPECT_NE(run.ExitStatus, 0);
  // Passing the file size limit raises SIGXFSZ, which by default ends a process silently, so this
  // also requires that pkzip lives on to report the error.
  EXPECT_NE(run.Err.find("pkzip:"), std::string::npos) << run.Err;
  EXPECT_EQ(ReadFile("FULL/B0ABC.001"), before);
  EXPECT_EQ(ReadFile("FULL/X/MSG1.TXT"), NoiseBytes(50000, 2));
  EXPECT_EQ(ReadFile("FULL/X/MSG2.TXT"), NoiseBytes(30000, 3));
  std::vector<std::string> left = Entries("FULL");
  // FILL is the test's own filler and exists only when the tmpfs was mounted.
  left.erase(std::remove(left.begin(), left.end(), "FILL"), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"B0ABC.001", "X"})) << "no temporary file stays";
  EnterFolder("");
}

}  // namespace
}  // namespace hpw::testing
