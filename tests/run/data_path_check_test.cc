/*
 * Checks that a database or log path too long for its 80 bytes is refused with a message naming
 * the path and its variable, and that a path that fits gives no message. Each table row supplies
 * the three folders; the one test body builds both full paths from them and looks at the text
 * DataPathProblem returns.
 */
#include "run/data_path_check.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace hpw {
namespace {

// A folder of exactly length bytes, trailing backslash included.
std::string FolderOfLength(size_t length) { return "C:\\" + std::string(length - 4, 'D') + "\\"; }

struct PathCase {
  const char* Label;
  std::string Gtpath, Hpwdat, Hpwlog;
  const char* Problem;  // a piece of the message; empty when the paths fit
};

// googletest finds this by the argument's type and prints the label of a failing row instead of
// the struct's raw bytes.
void PrintTo(const PathCase& c, std::ostream* os) { *os << c.Label; }

class DataPathCheckTest : public ::testing::TestWithParam<PathCase> {};

TEST_P(DataPathCheckTest, RefusesWhatWouldBeCut) {
  const PathCase& c = GetParam();
  const FullDataPath database = BuildFullDataPath("HPWDAT", c.Hpwdat, c.Gtpath, "HOPWARD.DAT");
  const FullDataPath log = BuildFullDataPath("HPWLOG", c.Hpwlog, c.Gtpath, "HOPWARD.LOG");
  const std::string problem = DataPathProblem(database, log);
  // An empty piece would be found in any message, so the rows that must pass are compared whole.
  if (std::string(c.Problem).empty()) {
    EXPECT_EQ(problem, "");
  } else {
    EXPECT_NE(problem.find(c.Problem), std::string::npos) << problem;
  }
}

// The file name takes 11 bytes: 69 + 11 = 80 fits, 70 + 11 = 81 does not.
INSTANTIATE_TEST_SUITE_P(
    Table, DataPathCheckTest,
    ::testing::Values(
        PathCase{"nothing set", "", "", "", ""},
        PathCase{"69 bytes fit", FolderOfLength(69), "", "", ""},
        PathCase{"69 bytes without backslash", FolderOfLength(69).substr(0, 68), "", "", ""},
        PathCase{"70 bytes", FolderOfLength(70), "", "", "database path C:\\DDD"},
        PathCase{"72 bytes", FolderOfLength(72), "", "",
                 "HOPWARD.DAT (from GTPATH) is longer than the 80 bytes"},
        PathCase{"79 bytes for the log only", "", "", FolderOfLength(79), "the log path C:\\DDD"},
        PathCase{"79 bytes named by HPWLOG", "", "", FolderOfLength(79),
                 "HOPWARD.LOG (from HPWLOG)"},
        PathCase{"HPWDAT wins over a long GTPATH", FolderOfLength(79), "C:\\DATA", "C:\\LOG", ""},
        PathCase{"HPWDAT equal to HPWLOG", "", FolderOfLength(75), FolderOfLength(75),
                 "(from HPWDAT)"},
        PathCase{"GTPATH longer than 80", std::string(90, 'G'), "", "", "(from GTPATH)"}));

}  // namespace
}  // namespace hpw
