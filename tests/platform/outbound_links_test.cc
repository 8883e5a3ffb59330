// No symbolic link is followed below the outbound folder: each operation
// of the file table that takes a path, with a link at each step of a path
// below MAILOUT, is refused or acts on the link itself, and what the link
// points to is neither read, written, made nor erased. Links on the way to
// the outbound folder, and anywhere else, are followed as before.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "platform/dos_error.h"
#include "platform/dos_path.h"
#include "platform/file_ops.h"
#include "platform/outbound_guard.h"
#include "support/temp_drive.h"

namespace hpw {
namespace {

namespace fs = std::filesystem;
using testing::ReadHostFile;

// The operations on the path of an entry below MAILOUT. Each answers the
// table's error; what it opened it closes again.
struct PathOperation {
  const char* Name;
  std::function<int(const std::string& path, const std::string& beside)> Call;
  bool OnFolder;  // the entry is a folder (else a file)
  // With the entry itself a link, the operation may work: it acts on the
  // link (erases, renames, describes it) or on a new name beside it.
  bool OnLinkItself;
};

int Closed(int error, int handle) {
  if (error == kDosOk) ActiveFileOps().Close(handle);
  return error;
}

const FileOps& Ops() { return ActiveFileOps(); }

const std::vector<PathOperation>& Operations() {
  using P = const std::string&;
  static const std::vector<PathOperation> operations = {
      {"Open to read",
       [](P path, P) {
         int h = -1;
         return Closed(Ops().Open(path.c_str(), kOpenRead, &h), h);
       },
       false, false},
      {"Open to create",
       [](P path, P) {
         int h = -1;
         return Closed(Ops().Open(path.c_str(), kOpenCreate, &h), h);
       },
       false, false},
      {"Open to append",
       [](P path, P) {
         int h = -1;
         return Closed(Ops().Open(path.c_str(), kOpenAppend, &h), h);
       },
       false, false},
      {"DosErase", [](P path, P) { return Ops().DosErase(path.c_str()); }, false, true},
      {"DosRename from",
       [](P path, P beside) { return Ops().DosRename(path.c_str(), beside.c_str()); }, false, true},
      {"DosRename to",
       [](P path, P beside) { return Ops().DosRename(beside.c_str(), (path + "N").c_str()); },
       false, true},
      {"MakeDir", [](P path, P) { return Ops().MakeDir((path + "/NEW").c_str()); }, true, false},
      {"RemoveDir", [](P path, P) { return Ops().RemoveDir((path + "/EMPTY").c_str()); }, true,
       false},
      {"ChangeDir", [](P path, P) { return Ops().ChangeDir(path.c_str()); }, true, false},
      {"EnterDir", [](P path, P) { return Ops().EnterDir(path.c_str()); }, true, false},
      {"Identify",
       [](P path, P) {
         FileIdentity identity;
         const int error = Ops().Identify(path.c_str(), &identity);
         return error == kDosOk && !identity.IsLink ? kDosOk : error == 0 ? -1 : error;
       },
       false, true},
      {"LockFolder",
       [](P path, P) {
         int holder = 0;
         return Ops().LockFolder(path.c_str(), &holder);
       },
       true, false},
      // Stat follows links elsewhere; here it may answer the link itself,
      // which counts as a refusal, never what the link points to.
      {"Stat",
       [](P path, P) {
         HostFileInfo info;
         const int error = Ops().Stat(path.c_str(), &info);
         // Answering the link itself is not following it.
         return error == kDosOk && info.IsLink ? -1 : error;
       },
       false, false},
      {"LinkStat",
       [](P path, P) {
         HostFileInfo info;
         const int error = Ops().LinkStat(path.c_str(), &info);
         return error == kDosOk && info.IsLink ? -1 : error;
       },
       false, true},
      {"ReadFolder",
       [](P path, P) {
         std::vector<std::string> names;
         return Ops().ReadFolder(path.c_str(), &names);
       },
       true, false},
      {"RealPath",
       [](P path, P) {
         std::string canonical;
         return Ops().RealPath(path.c_str(), &canonical);
       },
       false, false},
      {"CreateNew",
       [](P path, P) {
         int h = -1;
         return Closed(Ops().CreateNew((path + "N").c_str(), false, &h), h);
       },
       false, true},
      {"CreateUnnamed",
       [](P path, P) {
         int h = -1;
         return Closed(Ops().CreateUnnamed((path + "N").c_str(), &h), h);
       },
       false, true},
      {"LinkOpen",
       [](P path, P beside) {
         int h = -1;
         if (Ops().Open(beside.c_str(), kOpenRead, &h) != kDosOk) return -1;
         const int error = Ops().LinkOpen(h, (path + "N").c_str());
         Ops().Close(h);
         return error;
       },
       false, true},
      {"OpenNoFollow",
       [](P path, P) {
         int h = -1;
         return Closed(Ops().OpenNoFollow(path.c_str(), &h), h);
       },
       false, false},
      {"Unlink", [](P path, P) { return Ops().Unlink(path.c_str()); }, false, true},
      {"Replace from", [](P path, P beside) { return Ops().Replace(path.c_str(), beside.c_str()); },
       false, true},
      {"Replace to", [](P path, P beside) { return Ops().Replace(beside.c_str(), path.c_str()); },
       false, true},
      {"Exchange", [](P path, P beside) { return Ops().Exchange(beside.c_str(), path.c_str()); },
       false, true},
      {"CanExecute", [](P path, P) { return Ops().CanExecute(path.c_str()); }, false, false},
  };
  return operations;
}

// A DOS rename never takes the place of an entry: the name beside the
// entry must be free for it.
bool MakesBeside(const PathOperation& operation) {
  return std::string(operation.Name) == "DosRename from";
}

// Which step of MAILOUT/A/B/E is the link.
enum LinkAt { kLinkAtA, kLinkAtB, kLinkAtEntry };

struct LinkCase {
  size_t Operation;
  LinkAt At;
};

void PrintTo(const LinkCase& c, std::ostream* os) {
  static const char* const kSteps[] = {"A", "B", "the entry"};
  *os << Operations()[c.Operation].Name << ", link at " << kSteps[c.At];
}

// Every entry below a folder with its kind and bytes, links not followed.
std::map<std::string, std::string> TreeOf(const std::string& folder) {
  std::map<std::string, std::string> tree;
  std::error_code error;
  for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end;
       it.increment(error)) {
    struct stat info;
    if (lstat(it->path().c_str(), &info) != 0) continue;
    std::string state = std::to_string(info.st_mode) + " " + std::to_string(info.st_mtim.tv_sec) +
                        "." + std::to_string(info.st_mtim.tv_nsec);
    if (S_ISREG(info.st_mode)) state += " " + ReadHostFile(it->path().string());
    tree[it->path().string()] = state;
  }
  return tree;
}

class OutboundLinkTest : public testing::TempDriveTest,
                         public ::testing::WithParamInterface<LinkCase> {
 protected:
  // The victim, outside MAILOUT: VICTIM/B/E as a file and as a folder
  // (with an empty folder and a file in it), mirrored by the real path
  // MAILOUT/A/B/E that the links stand in for.
  void SetUp() override {
    TempDriveTest::SetUp();
    WriteFile("VICTIM/B/F", "victim bytes\r\n");
    WriteFile("VICTIM/B/D/FILE", "victim bytes\r\n");
    MakeFolder("VICTIM/B/D/EMPTY");
    chmod(Host("VICTIM/B/F").c_str(), 0755);
    MakeFolder("MAILOUT/A/B");
    before_ = TreeOf(Host("VICTIM"));
  }

  // Puts the link at the step; answers the host path of the entry.
  std::string LinkedPath(LinkAt at, bool folder) {
    const std::string entry = folder ? "D" : "F";
    switch (at) {
      case kLinkAtA:
        fs::remove_all(Host("MAILOUT/A"));
        fs::create_symlink(Host("VICTIM"), Host("MAILOUT/A"));
        break;
      case kLinkAtB:
        fs::remove_all(Host("MAILOUT/A/B"));
        fs::create_symlink(Host("VICTIM/B"), Host("MAILOUT/A/B"));
        break;
      case kLinkAtEntry:
        fs::create_symlink(Host("VICTIM/B/" + entry), Host("MAILOUT/A/B/" + entry));
        break;
    }
    return Host("MAILOUT/A/B/" + entry);
  }

  std::map<std::string, std::string> before_;
};

TEST_P(OutboundLinkTest, TheLinkIsNotFollowed) {
  const PathOperation& operation = Operations()[GetParam().Operation];
  const std::string path = LinkedPath(GetParam().At, operation.OnFolder);
  const std::string beside = Host("MAILOUT/OTHER");
  if (!MakesBeside(operation)) WriteFile("MAILOUT/OTHER", "other\r\n");
  const int error = operation.Call(path, beside);
  ForgetCurrentDirectory();
  const bool on_link_itself = GetParam().At == kLinkAtEntry && operation.OnLinkItself;
  if (!on_link_itself) {
    EXPECT_NE(error, kDosOk) << "the operation went through the link";
  }
  EXPECT_EQ(TreeOf(Host("VICTIM")), before_) << "what the link points to was changed";
  char here[4096];
  ASSERT_NE(getcwd(here, sizeof here), nullptr);
  EXPECT_EQ(std::string(here).find(Host("VICTIM")), std::string::npos) << "changed into " << here;
}

std::vector<LinkCase> AllLinkCases() {
  std::vector<LinkCase> cases;
  for (size_t op = 0; op < Operations().size(); ++op) {
    for (LinkAt at : {kLinkAtA, kLinkAtB, kLinkAtEntry}) cases.push_back({op, at});
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(EveryOperation, OutboundLinkTest, ::testing::ValuesIn(AllLinkCases()));

// Without any link the same operations work below MAILOUT: the guard
// refuses links, not the folder.
class OutboundWithoutLinksTest : public testing::TempDriveTest {};

TEST_F(OutboundWithoutLinksTest, EveryOperationWorksOnPlainEntries) {
  for (const PathOperation& operation : Operations()) {
    SCOPED_TRACE(operation.Name);
    fs::remove_all(Host("MAILOUT"));
    WriteFile("MAILOUT/A/B/F", "bytes\r\n");
    chmod(Host("MAILOUT/A/B/F").c_str(), 0755);
    MakeFolder("MAILOUT/A/B/D/EMPTY");
    if (!MakesBeside(operation)) WriteFile("MAILOUT/OTHER", "other\r\n");
    const std::string path = Host(std::string("MAILOUT/A/B/") + (operation.OnFolder ? "D" : "F"));
    EXPECT_EQ(operation.Call(path, Host("MAILOUT/OTHER")), kDosOk);
    ASSERT_EQ(chdir(root_.c_str()), 0);
    ForgetCurrentDirectory();
  }
}

TEST_F(OutboundWithoutLinksTest, LinksOnTheWayToTheOutboundAndElsewhereAreFollowed) {
  WriteFile("STORE/MAILOUT/B0AAA300.101", "bundle");
  WriteFile("STORE/GT/SCHEDULE.BBS", "NET=101\r\n");
  fs::create_symlink(Host("STORE/GT"), Host("GT"));
  const std::string drive_link = root_ + "-drive";
  fs::create_symlink(Host("STORE"), drive_link);
  setenv("DOSDRIVE_D", drive_link.c_str(), 1);
  ReloadDriveTable();
  const ResolvedPath bundle = ResolveDosPath("D:\\MAILOUT\\B0AAA300.101");
  EXPECT_EQ(bundle.Error, kDosOk);
  EXPECT_TRUE(bundle.Exists);
  int handle = -1;
  EXPECT_EQ(Closed(ActiveFileOps().Open(bundle.HostPath.c_str(), kOpenRead, &handle), handle),
            kDosOk);
  const ResolvedPath schedule = ResolveDosPath("C:\\GT\\SCHEDULE.BBS");
  EXPECT_EQ(schedule.Error, kDosOk);
  EXPECT_TRUE(schedule.Exists);
  HostFileInfo info;
  EXPECT_EQ(ActiveFileOps().Stat(Host("GT").c_str(), &info), kDosOk);
  EXPECT_TRUE(info.IsDirectory);
  unlink(drive_link.c_str());
  unsetenv("DOSDRIVE_D");
}

TEST_F(OutboundWithoutLinksTest, AnOutboundFolderThatIsItselfALinkIsFollowed) {
  WriteFile("ELSEWHERE/B0AAA300.101", "bundle");
  fs::create_symlink(Host("ELSEWHERE"), Host("MAILOUT"));
  const ResolvedPath bundle = ResolveDosPath("\\MAILOUT\\B0AAA300.101");
  ASSERT_EQ(bundle.Error, kDosOk);
  int handle = -1;
  EXPECT_EQ(Closed(ActiveFileOps().Open(bundle.HostPath.c_str(), kOpenRead, &handle), handle),
            kDosOk);
}

struct SplitCase {
  const char* Path;  // below the drive folder /srv/bbs
  bool Guarded;
  const char* Outbound;
  const char* Rest;
};

void PrintTo(const SplitCase& c, std::ostream* os) { *os << c.Path; }

class GuardedPathTest : public ::testing::TestWithParam<SplitCase> {
 protected:
  void TearDown() override { ReloadDriveTable(); }
};

TEST_P(GuardedPathTest, SplitsWhatLiesBelowAnOutboundFolder) {
  GuardOutboundsOf({"/srv/bbs", "", "/"});
  const GuardedPath split = SplitGuardedPath(GetParam().Path);
  EXPECT_EQ(split.Guarded, GetParam().Guarded);
  EXPECT_EQ(split.Outbound, GetParam().Outbound);
  EXPECT_EQ(split.Rest, GetParam().Rest);
}

INSTANTIATE_TEST_SUITE_P(
    Table, GuardedPathTest,
    ::testing::Values(
        SplitCase{"/srv/bbs/MAILOUT/B0AAA300.101", true, "/srv/bbs/MAILOUT", "B0AAA300.101"},
        SplitCase{"/srv/bbs/mailout/X/X/M1.TXT", true, "/srv/bbs/mailout", "X/X/M1.TXT"},
        SplitCase{"/srv/bbs/MailOut/X/", true, "/srv/bbs/MailOut", "X"},
        SplitCase{"/srv/bbs/MAILOUT", false, "", ""}, SplitCase{"/srv/bbs/MAILOUT/", false, "", ""},
        SplitCase{"/srv/bbs/GT/MAILOUT/X", false, "", ""},
        SplitCase{"/srv/bbs/MAILOUTX/Y", false, "", ""},
        SplitCase{"/srv/bbsx/MAILOUT/Y", false, "", ""},
        SplitCase{"/MAILOUT/Y", true, "/MAILOUT", "Y"}, SplitCase{"/tmp/MAILOUT", false, "", ""}));

}  // namespace
}  // namespace hpw
