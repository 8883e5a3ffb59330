// One bundle the run cannot handle never stops the run: a FIFO or a socket
// put in a bundle's place after the walk listed it, a sparse bundle of
// 8 GiB; and nested bundles are told apart by their size and checksum, with
// a database written before those were kept.
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <filesystem>

#include "e2e_support.h"
#include "outbound_fixture.h"

namespace hpw::e2e {
namespace {

namespace fs = std::filesystem;

class OneBundleTest : public E2eTest {
 protected:
  // B0AAA300.101 and the witness B0WWW300.101, each with one message.
  void MakeTwoBundles() {
    MakeZip("MAILOUT/B0AAA300.101", {{"MSG00001.TXT", Message("Ann", "Bob", "")}});
    MakeZip("MAILOUT/B0WWW300.101", {{"MSG00001.TXT", Message("Wit", "Ness", "")}});
  }
  void ExpectWitnessRouted(const ProgramResult& run) {
    EXPECT_EQ(ZipMember("MAILOUT/B0WWW300.101", "MSG00001.TXT"),
              Message("Wit", "Ness", "*/* 101/205" + HourStampOf(run.Out) + " 101/300"))
        << run.Out;
  }
};

// The walk handles B0WWW300.101 first (the reverse of the search's order);
// at its first command the other program puts the special file in
// B0AAA300.101's place. The run must not wait for a writer.
TEST_F(OneBundleTest, AFifoOrSocketPutInABundlesPlaceIsLeftAloneWithoutWaiting) {
  for (const char* kind : {"fifo", "socket"}) {
    SCOPED_TRACE(kind);
    fs::remove_all(Host("MAILOUT"));
    fs::create_directory(Host("MAILOUT"));
    fs::remove(Host("HOPWARD.DAT"));
    MakeTwoBundles();
    const std::string place = Host("MAILOUT/B0AAA300.101");
    // A socket is bound here beforehand and moved into place, as a FIFO
    // is made there.
    int bound = -1;
    if (std::string(kind) == "socket") {
      bound = socket(AF_UNIX, SOCK_STREAM, 0);
      ASSERT_GE(bound, 0);
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      const std::string side = Host("SOCK");
      ASSERT_LT(side.size(), sizeof address.sun_path);
      side.copy(address.sun_path, side.size());
      ASSERT_EQ(bind(bound, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    }
    const std::string make =
        std::string(kind) == "fifo" ? "mkfifo " + place : "mv " + Host("SOCK") + " " + place;
    const std::string comspec =
        ComspecScript("SWAP.SH", "if [ ! -e " + Host("SWAPPED") + " ]; then touch " +
                                     Host("SWAPPED") + "; rm -f " + place + "; " + make + "; fi");
    fs::remove(Host("SWAPPED"));
    const ProgramResult run = Hopward({}, {{"COMSPEC", comspec}});
    EXPECT_EQ(run.ExitStatus, 1) << run.Out << run.Err;
    EXPECT_TRUE(Contains(run.Out, "B0AAA300.101 - not a regular file, left alone")) << run.Out;
    ExpectWitnessRouted(run);
    EXPECT_FALSE(Contains(ReadFile("HOPWARD.DAT"), "B0AAA300.101")) << ReadFile("HOPWARD.DAT");
    EXPECT_FALSE(fs::exists(Host("MAILOUT/x")) || fs::exists(Host("MAILOUT/X")));
    if (bound >= 0) close(bound);
  }
}

TEST_F(OneBundleTest, ASparseBundleOf8GiBIsTooLargeNotEmpty) {
  MakeTwoBundles();
  fs::resize_file(Host("MAILOUT/B0AAA300.101"), 8ull << 30);
  const ProgramResult run = Hopward();
  EXPECT_EQ(run.ExitStatus, 1) << run.Out << run.Err;
  EXPECT_TRUE(Contains(run.Out, "B0AAA300.101 - 4 GiB or more, too large for a bundle, left alone"))
      << run.Out;
  EXPECT_FALSE(Contains(run.Out, "empty")) << run.Out;
  EXPECT_EQ(fs::file_size(Host("MAILOUT/B0AAA300.101")), 8ull << 30);
  EXPECT_FALSE(Contains(ReadFile("HOPWARD.DAT"), "B0AAA300.101")) << ReadFile("HOPWARD.DAT");
  ExpectWitnessRouted(run);
}

// The mailer sent B0AAA300.101, which held the nested G0NST400.101; the
// packer then made a new bundle of that name holding a new G0NST400.101.
TEST_F(OneBundleTest, ANewNestedBundleUnderAReusedNameIsRouted) {
  fs::create_directory(Host("STAGE"));
  MakeArc("STAGE/G0NST400.101", {{"MSG00002.TXT", Message("Old", "Nest", "")}});
  const std::string stage = Host("STAGE");
  Shell("cd " + stage + " && zip -q -m " + Host("MAILOUT/B0AAA300.101") + " G0NST400.101");
  const ProgramResult first = Hopward();
  ASSERT_EQ(first.ExitStatus, 0) << first.Out << first.Err;

  fs::remove(Host("MAILOUT/B0AAA300.101"));  // sent
  MakeArc("STAGE/G0NST400.101", {{"MSG00003.TXT", Message("New", "Nest", "")}});
  Shell("cd " + stage + " && zip -q -m " + Host("MAILOUT/B0AAA300.101") + " G0NST400.101");
  const ProgramResult second = Hopward();
  ASSERT_EQ(second.ExitStatus, 0) << second.Out << second.Err;
  EXPECT_FALSE(Contains(second.Out, "G0NST400.101 - no change since last run")) << second.Out;
  Shell("cd " + stage + " && rm -f * && unzip -qq -o " + Host("MAILOUT/B0AAA300.101"));
  EXPECT_EQ(ArcMember("STAGE/G0NST400.101", "MSG00003.TXT"),
            Message("New", "Nest", "*/* 101/205" + HourStampOf(second.Out) + " 101/300"));
  EXPECT_TRUE(Contains(ReadFile("HOPWARD.DAT"),
                       MemberLinesOf(Host("MAILOUT/B0AAA300.101")).at("G0NST400.101") + "\r\n"))
      << ReadFile("HOPWARD.DAT");
  // The size and CRC-32 as Info-ZIP reads them from the zip's directory
  // ("Length ... CRC-32 Name" of unzip -v), in the database's words.
  std::string listed = Shell("unzip -v " + Host("MAILOUT/B0AAA300.101") +
                             " | awk '$8 == \"G0NST400.101\" { print $1, toupper($7) }'");
  if (!listed.empty() && listed.back() == '\n') listed.pop_back();
  ASSERT_FALSE(listed.empty());
  EXPECT_TRUE(Contains(ReadFile("HOPWARD.DAT"), "   G0NST400.101 " + listed + "\r\n"))
      << listed << "\n"
      << ReadFile("HOPWARD.DAT");
}

// A database of an older run holds member lines by name alone: it loads,
// its nested bundle is known by its name, and the line gains the key.
TEST_F(OneBundleTest, ADatabaseOfAnOlderRunLoadsAndMatchesByName) {
  fs::create_directory(Host("STAGE"));
  MakeArc("STAGE/G0NST400.101", {{"MSG00002.TXT", Message("Old", "Nest", "")}});
  const std::string stage = Host("STAGE");
  Shell("cd " + stage + " && zip -q -m " + Host("MAILOUT/B0AAA300.101") + " G0NST400.101");
  MakeZip("STAGE/MSG00009.TXT.zip", {{"MSG00009.TXT", Message("Top", "Level", "")}});
  Shell("cd " + stage + " && unzip -qq -o MSG00009.TXT.zip && zip -q -m " +
        Host("MAILOUT/B0AAA300.101") + " MSG00009.TXT");
  const std::string nested_before = [&] {
    Shell("cd " + stage + " && rm -f * && unzip -qq -o " + Host("MAILOUT/B0AAA300.101"));
    return ReadFile("STAGE/G0NST400.101");
  }();
  WriteFile("HOPWARD.DAT", "B0AAA300.101       1 1\r\n   G0NST400.101\r\n");
  const ProgramResult run = Hopward();
  ASSERT_EQ(run.ExitStatus, 0) << run.Out << run.Err;
  EXPECT_TRUE(Contains(run.Out, "   G0NST400.101 - no change since last run")) << run.Out;
  Shell("cd " + stage + " && rm -f * && unzip -qq -o " + Host("MAILOUT/B0AAA300.101"));
  EXPECT_EQ(ReadFile("STAGE/G0NST400.101"), nested_before) << "packed back as it was";
  EXPECT_EQ(ReadFile("STAGE/MSG00009.TXT"),
            Message("Top", "Level", "*/* 101/205" + HourStampOf(run.Out) + " 101/300"));
  EXPECT_TRUE(Contains(ReadFile("HOPWARD.DAT"),
                       MemberLinesOf(Host("MAILOUT/B0AAA300.101")).at("G0NST400.101") + "\r\n"))
      << ReadFile("HOPWARD.DAT");
}

}  // namespace
}  // namespace hpw::e2e
