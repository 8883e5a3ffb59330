// Archives of 65,535 members and more, where the end record's 16-bit count
// no longer holds the count: read from Info-ZIP's archives, and written so
// that Info-ZIP reads them. The members are empty, and the archives are
// made once for every test here.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/dos_lines.h"
#include "zip_test_support.h"

namespace hpw::testing {
namespace {

namespace fs = std::filesystem;

constexpr int kMostMembers = 65536;

// Info-ZIP's archives of 65,534, 65,535 and 65,536 empty members, made in
// a memory file system where there is one: most of the time goes to making
// the files.
class ManyMembersTest : public TempDriveTest {
 protected:
  static void SetUpTestSuite() {
    std::string folder =
        fs::is_directory("/dev/shm") ? "/dev/shm/hpw-many-XXXXXX" : "/tmp/hpw-many-XXXXXX";
    ASSERT_NE(mkdtemp(folder.data()), nullptr);
    made_ = folder;
    fs::create_directory(made_ + "/m");
    std::string list;
    for (int i = 1; i <= kMostMembers; ++i) {
      const std::string name = "F" + std::to_string(i);
      close(open((made_ + "/m/" + name).c_str(), O_WRONLY | O_CREAT, 0644));
      list += name + "\n";
    }
    WriteHostFile(made_ + "/list", list);
    const std::string made = "cd '" + made_ + "/m' && zip -q -0 -X ../I65536.ZIP -@ <../list" +
                             " && cd .. && cp I65536.ZIP I65535.ZIP && zip -q -d I65535.ZIP F1" +
                             " && cp I65535.ZIP I65534.ZIP && zip -q -d I65534.ZIP F2";
    ASSERT_EQ(RunShell(made).ExitStatus, 0);
    fs::remove_all(made_ + "/m");
  }
  static void TearDownTestSuite() { fs::remove_all(made_); }

  void SetUp() override {
    TempDriveTest::SetUp();
    MakeFolder("MAILOUT/X");
    EnterFolder("MAILOUT");
  }

  // Info-ZIP's archive of count members, as B0ABC.001.
  void InfoZipBundle(int count) {
    fs::copy_file(made_ + "/I" + std::to_string(count) + ".ZIP", Host("MAILOUT/B0ABC.001"),
                  fs::copy_options::overwrite_existing);
  }

  // What pkunzip -t says of the bundle on line 5, and its exit status.
  std::string PkunzipTested(int* status) {
    const ProgramResult run = Pkunzip({"-t", "B0ABC.001"});
    *status = run.ExitStatus;
    const std::vector<std::string> lines = SplitDosLines(run.Out);
    return lines.size() >= 5 ? lines[4] : run.Out;
  }

  // The count of members Info-ZIP reads in the bundle, after its test.
  int InfoZipCount() {
    const std::string bundle = Host("MAILOUT/B0ABC.001");
    const ProgramResult test = RunShell("unzip -tq '" + bundle + "'");
    EXPECT_EQ(test.ExitStatus, 0) << test.Out << test.Err;
    const ProgramResult info = RunShell("zipinfo -1 '" + bundle + "' | wc -l");
    return std::atoi(info.Out.c_str());
  }

  static std::string made_;
};

std::string ManyMembersTest::made_;

std::string Tested(int count) {
  const std::string n = std::to_string(count);
  return "Reading zip archive B0ABC.001: " + n + " members, " + n + " tested OK";
}

// One test, so that the archives are made once: Info-ZIP's archives read,
// pkzip's read by Info-ZIP and by pkunzip, and a broken one refused.
TEST_F(ManyMembersTest, ArchivesOfSixtyFiveThousandMembersAndMoreGoBothWaysWithInfoZip) {
  // 65,535 in the end record's count alone; 65,536 through Info-ZIP's zip64
  // end records.
  for (int count : {65535, kMostMembers}) {
    SCOPED_TRACE("Info-ZIP's " + std::to_string(count));
    InfoZipBundle(count);
    int status = -1;
    EXPECT_EQ(PkunzipTested(&status), Tested(count));
    EXPECT_EQ(status, 0);
  }
  struct WriteCase {
    int From;          // Info-ZIP's archive of this many members
    const char* Name;  // the file pkzip moves in: a new member, or F1 anew
    int Written;
  };
  const WriteCase writes[] = {{65534, "MSG.TXT", 65535}, {kMostMembers, "F1", kMostMembers}};
  for (const WriteCase& c : writes) {
    SCOPED_TRACE(std::to_string(c.From) + " to " + std::to_string(c.Written) + " by pkzip");
    InfoZipBundle(c.From);
    WriteFile(std::string("MAILOUT/X/") + c.Name, "a routed message\r\n");
    const ProgramResult pack = Pkzip({"-m", "B0ABC.001", "X\\*.*"});
    ASSERT_EQ(pack.ExitStatus, 0) << pack.Out << pack.Err;
    EXPECT_EQ(InfoZipCount(), c.Written);
    const ProgramResult member =
        RunShell("unzip -p '" + Host("MAILOUT/B0ABC.001") + "' '" + c.Name + "'");
    EXPECT_EQ(member.Out, "a routed message\r\n");
    int status = -1;
    EXPECT_EQ(PkunzipTested(&status), Tested(c.Written));
    EXPECT_EQ(status, 0);
  }
  // A count of 0xFFFF is read as a count that may have run over, up to the
  // directory's end; a directory whose last entry is broken is damaged all
  // the same, never an archive of the entries before it.
  InfoZipBundle(65535);
  std::string bytes = ReadFile("MAILOUT/B0ABC.001");
  const size_t end = bytes.rfind(std::string("PK\x05\x06", 4));
  ASSERT_NE(end, std::string::npos);
  const size_t last = bytes.rfind(std::string("PK\x01\x02", 4), end);
  ASSERT_NE(last, std::string::npos);
  ASSERT_EQ(bytes.substr(last + 46, 6), "F65536");
  bytes[last + 2] = 'X';
  WriteFile("MAILOUT/B0ABC.001", bytes);
  int status = -1;
  EXPECT_EQ(PkunzipTested(&status), "Reading zip archive B0ABC.001: damaged zip archive");
  EXPECT_EQ(status, 2);
}

}  // namespace
}  // namespace hpw::testing
