// The Route line parser: hop words, stamps, the stamped form and PrevNet.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "route/trace_message.h"
#include "route/trace_state.h"
#include "text/words.h"

namespace hpw {
namespace {

TraceState Parsed(const std::string& line, const char* prev_net = "") {
  TraceState state;
  state.PrevNet = prev_net;
  state.Line = line;
  ParseRouteLine(state);
  return state;
}

struct HopWordCase {
  const char* Word;
  const char* Hop;
  const char* Stamp;
};

void PrintTo(const HopWordCase& c, std::ostream* os) { *os << '"' << c.Word << '"'; }

class HopWordTest : public ::testing::TestWithParam<HopWordCase> {};

// Each word stands first, with a hop after it so that its stamp is kept;
// an earlier hop of the message named the net 100.
TEST_P(HopWordTest, GivesHopAndStamp) {
  const HopWordCase& c = GetParam();
  TraceState state = Parsed(std::string("Route: ") + c.Word + " 1/1", "100");
  EXPECT_EQ(ExtractWords(state.HopList, 1, 1).Str(), c.Hop);
  EXPECT_EQ(ExtractWords(state.StampList, 1, 1).Str(), c.Stamp);
  EXPECT_EQ(WordCount(state.StampList), 1);
  EXPECT_EQ(state.HopCount, 2);
  EXPECT_TRUE(state.InRoute);
}

INSTANTIATE_TEST_SUITE_P(
    Table, HopWordTest,
    ::testing::Values(HopWordCase{"100/1m9", "100/001", "m9"},
                      HopWordCase{"101/205", "101/205", "?"}, HopWordCase{"7", "100/007", "?"},
                      HopWordCase{"/9", "100/009", "?"}, HopWordCase{"*/*", "*/*", "?"},
                      HopWordCase{"*/*f7", "*/*", "f7"}, HopWordCase{"101/tu14", "101/*", "u14"},
                      // Cut to 11 bytes, then the net to its first 3.
                      HopWordCase{"12345/67890x", "123/678", "?"},
                      HopWordCase{"5/12", "005/012", "?"}, HopWordCase{"*/5", "*/005", "?"},
                      // Its magnitude is beyond 2^31 - 1: the last digit
                      // does not fit and begins the stamp.
                      HopWordCase{"-2147483648", "100/-21", "8"},
                      HopWordCase{"-2147483647", "100/-21", "?"}));

struct FormatCase {
  const char* Words;  // after "Route:"
  bool TimeFormatted;
};

void PrintTo(const FormatCase& c, std::ostream* os) { *os << "Route: " << c.Words; }

class StampedFormTest : public ::testing::TestWithParam<FormatCase> {};

TEST_P(StampedFormTest, IsToldByTheFirstHopWord) {
  const FormatCase& c = GetParam();
  EXPECT_EQ(Parsed(std::string("Route: ") + c.Words).TimeFormatted, c.TimeFormatted) << c.Words;
}

INSTANTIATE_TEST_SUITE_P(
    Table, StampedFormTest,
    ::testing::Values(FormatCase{"100/1m9 101/205", true}, FormatCase{"100/1 101/205tu14", false},
                      FormatCase{"101/tu14 1/1", true}, FormatCase{"*/*f7 101/205", true},
                      FormatCase{"", false}, FormatCase{"*/*", false},
                      // A route started here begins with */*: the hop after
                      // it tells instead, and only that one.
                      FormatCase{"*/* 101/205tu14 101/300", true},
                      FormatCase{"*/* 101/205 101/300", false}, FormatCase{"*/* */*f7 1/1", true},
                      FormatCase{"*/* 1/1 2/2m9 3/3", false}, FormatCase{"*/*x 101/205", true},
                      FormatCase{"1/1 */* 2/2m9", false}, FormatCase{"-2147483648 1/1", true},
                      FormatCase{"-2147483647 1/1", false}));

TEST(RouteParse, DropsTheStampOfTheLastHop) {
  TraceState state = Parsed("Route: 100/1m9 101/205w8 101/400su3");
  EXPECT_EQ(state.HopList, " 100/001 101/205 101/400");
  EXPECT_EQ(state.StampList, " m9 w8");
  EXPECT_EQ(state.HopCount, 3);
}

TEST(RouteParse, RouteWithoutHops) {
  TraceState state = Parsed("Route:");
  EXPECT_TRUE(state.HopList.Empty());
  EXPECT_TRUE(state.StampList.Empty());
  EXPECT_EQ(state.HopCount, 0);
  EXPECT_TRUE(state.InRoute);
}

struct PrevNetCase {
  const char* PrevNet;
  const char* Words;
  const char* Hops;
  const char* PrevNetAfter;
};

void PrintTo(const PrevNetCase& c, std::ostream* os) {
  *os << "PrevNet \"" << c.PrevNet << "\", Route: " << c.Words;
}

class PrevNetTest : public ::testing::TestWithParam<PrevNetCase> {};

TEST_P(PrevNetTest, CarriesTheLastNamedNet) {
  const PrevNetCase& c = GetParam();
  TraceState state = Parsed(std::string("Route: ") + c.Words, c.PrevNet);
  EXPECT_EQ(state.HopList.Str(), c.Hops);
  EXPECT_EQ(state.PrevNet.Str(), c.PrevNetAfter);
}

INSTANTIATE_TEST_SUITE_P(Table, PrevNetTest,
                         ::testing::Values(
                             // Before any hop names a net, a hop without one gets net 000.
                             PrevNetCase{"", "7 /9", " 000/007 000/009", ""},
                             PrevNetCase{"", "100/1 7 /9", " 100/001 100/007 100/009", "100"},
                             PrevNetCase{"", "7 100/1 8", " 000/007 100/001 100/008", "100"},
                             // "*" names no net, so it does not become the net of later hops.
                             PrevNetCase{"100", "*/5 7", " */005 100/007", "100"},
                             // Carried from an earlier Route line of the same message.
                             PrevNetCase{"42", "7", " 042/007", "42"}));

}  // namespace
}  // namespace hpw
