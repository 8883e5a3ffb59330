/*
 * Checks how start-up turns the values of GTPATH, HPWDAT and HPWLOG into the home folder and the
 * database and log paths. BuildStartPaths gives these at full length, so that DataPathProblem can
 * still see an excess; the tests of the single builders then cut the result to 80 bytes, as the
 * fields of the run do. Each path also carries the name of the variable that gave its folder.
 */
#include "run/start_paths.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "text/bounded_string.h"

namespace hpw {
namespace {

// A folder of exactly length bytes, trailing backslash included.
std::string FolderOfLength(size_t length) { return "C:\\" + std::string(length - 4, 'D') + "\\"; }

// One set of variable values, an empty string standing for a variable that is not set.
struct PathCase {
  const char* Label;
  std::string Gtpath, Hpwdat, Hpwlog;
  const char* Problem;  // a piece of the message; empty when the paths fit
};

void PrintTo(const PathCase& c, std::ostream* os) { *os << c.Label; }

// The rows run through BuildStartPaths as a whole, so the fallback from an empty HPWDAT or HPWLOG
// to GTPATH is tested along with the length check.
class DataPathCheckTest : public ::testing::TestWithParam<PathCase> {};

TEST_P(DataPathCheckTest, RefusesWhatWouldBeCut) {
  const PathCase& c = GetParam();
  const StartPaths paths = BuildStartPaths(c.Gtpath, c.Hpwdat, c.Hpwlog);
  const std::string problem = DataPathProblem(paths.Database, paths.Log);
  // Every string contains the empty string, so a search alone would let a row that must fit pass
  // with any message.
  if (std::string(c.Problem).empty()) {
    EXPECT_EQ(problem, "");
  } else {
    EXPECT_NE(problem.find(c.Problem), std::string::npos) << problem;
  }
}

// A missing backslash counts too: 68 bytes + 1 + 11 for the file name = 80 still fits. Where both
// paths are too long, as with two folders of 75 bytes (75 + 11 = 86), the message is about the
// database.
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

// The run's fields hold 80 bytes: what start-up builds whole is cut there.
BoundedString<80> Cut(const std::string& path) { return BoundedString<80>(path); }

TEST(StartPathsTest, HomeDirEndsInBackslash) {
  EXPECT_EQ(Cut(BuildHomeDir("")).Str(), "\\");
  EXPECT_EQ(Cut(BuildHomeDir("C:\\GT")).Str(), "C:\\GT\\");
  EXPECT_EQ(Cut(BuildHomeDir("C:\\GT\\")).Str(), "C:\\GT\\");
  std::string long_path(85, 'a');
  EXPECT_EQ(Cut(BuildHomeDir(long_path)).Str(), std::string(80, 'a'));  // no room for the backslash
  // 79 bytes leave room for exactly the backslash, 79 + 1 = 80; the 85 bytes above lose it in the
  // cut.
  EXPECT_EQ(Cut(BuildHomeDir(std::string(79, 'a'))).Str(), std::string(79, 'a') + "\\");
}

// The variable's own folder wins over the home folder, and a backslash is added only where the
// folder lacks one.
TEST(StartPathsTest, DataPaths) {
  const std::string home = "C:\\GT\\";
  EXPECT_EQ(Cut(BuildDataPath("HPWDAT", "", home, "HOPWARD.DAT").Path).Str(),
            "C:\\GT\\HOPWARD.DAT");
  EXPECT_EQ(Cut(BuildDataPath("HPWDAT", "D:\\DATA", home, "HOPWARD.DAT").Path).Str(),
            "D:\\DATA\\HOPWARD.DAT");
  EXPECT_EQ(Cut(BuildDataPath("HPWLOG", "D:\\DATA\\", home, "HOPWARD.LOG").Path).Str(),
            "D:\\DATA\\HOPWARD.LOG");
  EXPECT_EQ(Cut(BuildDataPath("HPWLOG", "", "\\", "HOPWARD.LOG").Path).Str(), "\\HOPWARD.LOG");
  // 78 bytes and the backslash make 79, so a single letter of the file name survives the cut.
  EXPECT_EQ(Cut(BuildDataPath("HPWDAT", std::string(78, 'p'), home, "HOPWARD.DAT").Path).Str(),
            std::string(78, 'p') + "\\H");
}

// Each path names the variable its folder came from, GTPATH when its own
// variable is empty.
TEST(StartPathsTest, EachPathNamesItsVariable) {
  const StartPaths both = BuildStartPaths("C:\\GT", "D:\\DATA", "");
  EXPECT_EQ(both.Database.Variable, "HPWDAT");
  EXPECT_EQ(both.Database.Path, "D:\\DATA\\HOPWARD.DAT");
  EXPECT_EQ(both.Log.Variable, "GTPATH");
  EXPECT_EQ(both.Log.Path, "C:\\GT\\HOPWARD.LOG");
  EXPECT_EQ(both.HomeDir, "C:\\GT\\");
  // Gtpath stays as it was given, while HomeDir has the backslash added.
  EXPECT_EQ(both.Gtpath, "C:\\GT");
}

}  // namespace
}  // namespace hpw
