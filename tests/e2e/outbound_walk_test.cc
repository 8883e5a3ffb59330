// Whole runs over outbound folders whose bundles were made by Info-ZIP zip
// and Debian's arc: what the bundles, the log, the database and the screen
// hold afterwards.
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include "e2e_support.h"
#include "outbound_fixture.h"

namespace hpw::e2e {
namespace {

// Each test puts real archives into MAILOUT, runs hopward and reads the result back with the
// host's own tools. The tests rely on the bundle name for the next hop: B0AAA300.101 leads to
// 101/300 and G0BBB400.101 to 101/400.
class OutboundWalkTest : public E2eTest {
 protected:
  // Two bundles for 101/300 (zip) and 101/400 (ARC) with messages of every
  // common kind: no Route, written here, routed through us, leaving.
  void MakeTwoBundles() {
    MakeZip("MAILOUT/B0AAA300.101", {{"MSG00001.TXT", Message("Ann", "Bert", "")},
                                     {"MSG00205.101", Message("Sysop", "Bert", "")},
                                     {"MSG00002.TXT", Message("Carl", "All", "100/1m9 101/205")},
                                     {"README.NOW", "not a message, never extracted\r\n"}});
    MakeArc("MAILOUT/G0BBB400.101", {{"MSG00004.TXT", Message("Fritz", "Ann", "101/205 101/400")},
                                     {"NOTES.TXT", "kept as it is\r\n"}});
  }
};

TEST_F(OutboundWalkTest, FirstRunTracesEveryMessageAndKeepsOtherMembers) {
  MakeTwoBundles();
  std::string notes_before = ArcMember("MAILOUT/G0BBB400.101", "NOTES.TXT");
  ProgramResult run = Hopward();
  ASSERT_EQ(run.ExitStatus, 0) << run.Out << run.Err;
  // Taken from the run's own output, so the expected texts do not depend on the hour at which the
  // test runs.
  const std::string st = HourStampOf(run.Out);

  EXPECT_EQ(ZipMember("MAILOUT/B0AAA300.101", "MSG00001.TXT"),
            Message("Ann", "Bert", "*/* 101/205" + st + " 101/300"));
  EXPECT_EQ(ZipMember("MAILOUT/B0AAA300.101", "MSG00205.101"),
            Message("Sysop", "Bert", "101/205" + st + " 101/300"));
  EXPECT_EQ(ZipMember("MAILOUT/B0AAA300.101", "MSG00002.TXT"),
            Message("Carl", "All", "100/1m9 101/205" + st + " 101/300"));
  EXPECT_EQ(ZipMember("MAILOUT/B0AAA300.101", "README.NOW"), "not a message, never extracted\r\n");
  EXPECT_EQ(ArcMember("MAILOUT/G0BBB400.101", "MSG00004.TXT"),
            Message("Fritz", "Ann", "101/205" + st + " 101/400"));
  EXPECT_EQ(ArcMember("MAILOUT/G0BBB400.101", "NOTES.TXT"), notes_before);
  // The host may tell x from X, so the work folder must be gone under both spellings.
  EXPECT_FALSE(Exists("MAILOUT/x"));
  EXPECT_FALSE(Exists("MAILOUT/X"));

  std::string log = ReadFile("HOPWARD.LOG");
  // Two members but one extracted: NOTES.TXT fits no extraction pattern. The Route already ended
  // in 101/205 101/400, so the message counts as leaving and only the stamp is new.
  EXPECT_TRUE(Contains(log,
                       "\r\nG0BBB400.101 2 members, 1 extracted\r\n"
                       "   MSG00004.TXT Fritz -> Ann - leaving Route\r\n"
                       "   Route: 101/205" +
                           st + " 101/400\r\n"))
      << log;
  EXPECT_TRUE(Contains(log,
                       "\r\nB0AAA300.101 4 members, 3 extracted\r\n"
                       "   MSG00205.101 Sysop -> Bert - adding Route\r\n"
                       "   Route: 101/205" +
                           st +
                           " 101/300\r\n"
                           "   MSG00002.TXT Carl -> All - updating Route\r\n"
                           "   Route: 100/1m9 101/205" +
                           st +
                           " 101/300\r\n"
                           "   MSG00001.TXT Ann -> Bert - starting Route\r\n"
                           "   Route: */* 101/205" +
                           st + " 101/300\r\n"))
      << log;
  // One bundle of each format was changed, so each of the four archivers ran once.
  EXPECT_TRUE(Contains(log, "1 PKUNZIPs,  1 PKZIPs,  1 PKXARCs,  1 PKARCs,  Duration "));
  // The four messages split into one started, one left, one added and one updated Route, so a
  // message counted twice or not at all shows up here.
  EXPECT_TRUE(
      Contains(log,
               "\r\n4 Messages,  1 Started Route,  1 Left Route,  1 Added Route,  0 Encrypted\r\n"
               "1 Updated Route,  0 Updated (changed),  0 Updated (gaps)\r\n"
               "4 Time formatted,  0 PKZIP scrambled,  0 PKARC scrambled\r\n\r\n" +
                   std::string(79, '-') + "\r\n"));
  // The screen has the same lines, without the closing rule.
  EXPECT_TRUE(Contains(run.Out, "   Route: 101/205" + st + " 101/400\n"));
  EXPECT_FALSE(Contains(run.Out, std::string(79, '-')));

  std::string database = ReadFile("HOPWARD.DAT");
  // Sizes are read after the run, because hopward has rewritten both bundles and the database must
  // describe them as they are now.
  struct stat zip_info, arc_info;
  ASSERT_EQ(stat(Host("MAILOUT/B0AAA300.101").c_str(), &zip_info), 0);
  ASSERT_EQ(stat(Host("MAILOUT/G0BBB400.101").c_str(), &arc_info), 0);
  // The bundle created last comes first.
  EXPECT_EQ(database.substr(0, 13 + 8),
            "B0AAA300.101 " + std::string(7 - std::to_string(zip_info.st_size).size(), ' ') +
                std::to_string(zip_info.st_size) + " ")
      << database;
  EXPECT_TRUE(Contains(database, "\r\nG0BBB400.101 ")) << database;
  // One line per top-level bundle and no member lines, as neither bundle holds a nested one.
  EXPECT_EQ(std::count(database.begin(), database.end(), '\n'), 2);
}

TEST_F(OutboundWalkTest, SecondRunFindsEveryBundleUnchanged) {
  MakeTwoBundles();
  ASSERT_EQ(Hopward().ExitStatus, 0);
  std::string database = ReadFile("HOPWARD.DAT");
  std::string zip_bytes = ReadFile("MAILOUT/B0AAA300.101");
  // Recording starts after the first run, so the list holds only what the second run starts.
  RecordCommands();
  ProgramResult second = Hopward();
  ASSERT_EQ(second.ExitStatus, 0) << second.Out;
  EXPECT_TRUE(Contains(second.Out,
                       "\nG0BBB400.101 - no change since last run\n"
                       "B0AAA300.101 - no change since last run\n\n0 PKUNZIPs,"))
      << second.Out;
  // Unchanged bundles are told by the database alone: no archiver and no erase command is started
  // for them.
  EXPECT_EQ(RecordedCommands(), std::vector<std::string>{});
  EXPECT_EQ(ReadFile("MAILOUT/B0AAA300.101"), zip_bytes);
  // Same lines, reversed order.
  size_t cut = database.find("\r\n") + 2;
  EXPECT_EQ(ReadFile("HOPWARD.DAT"), database.substr(cut) + database.substr(0, cut));
}

TEST_F(OutboundWalkTest, SecondTraceKeepsTheStamps) {
  MakeZip("MAILOUT/B0AAA300.101", {{"MSG00001.TXT", Message("Ann", "Bert", "")}});
  ProgramResult first = Hopward();
  ASSERT_EQ(first.ExitStatus, 0);
  const std::string st = HourStampOf(first.Out);
  // Another message joins the bundle; the first is traced again ("leaving").
  Shell("cd " + Host("MAILOUT") +
        " && printf 'From: Bo\\r\\nTo: Al\\r\\nhi\\r\\n.ORIGIN: x\\r\\n' > MSG00009.TXT"
        " && zip -q -m B0AAA300.101 MSG00009.TXT");
  ProgramResult second = Hopward();
  ASSERT_EQ(second.ExitStatus, 0);
  // The stamp is the first run's: a message that already has its own hop stamped and its next hop
  // in place is left as it was, whatever the hour of the second run.
  EXPECT_EQ(ZipMember("MAILOUT/B0AAA300.101", "MSG00001.TXT"),
            Message("Ann", "Bert", "*/* 101/205" + st + " 101/300"));
  EXPECT_TRUE(Contains(ReadFile("HOPWARD.LOG"), "MSG00001.TXT Ann -> Bert - leaving Route"));
}

TEST_F(OutboundWalkTest, NestedBundlesByDepth) {
  // G0TOP300.101 (ARC) holds B0MID001.101 (zip), which holds B0LOW001.101.
  std::string staging = Host("STAGE");
  std::filesystem::create_directories(staging);
  MakeZip("STAGE/B0LOW001.101", {{"MSG00003.TXT", Message("Low", "All", "")}});
  // Built from the inside out: zip -m and arc m move the files in, so each finished bundle
  // disappears into the next one and only the top bundle is left for MAILOUT.
  Shell("cd " + staging +
        " && printf 'From: Mid\\r\\nTo: All\\r\\nx\\r\\n.ORIGIN: m\\r\\n' > MSG00002.TXT && "
        "zip -q -m B0MID001.101 MSG00002.TXT B0LOW001.101 && "
        "printf 'From: Top\\r\\nTo: All\\r\\nx\\r\\n.ORIGIN: t\\r\\n' > MSG00001.TXT && "
        "arc m G0TOP300.101 MSG00001.TXT B0MID001.101 >/dev/null && mv G0TOP300.101 " +
        Host("MAILOUT"));
  ProgramResult first = Hopward();
  ASSERT_EQ(first.ExitStatus, 0) << first.Out << first.Err;
  const std::string st = HourStampOf(first.Out);
  std::string log = ReadFile("HOPWARD.LOG");
  // Each level is set in by three more blanks: the first nested bundle by 3 and its messages by 6,
  // the one inside it by 6 and its messages by 9.
  EXPECT_TRUE(Contains(log,
                       "\r\n   B0MID001.101 2 members, 2 extracted\r\n"
                       "      MSG00002.TXT Mid -> All - starting Route\r\n"))
      << log;
  // The next hop is 101/300 from G0TOP300.101 at the top, although the bundle that holds the
  // message ends in 001.101.
  EXPECT_TRUE(Contains(log,
                       "\r\n      B0LOW001.101 1 members, 1 extracted\r\n"
                       "         MSG00003.TXT Low -> All - starting Route\r\n"
                       "         Route: */* 101/205" +
                           st + " 101/300\r\n"))
      << log;
  // All that follows the top bundle's line is the single line for B0MID001.101. B0LOW001.101, one
  // level deeper, gets no line of its own.
  EXPECT_EQ(ReadFile("HOPWARD.DAT").substr(ReadFile("HOPWARD.DAT").find("\r\n") + 2),
            MemberLinesOf(Host("MAILOUT/G0TOP300.101")).at("B0MID001.101") + "\r\n");

  // Unpack the result with the real tools: the innermost message is traced.
  Shell("cd " + staging + " && rm -f * && arc xo " + Host("MAILOUT/G0TOP300.101") +
        " >/dev/null && "
        "unzip -q -o B0MID001.101 && unzip -q -o B0LOW001.101");
  EXPECT_EQ(ReadFile("STAGE/MSG00003.TXT"), Message("Low", "All", "*/* 101/205" + st + " 101/300"));

  // The top bundle changes: the known nested bundle at the first level is
  // erased unopened and stays in the bundle as it was.
  std::string mid_before = ReadFile("STAGE/B0MID001.101");
  Shell("cd " + Host("MAILOUT") +
        " && printf 'From: New\\r\\nTo: All\\r\\nx\\r\\n.ORIGIN: n\\r\\n' > MSG00005.TXT"
        " && arc m G0TOP300.101 MSG00005.TXT >/dev/null");
  RecordCommands();
  ProgramResult second = Hopward();
  ASSERT_EQ(second.ExitStatus, 0) << second.Out;
  EXPECT_TRUE(Contains(second.Out, "\n   B0MID001.101 - no change since last run\n")) << second.Out;
  std::vector<std::string> commands = RecordedCommands();
  EXPECT_NE(std::find(commands.begin(), commands.end(), "/c erase B0MID001.101"), commands.end());
  // The top bundle is an ARC, so a single pkunzip would mean that the nested zip had been opened
  // after all.
  EXPECT_EQ(
      std::count_if(commands.begin(), commands.end(),
                    [](const std::string& c) { return c.find("pkunzip") != std::string::npos; }),
      0);
  // The staging folder is emptied first, so the bundle compared next can only come out of the
  // archive in MAILOUT.
  Shell("cd " + staging + " && rm -f * && arc xo " + Host("MAILOUT/G0TOP300.101") + " >/dev/null");
  EXPECT_EQ(ReadFile("STAGE/B0MID001.101"), mid_before);
  EXPECT_EQ(ReadFile("HOPWARD.DAT").substr(ReadFile("HOPWARD.DAT").find("\r\n") + 2),
            MemberLinesOf(Host("MAILOUT/G0TOP300.101")).at("B0MID001.101") + "\r\n");
}

TEST_F(OutboundWalkTest, NestedBundleWithoutChangeIsErasedNotRepacked) {
  // The nested bundle holds only a non-message, so nothing changes inside it.
  std::string staging = Host("STAGE");
  std::filesystem::create_directories(staging);
  MakeZip("STAGE/B0IN0001.101", {{"NOTES.TXT", "no messages here\r\n"}});
  Shell("cd " + staging + " && zip -q -m " + Host("MAILOUT/B0OUT300.101") + " B0IN0001.101");
  std::string before = ReadFile("MAILOUT/B0OUT300.101");
  RecordCommands();
  ProgramResult run = Hopward();
  ASSERT_EQ(run.ExitStatus, 0) << run.Out;
  std::vector<std::string> commands = RecordedCommands();
  // The full list in order: each bundle is extracted from one level up and its listing erased,
  // then the nested bundle is erased. No pkzip follows, neither for the nested bundle nor for the
  // outer one.
  EXPECT_EQ(commands, (std::vector<std::string>{"/c pkunzip ..\\B0OUT300.101 M*.* B*.* G*.* >txt",
                                                "/c erase TXT",
                                                "/c pkunzip ..\\B0IN0001.101 M*.* B*.* G*.* >txt",
                                                "/c erase TXT", "/c erase B0IN0001.101"}));
  // Equal bytes, archive headers included, show that the outer bundle was not rewritten with the
  // same members.
  EXPECT_EQ(ReadFile("MAILOUT/B0OUT300.101"), before);
}

TEST_F(OutboundWalkTest, MessagesAndOtherFilesInMailout) {
  // Each file left here tests one rule of the walk: a loose message is reported but kept, other
  // names are passed over in silence, "B1" in front makes no bundle, and a sub-folder is not
  // entered.
  WriteFile("MAILOUT/MSG00001.TXT", Message("Lost", "All", ""));
  WriteFile("MAILOUT/NOTES.TXT", "left alone");
  WriteFile("MAILOUT/B1NOTBUN.101", "not a bundle");
  WriteFile("MAILOUT/SUB/B0HIDDEN.101", "below MAILOUT: never walked");
  MakeZip("MAILOUT/B0AAA300.101",
          {{"MSG00002.TXT", Message("Ann", "Bert", "")}, {"BOGUS.TXT", "x"}});
  Shell("cd " + Host("MAILOUT") +
        " && printf 'j' > GARBAGE.DAT && zip -q -m B0AAA300.101 GARBAGE.DAT");
  // pkunzip extracts only M*.*, B*.* and G*.*: put an odd member that matches.
  Shell("cd " + Host("MAILOUT") +
        " && printf 'odd' > BXTRA.TXT && zip -q -m B0AAA300.101 BXTRA.TXT");
  ProgramResult run = Hopward();
  ASSERT_EQ(run.ExitStatus, 0) << run.Out;
  std::string log = ReadFile("HOPWARD.LOG");
  EXPECT_TRUE(Contains(log, "\r\nMSG00001.TXT - Shouldn't be in \\MAILOUT, ignored!\r\n")) << log;
  EXPECT_FALSE(Contains(log, "NOTES.TXT"));
  EXPECT_FALSE(Contains(log, "B1NOTBUN"));
  // pkunzip's listing goes to a file TXT among the extracted members. It must be erased or skipped
  // before the members are walked, or it would be logged as an odd member, as BXTRA.TXT is.
  EXPECT_FALSE(Contains(log, "TXT\r\n   TXT"));
  EXPECT_TRUE(Contains(log, "\r\n   BXTRA.TXT\r\n")) << log;
  EXPECT_FALSE(Contains(log, "   TXT\r\n"));
  EXPECT_EQ(ReadFile("MAILOUT/MSG00001.TXT"), Message("Lost", "All", ""));
  EXPECT_EQ(ReadFile("MAILOUT/SUB/B0HIDDEN.101"), "below MAILOUT: never walked");
  EXPECT_EQ(ZipMember("MAILOUT/B0AAA300.101", "BXTRA.TXT"), "odd");
}

TEST_F(OutboundWalkTest, KelvoCopiesListings) {
  MakeZip("MAILOUT/B0AAA300.101", {{"MSG00001.TXT", Message("Ann", "Bert", "")}});
  // Given as the second argument, the word makes the log show the archiver's listing: the bundle's
  // line then holds its name alone, and the member counts come in the listing below it.
  ProgramResult run = Hopward({"first", "Kelvo"});
  ASSERT_EQ(run.ExitStatus, 0);
  std::string log = ReadFile("HOPWARD.LOG");
  EXPECT_TRUE(Contains(log, "\r\nB0AAA300.101\r\n")) << log;
  EXPECT_TRUE(Contains(log,
                       "Reading zip archive ..\\B0AAA300.101: 1 members, 1 extracted\r\n"
                       "  Extracting: MSG00001.TXT\r\n\r\n   MSG00001.TXT Ann -> Bert"))
      << log;
}

TEST_F(OutboundWalkTest, ScrambledMembersAtTopAndNested) {
  MakeZip("MAILOUT/B0ENC300.101", {{"MSG00001.TXT", Message("Secret", "Bert", "")}}, "-P secret");
  std::string staging = Host("STAGE");
  std::filesystem::create_directories(staging);
  MakeArc("STAGE/G0INNER1.101", {{"MSG00003.TXT", Message("Bad", "Crc", "")}});
  MakeArc("MAILOUT/G0CRC300.101", {{"MSG00002.TXT", Message("Bad", "Crc", "")}});
  // Flip a byte of each ARC member's data (the header is 29 bytes): the CRC fails.
  for (const std::string& arc : {Host("MAILOUT/G0CRC300.101"), Host("STAGE/G0INNER1.101")}) {
    // With bs=1 the seek counts bytes, so offset 40 is 11 bytes past the end of the header, inside
    // the data. Without notrunc, dd would cut the archive off after the byte it writes.
    Shell("printf 'Z' | dd of=" + arc + " bs=1 seek=40 conv=notrunc status=none");
  }
  // Packed only after the damage, so the outer zip is sound and just the ARC inside it fails. The
  // locked zip below goes into a sound ARC in the same way.
  Shell("cd " + staging + " && zip -q -m " + Host("MAILOUT/B0NEST30.101") + " G0INNER1.101");
  MakeZip("STAGE/B0LOCKED.101", {{"MSG00006.TXT", Message("Locked", "In", "")}}, "-P secret");
  Shell("cd " + staging + " && arc m " + Host("MAILOUT/G0NEST40.101") + " B0LOCKED.101 >/dev/null");
  ProgramResult run = Hopward();
  // Members that cannot be extracted are logged and counted, but the run still ends with status 0.
  ASSERT_EQ(run.ExitStatus, 0) << run.Out << run.Err;
  std::string log = ReadFile("HOPWARD.LOG");
  EXPECT_TRUE(Contains(log, "\r\n   MSG00001.TXT - PKZIP scrambled")) << log;
  EXPECT_TRUE(Contains(log, "\r\n   MSG00002.TXT - PKARC scrambled")) << log;
  // Nested reports stand at 12 blanks, those of a top-level bundle at 3.
  EXPECT_TRUE(Contains(log, "\r\n            MSG00003.TXT - PKARC scrambled")) << log;
  EXPECT_TRUE(Contains(log, "\r\n            MSG00006.TXT - PKZIP scrambled")) << log;
  // Each kind occurs once at the top and once nested, so 2 and 2 also shows that nested bundles
  // are counted.
  EXPECT_TRUE(Contains(log, "2 PKZIP scrambled,  2 PKARC scrambled"));
  // The encrypted member stays in its bundle untouched.
  EXPECT_EQ(ZipNames("MAILOUT/B0ENC300.101"), std::vector<std::string>{"MSG00001.TXT"});
}

TEST_F(OutboundWalkTest, WorkFolderOfAKilledRunIsTidiedUp) {
  // Work folders lie inside one another, one per nesting depth, so the tidying has to reach x/x as
  // well.
  WriteFile("MAILOUT/x/MSG00001.TXT", "half done");
  WriteFile("MAILOUT/x/x/HOPWARD.$$$", "half written");
  MakeZip("MAILOUT/B0AAA300.101", {{"MSG00001.TXT", Message("Ann", "Bert", "")}});
  ProgramResult run = Hopward();
  ASSERT_EQ(run.ExitStatus, 0) << run.Out;
  // The notice comes before the first bundle: the leftovers must be gone before that bundle is
  // extracted into the same folder.
  EXPECT_TRUE(Contains(
      ReadFile("HOPWARD.LOG"),
      "\r\nTidied up HPW work files, previous run must have failed!\r\n\r\nB0AAA300.101 "));
  EXPECT_FALSE(Exists("MAILOUT/x"));
  // No notice this time, so a run that ends well leaves no work folder that the next one would
  // take for a failed run's.
  ProgramResult again = Hopward();
  EXPECT_EQ(again.ExitStatus, 0);
  EXPECT_FALSE(Contains(again.Out, "Tidied up"));
}

TEST_F(OutboundWalkTest, RuntimeErrorsOfTheWalk) {
  MakeZip("MAILOUT/B0AAA300.101", {{"MSG00001.TXT", Message("Ann", "Bert", "")}});
  // Tidying up may remove a work folder but not a plain file of that name, so the run has to stop
  // with a status of its own and leave the file as it is.
  WriteFile("MAILOUT/x", "a file in the way of the work folder");
  ProgramResult blocked = Hopward();
  EXPECT_EQ(blocked.ExitStatus, 5) << blocked.Out;
  EXPECT_EQ(ReadFile("MAILOUT/x"), "a file in the way of the work folder");
}

TEST_F(OutboundWalkTest, LowerCaseHostNamesAreFoundAndKept) {
  // A BBS drive copied from DOS often has its names in small letters.
  std::filesystem::rename(Host("MAILOUT"), Host("mailout"));
  std::filesystem::rename(Host("SCHEDULE.BBS"), Host("schedule.bbs"));
  MakeZip("mailout/b0aaa300.101", {{"msg00001.txt", Message("Ann", "Bert", "")}});
  ProgramResult run = Hopward();
  ASSERT_EQ(run.ExitStatus, 0) << run.Out << run.Err;
  const std::string st = HourStampOf(run.Out);
  // Screen and log show names in capitals, as DOS does, whatever their spelling on the host.
  EXPECT_TRUE(
      Contains(run.Out, "\nB0AAA300.101 1 members, 1 extracted\n   MSG00001.TXT Ann -> Bert"))
      << run.Out;
  EXPECT_FALSE(Exists("mailout/B0AAA300.101"));  // rewritten in place, not beside
  EXPECT_EQ(ZipMember("mailout/b0aaa300.101", "MSG00001.TXT"),
            Message("Ann", "Bert", "*/* 101/205" + st + " 101/300"));
  // Still one member: the traced message replaced msg00001.txt and was not added beside it as
  // MSG00001.TXT.
  EXPECT_EQ(ZipNames("mailout/b0aaa300.101"), (std::vector<std::string>{"MSG00001.TXT"}));
  // The capital name in the database must also be matched to the small-letter file, or the bundle
  // would be opened again.
  ProgramResult again = Hopward();
  EXPECT_TRUE(Contains(again.Out, "B0AAA300.101 - no change since last run")) << again.Out;
}

TEST_F(OutboundWalkTest, MembersSharingADosNameAreLeftAlone) {
  // Made on a host that tells MSG1.TXT from msg1.txt; DOS cannot, so
  // extracting both would lose one of them.
  const Files members = {{"MSG1.TXT", Message("First", "All", "")},
                         {"msg1.txt", Message("Second", "All", "")},
                         {"MSG2.TXT", Message("Third", "All", "")}};
  // The same members go into both formats, because each has its own archiver. Both bundles lead to
  // 101/300, so one expected text serves for both.
  MakeZip("MAILOUT/B0AAA300.101", members);
  MakeArc("MAILOUT/G0BBB300.101", members);
  ProgramResult run = Hopward();
  ASSERT_EQ(run.ExitStatus, 0) << run.Out << run.Err;
  const std::string st = HourStampOf(run.Out);
  const std::string traced = Message("Third", "All", "*/* 101/205" + st + " 101/300");
  EXPECT_EQ(ZipMember("MAILOUT/B0AAA300.101", "MSG1.TXT"), Message("First", "All", ""));
  EXPECT_EQ(ZipMember("MAILOUT/B0AAA300.101", "msg1.txt"), Message("Second", "All", ""));
  EXPECT_EQ(ZipMember("MAILOUT/B0AAA300.101", "MSG2.TXT"), traced);
  EXPECT_EQ(ArcMember("MAILOUT/G0BBB300.101", "MSG1.TXT"), Message("First", "All", ""));
  EXPECT_EQ(ArcMember("MAILOUT/G0BBB300.101", "msg1.txt"), Message("Second", "All", ""));
  EXPECT_EQ(ArcMember("MAILOUT/G0BBB300.101", "MSG2.TXT"), traced);
  // Only MSG2.TXT counts, once per bundle; the four members whose names collide are neither traced
  // nor counted.
  EXPECT_TRUE(Contains(ReadFile("HOPWARD.LOG"), "\r\n2 Messages,  2 Started Route,"));
}

}  // namespace
}  // namespace hpw::e2e
