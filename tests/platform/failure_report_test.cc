/*
 * Checks the text shown when a run stops. NoteFailure leaves a failure in state that outlasts the
 * call, and FailureReport names it only when the error number matches, so each test notes its own
 * failure first.
 */
#include "platform/failure_report.h"

#include <gtest/gtest.h>

#include "platform/dos_error.h"

namespace hpw {
namespace {

TEST(FailureReportTest, NamesTheFailedOperationWithBothPaths) {
  NoteFailure(
      {"cannot open", "C:\\GT\\SCHEDULE.BBS", "/srv/bbs/GT/SCHEDULE.BBS", kDosFileNotFound, ""});
  EXPECT_EQ(FailureReport(kDosFileNotFound, "set GTPATH"),
            "hopward: cannot open C:\\GT\\SCHEDULE.BBS (/srv/bbs/GT/SCHEDULE.BBS): file not found\n"
            "hopward: set GTPATH\n");
  // The note survives the first report, and an empty hint drops the second line.
  EXPECT_EQ(
      FailureReport(kDosFileNotFound, ""),
      "hopward: cannot open C:\\GT\\SCHEDULE.BBS (/srv/bbs/GT/SCHEDULE.BBS): file not found\n");
}

TEST(FailureReportTest, AnOtherErrorThanTheNotedOneIsNotPinnedOnIt) {
  NoteFailure({"cannot open", "C:\\X", "/x", kDosFileNotFound, ""});
  EXPECT_EQ(FailureReport(kDosHeapExhausted, ""),
            "hopward: stopped: out of memory (the run's heap is used up)\n");
  // A later success forgets a failure that was taken as an answer.
  NoteOperation("cannot open", "C:\\X", kDosOk);
  // The number equals the noted one, so only the kDosOk just before keeps C:\X out of this report.
  EXPECT_EQ(FailureReport(kDosFileNotFound, ""), "hopward: stopped: file not found\n");
}

TEST(FailureReportTest, ControlBytesOfPathsAreShown) {
  // Both paths hold a real escape byte, which must come out as four visible characters.
  NoteFailure(
      {"cannot erase", "C:\\MAILOUT\\X\\M\x1b[2J", "/d/MAILOUT/x/M\x1b[2J", kDosAccessDenied, ""});
  EXPECT_EQ(
      FailureReport(kDosAccessDenied, ""),
      "hopward: cannot erase C:\\MAILOUT\\X\\M\\x1B[2J (/d/MAILOUT/x/M\\x1B[2J): access denied\n");
}

TEST(FailureReportTest, OwnReasonReplacesTheErrorsWords) {
  NoteFailure({"cannot use the command interpreter", "", "hpwcmd", kDosFileNotFound,
               "COMSPEC is not absolute"});
  // With an empty DOS path, the host path alone follows in brackets.
  EXPECT_EQ(FailureReport(kDosFileNotFound, ""),
            "hopward: cannot use the command interpreter (hpwcmd): COMSPEC is not absolute\n");
}

}  // namespace
}  // namespace hpw
