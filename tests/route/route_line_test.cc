// The Route line writer: the text of the line, the copy, the report, the count.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "route/route_line.h"
#include "route/trace_fixture.h"

namespace hpw {
namespace {

struct RouteTextCase {
  const char* Hops;
  const char* Stamps;
  bool TimeFormatted;
  const char* Written;  // after "  Route:"
};

void PrintTo(const RouteTextCase& c, std::ostream* os) {
  *os << '"' << c.Hops << "\" / \"" << c.Stamps << '"';
}

class RouteTextTest : public ::testing::TestWithParam<RouteTextCase> {};

TEST_P(RouteTextTest, WritesHopsAndStamps) {
  const RouteTextCase& c = GetParam();
  EXPECT_EQ(RouteLineText(c.Hops, c.Stamps, c.TimeFormatted).Str(),
            std::string("  Route:") + c.Written);
}

INSTANTIATE_TEST_SUITE_P(
    Table, RouteTextTest,
    ::testing::Values(
        RouteTextCase{"100/001 101/205 101/300", "m9 tu14", true, " 100/1m9 101/205tu14 101/300"},
        RouteTextCase{"100/001 101/205 101/300", "m9 tu14", false, " 100/1 101/205 101/300"},
        RouteTextCase{"*/* 101/205 101/300", "? tu14", true, " */* 101/205tu14 101/300"},
        RouteTextCase{"*/* 101/205 101/300", "? ? tu14", false, " */* 101/205 101/300"},
        RouteTextCase{"123/* */045 000/000", "? ?", false, " 123/0 0/45 0/0"},
        // The lists as the parser leaves them may begin with a blank.
        RouteTextCase{" 100/001 101/205", " m9", true, " 100/1m9 101/205"},
        // A stamp word keeps its first 7 bytes; a hop past the stamps has none.
        RouteTextCase{"001/002 003/004", "abcdefghij", true, " 1/2abcdefg 3/4"},
        RouteTextCase{"", "", true, ""}));

TEST(RouteText, IsCutAt255Bytes) {
  std::string hops = "101/205";
  for (int i = 1; i < 31; ++i) hops += " 101/205";
  String text = RouteLineText(String(hops), String(""), false);
  ASSERT_EQ(text.Length(), 255);
  EXPECT_EQ(text.View().substr(248), " 101/20");
}

class WriteRouteLineTest : public testing::TraceTest {
 protected:
  void WriteLine(bool time_formatted) {
    AssignText(state_.TempFile, "R.TXT");
    ASSERT_EQ(RewriteText(state_.TempFile), 0);
    state_.HopList = " */* 101/205 101/300";
    state_.StampList = " ? tu14";
    state_.TimeFormatted = time_formatted;
    WriteRouteLine(run_, state_);
    ASSERT_EQ(CloseText(state_.TempFile), 0);
  }
  TraceState state_;
};

TEST_F(WriteRouteLineTest, StampedLineIsCountedAndReported) {
  WriteLine(true);
  EXPECT_EQ(ReadFile("X/R.TXT"), "  Route: */* 101/205tu14 101/300\r\n");
  EXPECT_EQ(Report(), "\r\n   Route: */* 101/205tu14 101/300");
  EXPECT_EQ(testing::CountersText(run_.Counters), "TimeFormatted=1 ");
  EXPECT_TRUE(state_.Changed);
}

TEST_F(WriteRouteLineTest, PlainLineIsNotCounted) {
  run_.Indent = 6;
  WriteLine(false);
  EXPECT_EQ(ReadFile("X/R.TXT"), "  Route: */* 101/205 101/300\r\n");
  EXPECT_EQ(Report(), "\r\n      Route: */* 101/205 101/300");
  EXPECT_EQ(testing::CountersText(run_.Counters), "");
  EXPECT_TRUE(state_.Changed);
}

}  // namespace
}  // namespace hpw
