// The walk's decisions, with the interpreter and the archivers played by the
// fake command runner: for each event, what the bundle's report line says,
// what the database records and which commands run.
#include "walk/walk_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <csignal>
#include <ctime>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "context/run_context.h"
#include "db/bundle_db.h"
#include "db/db_fixture.h"
#include "platform/dos_error.h"
#include "platform/dos_file.h"
#include "platform/dos_time.h"
#include "platform/fault_injection.h"
#include "support/fake_commands.h"
#include "support/screen_capture.h"
#include "support/temp_drive.h"

namespace hpw {
namespace {

using testing::FakeBundle;
using testing::FakeBundleMembers;
using testing::FakeCommands;
using testing::FakeFormat;
using testing::FakeMember;
using testing::FakeStep;

// The own address stands in the .ORIGIN line. Routing puts its line just before that one, and the
// two names are what the report shows as "Ann -> Bob".
std::string Message(const std::string& from, const std::string& to) {
  return "From: " + from + "\r\nTo: " + to + "\r\nHello\r\n.ORIGIN: Home (101/205)\r\n";
}

// Runs one walk over \MAILOUT with planned command behaviour and reads back the log, the database
// and the bundles. The using lines open up helpers of the base class, because the functions that
// arrange a case stand outside the class and get it by reference.
class WalkTableTest : public testing::TempDriveTest {
 public:
  using TempDriveTest::Exists;
  using TempDriveTest::Host;
  using TempDriveTest::ReadFile;
  using TempDriveTest::WriteFile;

  void SetUp() override {
    TempDriveTest::SetUp();
    MakeFolder("MAILOUT");
    EnterFolder("MAILOUT");
    AssignText(run_.LogFile, "C:\\HOPWARD.LOG");
    ASSERT_EQ(RewriteText(run_.LogFile), 0);
    AssignText(run_.DatFile, "C:\\HOPWARD.DAT");
    run_.ComSpec = "C:\\HPWCMD.EXE";
    // These values end up in the expected Route lines: the own address and the hour stamp give
    // "101/205tu14", and the bundle's destination follows.
    run_.OwnNet = "101";
    run_.OwnNode = "205";
    run_.OwnNetNode = "101/205";
    run_.OwnNodeDotNet = "205.101";
    run_.HourStamp = "tu14";
  }
  void TearDown() override {
    InstallFileOps(nullptr);
    testing::FreeRecords(run_.BundleList);
    // Walk() closes the log itself; this is for a test that ended before it got there.
    if (run_.LogFile.Mode != kTextClosed) CloseText(run_.LogFile);
    TempDriveTest::TearDown();
  }

  void Bundle(const std::string& name, FakeFormat format, const std::vector<FakeMember>& members) {
    WriteFile("MAILOUT/" + name, FakeBundle(format, members));
  }
  // Content that cannot be read as a bundle gives an empty list, so a test has to check the count
  // before it uses an index.
  std::vector<FakeMember> Members(const std::string& name) {
    return FakeBundleMembers(ReadFile("MAILOUT/" + name)).value_or(std::vector<FakeMember>{});
  }

  // One walk of \MAILOUT, with the database saved and the log closed.
  void Walk(const std::string& database = "") {
    WriteFile("HOPWARD.DAT", database);
    // The database is loaded before before_walk_ runs. A fault planned there for the first open or
    // read would otherwise be used up on HOPWARD.DAT and not strike a bundle.
    LoadDatabase(run_);
    if (before_walk_) before_walk_();
    // The screen is the test's standard output: kept apart while the walk
    // writes to it.
    testing::ScreenCapture screen = testing::StartScreenCapture(Host("SCREEN.OUT"));
    WalkFolder(run_, nullptr);
    testing::StopScreenCapture(screen);
    // The log has to be closed before a test reads it back, so a second walk in the same test must
    // open it again first.
    ASSERT_EQ(CloseText(run_.LogFile), 0);
    SaveDatabase(run_);
  }
  std::string Log() { return ReadFile("HOPWARD.LOG"); }

  // Worked out bit by bit, apart from the walk's table.
  static uint32_t BitwiseCrc32(const std::string& bytes) {
    // The register starts with all bits set and is inverted at the end, as CRC-32 in zip files
    // asks for. Empty input therefore gives 0.
    uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char byte : bytes) {
      crc ^= byte;
      // Eight steps for each byte, lowest bit first: the register moves right by one, and the
      // polynomial is applied when the bit that falls out is 1.
      for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ ((crc & 1) != 0 ? 0xEDB88320u : 0);
    }
    return ~crc;
  }

  std::string MemberShown(const std::string& bundle, const std::string& line) {
    std::istringstream words(line);
    std::string name, size, crc;
    words >> name >> size >> crc;
    // A line with a name alone has no key to compare and is shown as it stands.
    if (size.empty()) return line;
    for (const FakeMember& member : Members(bundle)) {
      if (member.Name != name) continue;
      char key[32];
      std::snprintf(key, sizeof key, "%zu %08X", member.Bytes.size(), BitwiseCrc32(member.Bytes));
      // The search goes on after a member whose key differs, so when a bundle has several members
      // of one name it is enough that one of them fits.
      if (size + " " + crc == key) return "   " + name + " as held";
    }
    return "   " + name + " not as held";
  }

  // The database line of a bundle of \MAILOUT as it is now.
  std::string DatabaseLineFor(const std::string& name) {
    struct stat info;
    EXPECT_EQ(stat(Host("MAILOUT/" + name).c_str(), &info), 0);
    // The stamp is built from local time. tm_year counts from 1900 and tm_mon from 0, hence the
    // corrections below.
    std::tm local;
    localtime_r(&info.st_mtime, &local);
    testing::Stamp stamp{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                         local.tm_hour,        local.tm_min,     local.tm_sec};
    return testing::TopLine(name, info.st_size, testing::Packed(stamp)) + "\r\n";
  }

  // The database with each top-level line told as "NAME as in the folder"
  // when it holds the size and time the folder shows, else "NAME not as in
  // the folder"; a member line as "   NAME as held" when it holds the size
  // and CRC-32 of the member of that name in the zip bundle above it, "...
  // not as held" when not, and as it is when it holds no key. Lines end in
  // LF.
  std::string Recorded() {
    std::istringstream lines(Database());
    std::string shown;
    std::string bundle;
    for (std::string line; std::getline(lines, line);) {
      // getline takes off the LF only; the CR of the file's line ends has to go separately.
      if (!line.empty() && line.back() == '\r') line.pop_back();
      // A leading blank marks a member line. It is judged against the top-level line last seen,
      // which is why that name is kept in bundle.
      if (line.rfind(' ', 0) == 0) {
        shown += MemberShown(bundle, line) + "\n";
        continue;
      }
      const std::string name = line.substr(0, line.find(' '));
      bundle = name;
      // Exists comes first because DatabaseLineFor reports a test failure for a file that is not
      // there, and some cases expect the bundle to be gone.
      const bool same = Exists("MAILOUT/" + name) && DatabaseLineFor(name) == line + "\r\n";
      shown += name + (same ? " as in the folder\n" : " not as in the folder\n");
    }
    return shown;
  }
  std::string Database() { return ReadFile("HOPWARD.DAT"); }

  RunContext run_;
  FakeCommands fake_;
  // What happens once the database is loaded, just before the walk.
  std::function<void()> before_walk_;
};

// What another program does to a bundle of \MAILOUT while the run is under way.
void AppendTo(const std::string& host_path, const FakeMember& member) {
  std::string bytes = testing::ReadHostFile(host_path);
  // The added bundle loses its first four bytes so that the joined content reads as one bundle
  // with one member more.
  bytes += FakeBundle(FakeFormat::kZip, {member}).substr(4);
  // Mode r+b opens the existing file without emptying it and does not create one. The bundle is
  // thus changed in place and stays the same file, unlike in ReplaceWith.
  std::FILE* file = std::fopen(host_path.c_str(), "r+b");
  ASSERT_NE(file, nullptr);
  std::fwrite(bytes.data(), 1, bytes.size(), file);
  std::fclose(file);
}
void ReplaceWith(const std::string& host_path, const std::vector<FakeMember>& members) {
  // Written under another name and then renamed over the bundle: the name stays, but it now
  // belongs to a different file.
  testing::WriteHostFile(host_path + ".new", FakeBundle(FakeFormat::kZip, members));
  std::filesystem::rename(host_path + ".new", host_path);
}

const FakeMember kNewMessage{"MSG9.TXT", Message("Late", "Comer")};

// Another program puts a FIFO in the bundle's place once the walk has
// listed it, at the walk's first look at the bundle.
std::string fifo_in_place_of;

int IdentifySwappingForAFifo(const char* host_path, FileIdentity* identity) {
  // The swap happens once: the path is cleared afterwards and later looks go straight through. The
  // real Identify is called after the swap, so even this first look sees the FIFO.
  if (!fifo_in_place_of.empty() && std::filesystem::path(host_path) == fifo_in_place_of) {
    std::filesystem::remove(fifo_in_place_of);
    EXPECT_EQ(mkfifo(fifo_in_place_of.c_str(), 0600), 0);
    fifo_in_place_of.clear();
  }
  return PosixFileOps().Identify(host_path, identity);
}

void SwapForAFifoAtTheFirstLook(const std::string& host_path) {
  // Static, because the operations are still needed during the walk, after this function has
  // returned. TearDown takes them out again.
  static FileOps swapping = PosixFileOps();
  swapping.Identify = IdentifySwappingForAFifo;
  fifo_in_place_of = host_path;
  InstallFileOps(&swapping);
}

// The same with a symbolic link to another file put in the bundle's place.
std::string link_in_place_of, link_target;

int IdentifySwappingForALink(const char* host_path, FileIdentity* identity) {
  // Works once, like the FIFO swap, and the real Identify then sees the link. The listing of the
  // folder had still shown a regular file.
  if (!link_in_place_of.empty() && std::filesystem::path(host_path) == link_in_place_of) {
    std::filesystem::remove(link_in_place_of);
    std::filesystem::create_symlink(link_target, link_in_place_of);
    link_in_place_of.clear();
  }
  return PosixFileOps().Identify(host_path, identity);
}

void SwapForALinkAtTheFirstLook(const std::string& host_path, const std::string& target) {
  static FileOps swapping = PosixFileOps();
  swapping.Identify = IdentifySwappingForALink;
  link_in_place_of = host_path;
  link_target = target;
  InstallFileOps(&swapping);
}

// A zip bundle of one message outside the outbound folder, and
// B0AAA300.101 a link to it.
std::string LinkToABundleOutside(WalkTableTest& test) {
  // The target is a sound bundle with a message to route, so a walk that followed the link would
  // show it in the report and in the commands run.
  test.WriteFile("OUTSIDE.ZIP",
                 FakeBundle(FakeFormat::kZip, {{"MSG1.TXT", Message("Eve", "Bob")}}));
  std::filesystem::create_symlink(test.Host("OUTSIDE.ZIP"), test.Host("MAILOUT/B0AAA300.101"));
  return std::string();
}

// One row of the table. Arrange is a plain function pointer, so a lambda in a row may capture
// nothing and works through the test it is given. Routed and NeedingCare are 0 unless stated, so a
// row that leaves them out still claims that neither counter moved.
struct WalkCase {
  const char* Event;
  // Makes the bundles and plans the commands; answers the database the run
  // starts from.
  std::string (*Arrange)(WalkTableTest& test);
  std::string Report;    // the whole log of the walk
  std::string Recorded;  // the database afterwards, as Recorded() shows it
  std::string Commands;  // the command tails run, each on a line
  int Routed = 0;        // messages the summary counts as given a Route line
  int NeedingCare = 0;   // bundles left alone for a sysop to act on
};

// GoogleTest uses this to name a failing row by its event instead of dumping the bytes of the
// struct.
void PrintTo(const WalkCase& c, std::ostream* os) { *os << c.Event; }

class WalkEventTest : public WalkTableTest, public ::testing::WithParamInterface<WalkCase> {};

TEST_P(WalkEventTest, GivesItsReasonRecordsAndReports) {
  const WalkCase& c = GetParam();
  // Arrange runs before Walk() because some rows work out their database line from the size and
  // time of the bundle they have just written.
  const std::string database = c.Arrange(*this);
  Walk(database);
  EXPECT_EQ(Log(), c.Report);
  EXPECT_EQ(Recorded(), c.Recorded);
  EXPECT_EQ(fake_.TailText(), c.Commands);
  EXPECT_EQ(run_.Counters.StartedCount, c.Routed);
  EXPECT_EQ(run_.Counters.BundlesNeedingCare, c.NeedingCare);
  // A fault still armed would mean that the walk did not reach the place the row is about.
  EXPECT_EQ(ArmedFaultCount(), 0) << "every fault planned struck";
  EXPECT_FALSE(Exists("MAILOUT/X")) << "no work folder is left behind";
}

// What a successful run reports for OneZipBundle. The rows that fail at the packer start with the
// same text, because routing is reported before the re-pack is tried.
constexpr char kRoutedLog[] =
    "B0AAA300.101 1 members, 1 extracted\r\n"
    "   MSG1.TXT Ann -> Bob - starting Route\r\n"
    "   Route: */* 101/205tu14 101/300\r\n";
// The listing is erased as soon as it has been read, so that TXT does not get packed along with
// the messages.
constexpr char kExtractAndPack[] =
    "/c pkunzip ..\\B0AAA300.101 M*.* B*.* G*.* >txt\n"
    "/c erase TXT\n"
    "/c pkzip -m- B0AAA300.101 x\\*.* >nul\n";
// A bundle holding a nested one whose message is routed: both extracted,
// both packed again.
constexpr char kNestedRoutedLog[] =
    "B0AAA300.101 1 members, 1 extracted\r\n"
    "   G0INNER1.101 1 members, 1 extracted\r\n"
    "      MSG2.TXT Cid -> Dan - starting Route\r\n"
    "      Route: */* 101/205tu14 101/300\r\n";
// The inner bundle is extracted and packed between the two commands of the outer one. It has to be
// finished first, because the outer packer takes it up from the work folder.
constexpr char kNestedExtractAndPack[] =
    "/c pkunzip ..\\B0AAA300.101 M*.* B*.* G*.* >txt\n"
    "/c erase TXT\n"
    "/c pkxarc ..\\G0INNER1.101 M*.* B*.* G*.* >txt\n"
    "/c erase TXT\n"
    "/c pkarc -m G0INNER1.101 x\\*.* >nul\n"
    "/c pkzip -m- B0AAA300.101 x\\*.* >nul\n";
// The work folder is tidied in the order the search gives.
constexpr char kExtractThenTidy[] =
    "/c pkunzip ..\\B0AAA300.101 M*.* B*.* G*.* >txt\n"
    "/c erase MSG1.TXT\n"
    "/c erase TXT\n";
// Here the listing was read and erased in the normal course and the message is left for the
// tidying. In the list above extraction had failed, so TXT is still there and goes in its turn
// after MSG1.TXT.
constexpr char kExtractTraceThenTidy[] =
    "/c pkunzip ..\\B0AAA300.101 M*.* B*.* G*.* >txt\n"
    "/c erase TXT\n"
    "/c erase MSG1.TXT\n";

// B0AAA300.101 holding the ARC bundle G0INNER1.101, which holds MSG2.TXT.
std::string NestedBundles(WalkTableTest& test) {
  // The inner bundle is of the other format, so a nested case uses both pairs of tools in one
  // walk.
  const std::string inner = FakeBundle(FakeFormat::kArc, {{"MSG2.TXT", Message("Cid", "Dan")}});
  test.Bundle("B0AAA300.101", FakeFormat::kZip, {{"G0INNER1.101", inner}});
  return "";
}

// The empty string it answers is the database to start from, so the bundle is new to the run.
std::string OneZipBundle(WalkTableTest& test) {
  test.Bundle("B0AAA300.101", FakeFormat::kZip, {{"MSG1.TXT", Message("Ann", "Bob")}});
  return "";
}

// A row gives the event, its arrangement, the log, the database, the commands and the two
// counters. Routed stays 0 when the bundle was not put in place, even if the log says "starting
// Route". A bundle that another program changed, removed or holds open counts 0 under NeedingCare,
// while a failed extraction, packing or reading counts 1.
INSTANTIATE_TEST_SUITE_P(
    Events, WalkEventTest,
    ::testing::Values(
        WalkCase{"a new bundle is routed, re-packed and recorded as placed", OneZipBundle,
                 kRoutedLog, "B0AAA300.101 as in the folder\n", kExtractAndPack, 1},
        WalkCase{
            "an ARC bundle goes through the ARC tools",
            [](WalkTableTest& test) {
              test.Bundle("G0AAA300.101", FakeFormat::kArc, {{"MSG1.TXT", Message("Ann", "Bob")}});
              return std::string();
            },
            "G0AAA300.101 1 members, 1 extracted\r\n"
            "   MSG1.TXT Ann -> Bob - starting Route\r\n"
            "   Route: */* 101/205tu14 101/300\r\n",
            "G0AAA300.101 as in the folder\n",
            "/c pkxarc ..\\G0AAA300.101 M*.* B*.* G*.* >txt\n"
            "/c erase TXT\n"
            "/c pkarc -m G0AAA300.101 x\\*.* >nul\n",
            1},
        WalkCase{"a bundle the database knows as it is has no change",
                 [](WalkTableTest& test) {
                   // The bundle must exist before its database line can be worked out from it.
                   // Size and time then agree, and no command is run.
                   OneZipBundle(test);
                   return test.DatabaseLineFor("B0AAA300.101");
                 },
                 "B0AAA300.101 - no change since last run\r\n", "B0AAA300.101 as in the folder\n",
                 ""},
        WalkCase{"an empty bundle is left alone and not recorded",
                 [](WalkTableTest& test) {
                   // A file without a byte is turned away before any extractor is started, and it
                   // is not counted for the sysop.
                   test.WriteFile("MAILOUT/B0AAA300.101", "");
                   return std::string();
                 },
                 "B0AAA300.101 - empty, left alone\r\n", "", ""},
        WalkCase{"an extractor ending with status 2 leaves it unrecorded",
                 [](WalkTableTest& test) {
                   // The listing still claims that one member was extracted. The exit status
                   // outweighs it, so the message is not even looked at.
                   test.fake_.On("pkunzip").Status = 2;
                   return OneZipBundle(test);
                 },
                 "B0AAA300.101 1 members, 1 extracted\r\n"
                 "B0AAA300.101 - not extracted completely, left as it is\r\n",
                 "", kExtractThenTidy, 0, 1},
        WalkCase{"an extractor ended by a signal leaves it unrecorded",
                 [](WalkTableTest& test) {
                   // An extractor that was killed is treated like one that ended with an error
                   // status.
                   test.fake_.On("pkunzip").Signal = SIGKILL;
                   return OneZipBundle(test);
                 },
                 "B0AAA300.101 1 members, 1 extracted\r\n"
                 "B0AAA300.101 - not extracted completely, left as it is\r\n",
                 "", kExtractThenTidy, 0, 1},
        WalkCase{"a listing cut before its summary leaves it unrecorded",
                 [](WalkTableTest& test) {
                   // The bundle's name is reported with nothing after it. Without the summary the
                   // extraction is not believed to be complete.
                   test.fake_.On("pkunzip").CutListing = true;
                   return OneZipBundle(test);
                 },
                 "B0AAA300.101\r\n"
                 "B0AAA300.101 - not extracted completely, left as it is\r\n",
                 "", kExtractThenTidy, 0, 1},
        WalkCase{"a bundle added to during extraction is left as the mailer left it",
                 [](WalkTableTest& test) {
                   // The message was traced, but the bundle is found changed before the packer is
                   // started: no pkzip command follows. Packing the extracted files now would lose
                   // the message just added.
                   test.fake_.On("pkunzip").After = [&test] {
                     AppendTo(test.Host("MAILOUT/B0AAA300.101"), kNewMessage);
                   };
                   return OneZipBundle(test);
                 },
                 "B0AAA300.101 1 members, 1 extracted\r\n"
                 "   MSG1.TXT Ann -> Bob - starting Route\r\n"
                 "   Route: */* 101/205tu14 101/300\r\n"
                 "B0AAA300.101 - changed by another program meanwhile, left as it is\r\n",
                 "", kExtractTraceThenTidy},
        WalkCase{"a message swapped for a link during extraction leaves it for a sysop",
                 [](WalkTableTest& test) {
                   test.WriteFile("OUTSIDE.TXT", Message("Eve", "Bob"));
                   test.fake_.On("pkunzip").After = [&test] {
                     // The link is put in the work folder, in place of the message. Writing a
                     // Route line through it would change OUTSIDE.TXT, so the message is passed
                     // over and the whole bundle is given up.
                     const std::string message = test.Host("MAILOUT/X/MSG1.TXT");
                     std::filesystem::remove(message);
                     std::filesystem::create_symlink(test.Host("OUTSIDE.TXT"), message);
                   };
                   return OneZipBundle(test);
                 },
                 "B0AAA300.101 1 members, 1 extracted\r\n"
                 "   MSG1.TXT - a symbolic link, left alone\r\n"
                 "B0AAA300.101 - a symbolic link was put in its work folder, left as it is\r\n",
                 "", kExtractTraceThenTidy, 0, 1},
        WalkCase{"a bundle sent during extraction is not made anew",
                 [](WalkTableTest& test) {
                   // No packer is started here either, since it would bring back a bundle that has
                   // already been sent.
                   test.fake_.On("pkunzip").After = [&test] {
                     std::filesystem::remove(test.Host("MAILOUT/B0AAA300.101"));
                   };
                   return OneZipBundle(test);
                 },
                 "B0AAA300.101 1 members, 1 extracted\r\n"
                 "   MSG1.TXT Ann -> Bob - starting Route\r\n"
                 "   Route: */* 101/205tu14 101/300\r\n"
                 "B0AAA300.101 - removed by another program meanwhile\r\n",
                 "", kExtractTraceThenTidy},
        WalkCase{
            "a packer that reports no new bundle leaves it unrecorded",
            [](WalkTableTest& test) {
              // The packer was run but gave no answer line. That is taken as a failure, so the
              // routed message is not counted.
              test.fake_.On("pkzip").AnswerLine = "";
              return OneZipBundle(test);
            },
            std::string(kRoutedLog) + "B0AAA300.101 - could not be re-packed, left as it is\r\n",
            "", kExtractAndPack, 0, 1},
        WalkCase{"a bundle added to after its re-pack is recorded as placed",
                 [](WalkTableTest& test) {
                   // The entry holds the size and time of the bundle as the packer placed it, not
                   // as it is now. The difference is what makes the next run open it again.
                   test.fake_.On("pkzip").After = [&test] {
                     AppendTo(test.Host("MAILOUT/B0AAA300.101"), kNewMessage);
                   };
                   return OneZipBundle(test);
                 },
                 kRoutedLog, "B0AAA300.101 not as in the folder\n", kExtractAndPack, 1},
        WalkCase{"a bundle replaced just before its re-pack is left as the mailer left it",
                 [](WalkTableTest& test) {
                   // This change comes after the walk's own look at the bundle, so the packer
                   // command is already in the list. MSG1.TXT is still in the work folder
                   // afterwards and has to be erased.
                   test.fake_.On("pkzip").Before = [&test] {
                     ReplaceWith(test.Host("MAILOUT/B0AAA300.101"), {kNewMessage});
                   };
                   return OneZipBundle(test);
                 },
                 std::string(kRoutedLog) +
                     "B0AAA300.101 - changed by another program meanwhile, left as it is\r\n",
                 "", std::string(kExtractAndPack) + "/c erase MSG1.TXT\n"},
        WalkCase{"a nested bundle is routed and recorded as a member", NestedBundles,
                 kNestedRoutedLog, "B0AAA300.101 as in the folder\n   G0INNER1.101 as held\n",
                 kNestedExtractAndPack, 1},
        WalkCase{"a nested bundle the database knows is erased and packed back as it was",
                 [](WalkTableTest& test) {
                   // The size and time of 1 do not fit the bundle, so it is opened. The member has
                   // a name but no key and is known by name alone. Nothing inside was changed, so
                   // no packer runs, and the new entry gains the member's key.
                   NestedBundles(test);
                   return std::string("B0AAA300.101 1 1\r\n   G0INNER1.101\r\n");
                 },
                 "B0AAA300.101 1 members, 1 extracted\r\n"
                 "   G0INNER1.101 - no change since last run\r\n",
                 "B0AAA300.101 as in the folder\n   G0INNER1.101 as held\n",
                 "/c pkunzip ..\\B0AAA300.101 M*.* B*.* G*.* >txt\n"
                 "/c erase TXT\n"
                 "/c erase G0INNER1.101\n"},
        WalkCase{"a new nested bundle under a name the database knows is handled",
                 [](WalkTableTest& test) {
                   NestedBundles(test);
                   // The key written to the database belongs to other content under the same name.
                   // Size and CRC-32 differ from the member now in the bundle, so it is handled as
                   // new.
                   const std::string sent =
                       FakeBundle(FakeFormat::kArc, {{"MSG7.TXT", Message("Old", "One")}});
                   char key[40];
                   std::snprintf(key, sizeof key, " %zu %08X", sent.size(),
                                 WalkTableTest::BitwiseCrc32(sent));
                   return "B0AAA300.101 1 1\r\n   G0INNER1.101" + std::string(key) + "\r\n";
                 },
                 kNestedRoutedLog, "B0AAA300.101 as in the folder\n   G0INNER1.101 as held\n",
                 kNestedExtractAndPack, 1},
        WalkCase{"a nested bundle known by its key is left as it is",
                 [](WalkTableTest& test) {
                   NestedBundles(test);
                   // The key is worked out from the member as it lies in the bundle, so this time
                   // it agrees and the member is not extracted. at() throws if the bundle could
                   // not be read, instead of reaching past an empty list.
                   const FakeMember inner = test.Members("B0AAA300.101").at(0);
                   char key[40];
                   std::snprintf(key, sizeof key, " %zu %08X", inner.Bytes.size(),
                                 WalkTableTest::BitwiseCrc32(inner.Bytes));
                   return "B0AAA300.101 1 1\r\n   G0INNER1.101" + std::string(key) + "\r\n";
                 },
                 "B0AAA300.101 1 members, 1 extracted\r\n"
                 "   G0INNER1.101 - no change since last run\r\n",
                 "B0AAA300.101 as in the folder\n   G0INNER1.101 as held\n",
                 "/c pkunzip ..\\B0AAA300.101 M*.* B*.* G*.* >txt\n"
                 "/c erase TXT\n"
                 "/c erase G0INNER1.101\n"},
        WalkCase{"a nested bundle not extracted leaves the bundle around it unrecorded",
                 [](WalkTableTest& test) {
                   // The failure is passed outwards: both bundles get a report line, the outer one
                   // is neither packed nor recorded, and the sysop's count goes up by one, not
                   // two.
                   test.fake_.On("pkxarc").Status = 2;
                   return NestedBundles(test);
                 },
                 "B0AAA300.101 1 members, 1 extracted\r\n"
                 "   G0INNER1.101 1 members, 1 extracted\r\n"
                 "   G0INNER1.101 - not extracted completely, left as it is\r\n"
                 "B0AAA300.101 - a bundle inside could not be handled, left as it is\r\n",
                 "",
                 "/c pkunzip ..\\B0AAA300.101 M*.* B*.* G*.* >txt\n"
                 "/c erase TXT\n"
                 "/c pkxarc ..\\G0INNER1.101 M*.* B*.* G*.* >txt\n"
                 "/c erase MSG2.TXT\n"
                 "/c erase TXT\n"
                 "/c erase G0INNER1.101\n",
                 0, 1},
        WalkCase{"a bundle given up keeps the nested bundles it held, not those new this run",
                 [](WalkTableTest& test) {
                   const std::string inner =
                       FakeBundle(FakeFormat::kArc, {{"MSG2.TXT", Message("Cid", "Dan")}});
                   // Both inner bundles have the same bytes, so only their names tell them apart.
                   // G0INNER1.101 is known and keeps its entry. G0INNER2.101 was routed, but the
                   // routed copy did not get into the bundle; recording it would make the next run
                   // pass it over.
                   test.Bundle("B0AAA300.101", FakeFormat::kZip,
                               {{"G0INNER1.101", inner},
                                {"G0INNER2.101", inner},
                                {"MSG1.TXT", Message("Ann", "Bob")}});
                   // The packer itself answers that the bundle has changed, so its exchange did
                   // not take place.
                   test.fake_.On("pkzip").AnswerLine = "changed";
                   return std::string("B0AAA300.101 1 1\r\n   G0INNER1.101\r\n");
                 },
                 "B0AAA300.101 3 members, 3 extracted\r\n"
                 "   MSG1.TXT Ann -> Bob - starting Route\r\n"
                 "   Route: */* 101/205tu14 101/300\r\n"
                 "   G0INNER2.101 1 members, 1 extracted\r\n"
                 "      MSG2.TXT Cid -> Dan - starting Route\r\n"
                 "      Route: */* 101/205tu14 101/300\r\n"
                 "   G0INNER1.101 - no change since last run\r\n"
                 "B0AAA300.101 - changed by another program meanwhile, left as it is\r\n",
                 "B0AAA300.101 not as in the folder\n   G0INNER1.101 as held\n",
                 "/c pkunzip ..\\B0AAA300.101 M*.* B*.* G*.* >txt\n"
                 "/c erase TXT\n"
                 "/c pkxarc ..\\G0INNER2.101 M*.* B*.* G*.* >txt\n"
                 "/c erase TXT\n"
                 "/c pkarc -m G0INNER2.101 x\\*.* >nul\n"
                 "/c erase G0INNER1.101\n"
                 "/c pkzip -m- B0AAA300.101 x\\*.* >nul\n"},
        WalkCase{
            "a bundle removed just before its re-pack is not made anew",
            [](WalkTableTest& test) {
              // Removed after the walk's own look at the bundle and before the packer does its
              // work. The packer must not create a bundle under the free name, and the message
              // left in the work folder is erased.
              test.fake_.On("pkzip").Before = [&test] {
                std::filesystem::remove(test.Host("MAILOUT/B0AAA300.101"));
              };
              return OneZipBundle(test);
            },
            std::string(kRoutedLog) + "B0AAA300.101 - removed by another program meanwhile\r\n", "",
            std::string(kExtractAndPack) + "/c erase MSG1.TXT\n"},
        WalkCase{"a bundle the mailer is reading at the exchange is left for the next run",
                 [](WalkTableTest& test) {
                   // Another program has the bundle open. This passes by itself, so it is left for
                   // the next run without being counted for the sysop.
                   test.fake_.On("pkzip").AnswerLine = "reading";
                   return OneZipBundle(test);
                 },
                 std::string(kRoutedLog) +
                     "B0AAA300.101 - open for reading in another program, left as it is\r\n",
                 "", kExtractAndPack},
        WalkCase{"a bundle another program writes to at the exchange is left for the next run",
                 [](WalkTableTest& test) {
                   test.fake_.On("pkzip").AnswerLine = "writing";
                   return OneZipBundle(test);
                 },
                 std::string(kRoutedLog) +
                     "B0AAA300.101 - open for writing in another program, left as it is\r\n",
                 "", kExtractAndPack},
        WalkCase{"a re-pack failing for a lasting reason says the packer's words",
                 [](WalkTableTest& test) {
                   // The words after "failed" are carried over to the report, following the colon.
                   test.fake_.On("pkzip").AnswerLine = "failed cannot write HPWPACK.$$$: disk full";
                   return OneZipBundle(test);
                 },
                 std::string(kRoutedLog) +
                     "B0AAA300.101 - could not be re-packed, left as it is: cannot write "
                     "HPWPACK.$$$: disk full\r\n",
                 "", kExtractAndPack, 0, 1},
        WalkCase{"an extractor finding the bundle gone says it was removed",
                 [](WalkTableTest& test) {
                   // The extractor's own words take the place of the summary. The walk then finds
                   // the bundle missing and reports it as removed, not as a failed extraction, so
                   // the sysop has nothing to do.
                   test.fake_.On("pkunzip").Before = [&test] {
                     std::filesystem::remove(test.Host("MAILOUT/B0AAA300.101"));
                   };
                   return OneZipBundle(test);
                 },
                 "B0AAA300.101 the bundle is gone\r\n"
                 "B0AAA300.101 - removed by another program meanwhile\r\n",
                 "",
                 "/c pkunzip ..\\B0AAA300.101 M*.* B*.* G*.* >txt\n"
                 "/c erase TXT\n"},
        WalkCase{"a bundle that is no archive is left for the sysop",
                 [](WalkTableTest& test) {
                   // The content starts like a zip file and is not empty, so it gets as far as the
                   // extractor, whose reason is repeated in the report.
                   test.WriteFile("MAILOUT/B0AAA300.101", "PK\x03\x04 and then nothing of a zip");
                   return std::string();
                 },
                 "B0AAA300.101 not a zip archive\r\n"
                 "B0AAA300.101 - not extracted completely, left as it is: not a zip archive\r\n",
                 "",
                 "/c pkunzip ..\\B0AAA300.101 M*.* B*.* G*.* >txt\n"
                 "/c erase TXT\n",
                 0, 1},
        WalkCase{
            "a bundle the run may not read is left alone and the run goes on",
            [](WalkTableTest& test) {
              // Names are handled in reverse order, so the first open in the walk is that of
              // B0BBB300.101. The other bundle is then routed as usual.
              test.before_walk_ = [] { InjectFault(kOpOpen, 1, kDosAccessDenied); };
              OneZipBundle(test);
              test.Bundle("B0BBB300.101", FakeFormat::kZip, {{"MSG1.TXT", Message("Ann", "Bob")}});
              return std::string();
            },
            "B0BBB300.101 - cannot be read (access denied), left alone\r\n"
            "B0AAA300.101 1 members, 1 extracted\r\n"
            "   MSG1.TXT Ann -> Bob - starting Route\r\n"
            "   Route: */* 101/205tu14 101/300\r\n",
            "B0AAA300.101 as in the folder\n", kExtractAndPack, 1, 1},
        WalkCase{"a read error is no end of the bundle",
                 [](WalkTableTest& test) {
                   // A failed read must not pass for the end of the file, or the bundle would be
                   // reported as empty.
                   test.before_walk_ = [] { InjectFault(kOpRead, 1, kDosReadFault); };
                   return OneZipBundle(test);
                 },
                 "B0AAA300.101 - cannot be read (an I/O error), left alone\r\n", "", "", 0, 1},
        WalkCase{"a FIFO in a bundle's name is left alone without waiting for a writer",
                 [](WalkTableTest& test) {
                   // The path is only noted here; the bundle is written next, and the swap waits
                   // for the walk's first look. Opening a FIFO for reading normally blocks until a
                   // writer comes, which would stop the whole run.
                   SwapForAFifoAtTheFirstLook(test.Host("MAILOUT/B0AAA300.101"));
                   return OneZipBundle(test);
                 },
                 "B0AAA300.101 - not a regular file, left alone\r\n", "", "", 0, 1},
        WalkCase{
            "a bundle of 8 GiB is too large, not empty",
            [](WalkTableTest& test) {
              // The comma expression makes the empty file first and then gives its path to
              // resize_file. 8 GiB is twice 2 to the power of 32, so the low 32 bits of the size
              // are all 0 and a size cut to 32 bits would look like an empty bundle.
              std::filesystem::resize_file(
                  (test.WriteFile("MAILOUT/B0AAA300.101", ""), test.Host("MAILOUT/B0AAA300.101")),
                  8ull << 30);
              return std::string();
            },
            "B0AAA300.101 - 4 GiB or more, too large for a bundle, left alone\r\n", "", "", 0, 1},
        WalkCase{"a bundle that is a symbolic link is left alone and not recorded",
                 LinkToABundleOutside, "B0AAA300.101 - a symbolic link, left alone\r\n", "", ""},
        WalkCase{"a bundle swapped for a link once listed is left alone and not recorded",
                 [](WalkTableTest& test) {
                   test.WriteFile("OUTSIDE.ZIP", FakeBundle(FakeFormat::kZip,
                                                            {{"MSG1.TXT", Message("Eve", "Bob")}}));
                   // The folder's listing still shows a regular file, so it is the later look that
                   // has to notice the link. Its target is a valid bundle and would be routed if
                   // it were followed.
                   SwapForALinkAtTheFirstLook(test.Host("MAILOUT/B0AAA300.101"),
                                              test.Host("OUTSIDE.ZIP"));
                   return OneZipBundle(test);
                 },
                 "B0AAA300.101 - a symbolic link, left alone\r\n", "", ""}));

// What the outbound holds after the walk, beside what the report says.
TEST_F(WalkTableTest, TheRoutedTextIsWhatThePackerPutInPlace) {
  // NOTES.DOC fits none of the extraction patterns M*.*, B*.* and G*.*, so it is not in the work
  // folder and has to be kept from the old bundle.
  Bundle("B0AAA300.101", FakeFormat::kZip,
         {{"MSG1.TXT", Message("Ann", "Bob")}, {"NOTES.DOC", "not extracted"}});
  Walk();
  const std::vector<FakeMember> members = Members("B0AAA300.101");
  // The count is asserted because the checks below use the members by index.
  ASSERT_EQ(members.size(), 2u);
  EXPECT_EQ(members[0].Name, "MSG1.TXT");
  // The Route line stands directly before .ORIGIN with two blanks in front, and the rest of the
  // message is unchanged.
  EXPECT_EQ(members[0].Bytes,
            "From: Ann\r\nTo: Bob\r\nHello\r\n  Route: */* 101/205tu14 101/300\r\n"
            ".ORIGIN: Home (101/205)\r\n");
  EXPECT_EQ(members[1].Bytes, "not extracted");
}

TEST_F(WalkTableTest, AMessageAddedAfterTheRepackStaysForTheNextRun) {
  OneZipBundle(*this);
  // The message arrives once the packer has finished. It must lie in the bundle exactly as it was
  // added, without a Route line.
  fake_.On("pkzip").After = [this] { AppendTo(Host("MAILOUT/B0AAA300.101"), kNewMessage); };
  Walk();
  const std::vector<FakeMember> members = Members("B0AAA300.101");
  ASSERT_EQ(members.size(), 2u);
  EXPECT_EQ(members[1].Bytes, kNewMessage.Bytes) << "added unrouted, for the next run";
}

// Whether a bundle changed since the last run is told by what the listing
// of the folder showed of it. One changed after the listing and before the
// walk came to it is told as unchanged, keeps its entry as it was, and is
// handled by the next run, which lists it as it is then.
TEST_F(WalkTableTest, ABundleChangedAfterTheListingIsHandledByTheNextRun) {
  Bundle("B0AAA300.101", FakeFormat::kZip, {{"MSG1.TXT", Message("Ann", "Bob")}});
  Bundle("B0BBB300.101", FakeFormat::kZip, {{"MSG2.TXT", Message("Cid", "Dan")}});
  // Taken while the bundle is still as the walk will list it, so size and time agree with the
  // listing even though the file is changed later.
  const std::string known = DatabaseLineFor("B0AAA300.101");
  // B0BBB300.101 comes first (the names are handled in the reverse of the
  // search's order); while it is extracted, the mailer adds to the other.
  fake_.On("pkunzip").After = [this] { AppendTo(Host("MAILOUT/B0AAA300.101"), kNewMessage); };
  Walk(known);
  EXPECT_NE(Log().find("B0AAA300.101 - no change since last run\r\n"), std::string::npos) << Log();
  // The kept entry no longer fits the file in the folder, which is how the second run finds the
  // change.
  EXPECT_EQ(Recorded(), "B0BBB300.101 as in the folder\nB0AAA300.101 not as in the folder\n");

  // The first walk closed the log. Opening it anew also empties it, so the check below sees just
  // the second walk's lines.
  ASSERT_EQ(RewriteText(run_.LogFile), 0);
  // The second walk loads the database again, so the records of the first are freed and the list
  // is emptied to start as a new run would.
  testing::FreeRecords(run_.BundleList);
  run_.BundleList = nullptr;
  const std::string after_first = Database();
  Walk(after_first);
  EXPECT_NE(Log().find("   MSG9.TXT Late -> Comer - starting Route\r\n"), std::string::npos)
      << Log();
  EXPECT_EQ(Recorded(), "B0AAA300.101 as in the folder\nB0BBB300.101 as in the folder\n");
}

TEST(WalkNamesTest, KindsAndDestination) {
  struct Case {
    const char* name;
    FileKind kind;
  } cases[] = {{"B0XYZ456.789", kBundleFile}, {"G0A", kBundleFile},
               {"B1X.001", kOtherFile},       {"B", kOtherFile},
               {"b0x.001", kOtherFile},       {"MSG.TXT", kMessageFile},
               {"M", kMessageFile},           {"TXT", kOtherFile},
               {"GO0.001", kOtherFile}};
  // A bundle starts with a capital B or G and the digit 0: GO0.001 has the letter O there and is
  // refused, as is the lower-case b0x.001. An M alone is enough for a message.
  for (const auto& c : cases) EXPECT_EQ(KindOfFile(c.name), c.kind) << c.name;
  // The extension becomes the net and the sixth to eighth characters the node: B0XYZ456.789 gives
  // 789 and 456.
  EXPECT_EQ(DestinationOf("B0XYZ456.789").Str(), "789/456");
  EXPECT_EQ(DestinationOf("B0AAA300.101").Str(), "101/300");
  // Without a period the whole name lands before the slash and nothing after it. The result is no
  // net and node, but the call still returns a text.
  EXPECT_EQ(DestinationOf("G0X").Str(), "G0X/");
}

}  // namespace
}  // namespace hpw
