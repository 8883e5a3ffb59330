/*
 * Checks the choice of the command interpreter and the wording of set-up results. The interpreter
 * tests cover the default places worked out from the program's own path and the verdict on a given
 * COMSPEC; the report tests pass structs straight to the formatting functions, so they need no
 * files.
 */
#include "run/setup_checks.h"

#include <gtest/gtest.h>

#include "platform/dos_error.h"
#include "run/setup_failure.h"
#include "run/setup_report.h"

namespace hpw {
namespace {

TEST(DefaultInterpreterTest, InstalledPlaceFirstThenBesideTheProgram) {
  // The relative folder is resolved from the program's folder: /usr/bin with ../libexec/hopward
  // gives /usr/libexec/hopward. An empty program path gives no places at all.
  EXPECT_EQ(DefaultInterpreterPlaces("/usr/bin/hopward", "../libexec/hopward"),
            (std::vector<std::string>{"/usr/libexec/hopward/hpwcmd", "/usr/bin/hpwcmd"}));
  EXPECT_EQ(DefaultInterpreterPlaces("/opt/h/bin/hopward", "../lib/hopward"),
            (std::vector<std::string>{"/opt/h/lib/hopward/hpwcmd", "/opt/h/bin/hpwcmd"}));
  EXPECT_TRUE(DefaultInterpreterPlaces("", "../libexec/hopward").empty());
}

TEST(DefaultInterpreterTest, ComspecIsCheckedWhoeverChoseIt) {
  struct Case {
    std::string Comspec;
    int Error;
    std::string What;
  };
  // The last row is a slash and 80 letters, 81 bytes, one too many; it gets the path error and not
  // the file error of the other bad rows.
  const Case cases[] = {
      {"/bin/sh", kDosOk, ""},
      {"sh", kDosFileNotFound, "COMSPEC is not an absolute host path"},
      {"/bin", kDosFileNotFound, "COMSPEC names no program"},
      {"/no/such/hpwcmd", kDosFileNotFound, "COMSPEC names no program"},
      {"/" + std::string(80, 'x'), kDosPathNotFound,
       "COMSPEC is 81 bytes long, more than the 80 bytes COMSPEC holds"},
  };
  for (const Case& c : cases) {
    InterpreterChoice choice = ChooseInterpreter(c.Comspec, "/usr/bin/hopward");
    EXPECT_EQ(choice.Error, c.Error) << c.Comspec;
    EXPECT_EQ(choice.What, c.What) << c.Comspec;
    // The path comes back as given even when it is refused, so a report can still name it.
    EXPECT_EQ(choice.Path, c.Comspec);
  }
}

// Each item of --check on one line: where it is, then its verdict.
TEST(SetUpReportTest, EachItemOnALineWithItsVerdict) {
  EXPECT_EQ(
      SetUpItemLine({"SCHEDULE.BBS", "C:\\SCHEDULE.BBS (/d/SCHEDULE.BBS)", "", "own address 1/2"}),
      "SCHEDULE.BBS  C:\\SCHEDULE.BBS (/d/SCHEDULE.BBS): ok, own address 1/2");
  EXPECT_EQ(SetUpItemLine({"outbound", "C:\\MAILOUT (/d/MAILOUT)", "path not found", ""}),
            "outbound  C:\\MAILOUT (/d/MAILOUT): WRONG: path not found");
  // An empty problem means ok, and an empty note leaves out the comma as well.
  EXPECT_EQ(SetUpItemLine({"drive C:", "/d", "", ""}), "drive C:  /d: ok");
}

// A set-up stop says what, where (both paths), why and what to do.
TEST(SetUpReportTest, StopWordsNameWhatWhereWhyAndWhatToDo) {
  EXPECT_EQ(SetUpProblemWords({"cannot use", "C:\\X", "/d/X", "access denied", "chmod it"}),
            "hopward: cannot use C:\\X (/d/X): access denied\nhopward: chmod it\n");
  // With no paths the words close up to the colon, and with no advice the second line is dropped.
  EXPECT_EQ(SetUpProblemWords({"cannot use", "", "", "why", ""}), "hopward: cannot use: why\n");
}

}  // namespace
}  // namespace hpw
