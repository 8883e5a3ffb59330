// A disk that is full when a bundle is re-packed: the bundle is left as it
// was, with every message, and is not recorded; the run goes on, and once
// there is room again the next run handles the bundle with the right routes.
#include <sys/mount.h>
#include <sys/statvfs.h>

#include <filesystem>
#include <iostream>
#include <random>

#include "e2e_support.h"
#include "outbound_fixture.h"

namespace hpw::e2e {
namespace {

namespace fs = std::filesystem;

constexpr char kFiller[] = "FILLER.BIN";
// Enough for the messages, the listing and the tracer's copy, far too
// little for a new archive that has to carry the attachment.
constexpr uintmax_t kRoomLeft = 64 * 1024;
constexpr size_t kAttachmentBytes = 300 * 1024;
// The file size limit (512-byte blocks in dash) where no tmpfs can be
// mounted: 128 KB, below the size of the new archive.
constexpr char kSizeLimitBlocks[] = "256";

// Random bytes do not compress: the archive must write them all again.
std::string Attachment() {
  std::mt19937 random(7);
  std::string bytes(kAttachmentBytes, '\0');
  for (char& byte : bytes) byte = static_cast<char>(random() & 0xFF);
  return bytes;
}

struct FullDiskCase {
  const char* Label;
  bool TopZip;
  // The attachment and the messages sit in a zip bundle inside the
  // top-level bundle: the re-pack of that one fails, inside the work folder.
  bool Nested;
};

void PrintTo(const FullDiskCase& c, std::ostream* out) { *out << c.Label; }

class FullDiskTest : public E2eTest, public ::testing::WithParamInterface<FullDiskCase> {
 protected:
  void TearDown() override {
    if (mounted_) umount2(Host("MAILOUT").c_str(), MNT_DETACH);
    E2eTest::TearDown();
  }

  // The messages and the attachment, in the bundle the case asks for.
  void MakeBundle(const FullDiskCase& c) {
    const Files members = {{"MSG00001.TXT", Message("Ann", "Bert", "")},
                           {"MSG00002.TXT", Message("Carl", "All", "100/1m9 101/205")},
                           {"ATTACH.BIN", Attachment()}};
    if (!c.Nested) {
      if (c.TopZip) {
        MakeZip("MAILOUT/" + bundle_, members);
      } else {
        MakeArc("MAILOUT/" + bundle_, members);
      }
      return;
    }
    fs::create_directories(Host("STAGE"));
    MakeZip("STAGE/B0IN0001.101", members);
    const Files outer = {{"B0IN0001.101", ReadFile("STAGE/B0IN0001.101")},
                         {"MSG00003.TXT", Message("Dora", "Ede", "")}};
    if (c.TopZip) {
      MakeZip("MAILOUT/" + bundle_, outer);
    } else {
      MakeArc("MAILOUT/" + bundle_, outer);
    }
    fs::remove_all(Host("STAGE"));
  }

  TreeContents ExpectedAfterRun(const FullDiskCase& c) const {
    const std::string inner = c.Nested ? bundle_ + "/B0IN0001.101/" : bundle_ + "/";
    TreeContents tree = {
        {bundle_ + "/", ""},
        {inner + "MSG00001.TXT", Message("Ann", "Bert", "*/* 101/205@ 101/300")},
        {inner + "MSG00002.TXT", Message("Carl", "All", "100/1m9 101/205@ 101/300")},
        {inner + "ATTACH.BIN", Attachment()}};
    if (c.Nested) {
      tree[inner] = "";
      tree[bundle_ + "/MSG00003.TXT"] = Message("Dora", "Ede", "*/* 101/205@ 101/300");
    }
    return tree;
  }

  // Leaves room bytes free on the mounted MAILOUT.
  void FillUpTo(uintmax_t room) {
    struct statvfs disk;
    ASSERT_EQ(statvfs(Host("MAILOUT").c_str(), &disk), 0);
    const uintmax_t free_bytes = static_cast<uintmax_t>(disk.f_bavail) * disk.f_frsize;
    ASSERT_GT(free_bytes, room);
    WriteFile(std::string("MAILOUT/") + kFiller, std::string(free_bytes - room, 'F'));
    ASSERT_EQ(fs::file_size(Host(std::string("MAILOUT/") + kFiller)), free_bytes - room)
        << "the filler must fit";
  }

  ProgramResult HopwardUnderSizeLimit() const {
    return RunProgram(
        {"/bin/sh", "-c",
         std::string("trap '' XFSZ; ulimit -f ") + kSizeLimitBlocks + " && exec \"$0\"",
         bin_ + "/hopward"},
        {.Folder = root_, .Env = HopwardEnvironment(root_, comspec_)});
  }

  std::vector<std::string> MailoutNames() const {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(Host("MAILOUT"))) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  const std::string bundle_ = GetParam().TopZip ? "B0AAA300.101" : "G0AAA300.101";
  bool mounted_ = false;
};

TEST_P(FullDiskTest, FailedRepackLosesNothingAndTheNextRunCompletes) {
  const FullDiskCase c = GetParam();
  mounted_ = mount("tmpfs", Host("MAILOUT").c_str(), "tmpfs", 0, "size=2m") == 0;
  std::cout << (mounted_ ? "[ full disk: tmpfs ]" : "[ full disk: ulimit -f ]") << "\n";
  // The nested bundle is written out whole before its re-pack fails, which
  // a file size limit would not let through.
  if (!mounted_ && c.Nested) GTEST_SKIP() << "needs a tmpfs";
  MakeBundle(c);
  const std::string before = ReadFile("MAILOUT/" + bundle_);
  ProgramResult full;
  if (mounted_) {
    FillUpTo(c.Nested ? kAttachmentBytes + kRoomLeft : kRoomLeft);
    full = Hopward();
  } else {
    full = HopwardUnderSizeLimit();
  }

  // The re-pack that failed put no new bundle in place: the bundle is left
  // as it was, its work folder is emptied and removed, it is not recorded,
  // and the run goes on to its end.
  EXPECT_EQ(full.ExitStatus, 1) << full.Out << full.Err;
  const std::string left = c.Nested
                               ? bundle_ + " - a bundle inside could not be handled, left as it is"
                               : bundle_ + " - could not be re-packed, left as it is";
  EXPECT_NE(full.Out.find(left), std::string::npos) << full.Out;
  // Compared whole, but not printed: the bundle is some 300 KB of noise.
  EXPECT_TRUE(ReadFile("MAILOUT/" + bundle_) == before) << "the bundle must be left as it was";
  // No half-written archive beside the bundle, and no work folder.
  std::vector<std::string> names = {bundle_};
  if (mounted_) names.push_back(kFiller);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(MailoutNames(), names);
  std::string unhandled_fault;
  EXPECT_EQ(ParseDatabase(ReadFile("HOPWARD.DAT"), &unhandled_fault), DatabaseContents())
      << "a bundle left as it was is not recorded";

  if (mounted_) fs::remove(Host(std::string("MAILOUT/") + kFiller));
  ProgramResult freed = Hopward();
  ASSERT_EQ(freed.ExitStatus, 0) << freed.Out << freed.Err;
  EXPECT_EQ(freed.Out.find("left as it is"), std::string::npos) << freed.Out;
  TreeContents tree = ReadOutboundTree(Host("MAILOUT"));
  for (auto& [key, bytes] : tree) {
    if (key.find("/MSG") == std::string::npos) continue;
    bytes = WithStampsMarked(bytes, "101/205", {HourStampOf(full.Out), HourStampOf(freed.Out)});
  }
  EXPECT_EQ(TreeDifference(ExpectedAfterRun(c), tree), "");
  std::string database_fault;
  EXPECT_EQ(ParseDatabase(ReadFile("HOPWARD.DAT"), &database_fault),
            DatabaseFor(Host("MAILOUT"), tree));
  EXPECT_EQ(database_fault, "");
}

INSTANTIATE_TEST_SUITE_P(, FullDiskTest,
                         ::testing::Values(FullDiskCase{"ZipBundle", true, false},
                                           FullDiskCase{"ArcBundle", false, false},
                                           FullDiskCase{"ZipInsideArc", false, true}),
                         [](const ::testing::TestParamInfo<FullDiskCase>& info) {
                           return std::string(info.param.Label);
                         });

}  // namespace
}  // namespace hpw::e2e
