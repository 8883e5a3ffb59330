// Messages traced through HOPWARD.$$$ in a work folder: the rewritten bytes,
// the report line and the counters.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "platform/dos_error.h"
#include "platform/fault_injection.h"
#include "platform/file_ops.h"
#include "route/trace_fixture.h"
#include "route/trace_message.h"

namespace hpw {
namespace {

using testing::CountersText;
using testing::JoinDosLines;

class TraceMessageTest : public testing::TraceTest {
 protected:
  void ExpectReplaced(const std::string& name, const std::string& bytes) {
    EXPECT_EQ(ReadFile("X/" + name), bytes);
    EXPECT_FALSE(Exists("X/HOPWARD.$$$"));
  }
  void ExpectErased(const std::string& name) {
    EXPECT_FALSE(Exists("X/" + name));
    EXPECT_FALSE(Exists("X/HOPWARD.$$$"));
  }
};

// ---- The route cases, with own 101/205, destination 101/300, stamp tu14 ----

struct RowCase {
  const char* FileName;
  const char* RouteWords;  // nullptr: the message has no Route line
  const char* Case;
  int16_t RunCounters::*Counter;
  bool Stamped;
  const char* Written;  // after "  Route: "
};

void PrintTo(const RowCase& c, std::ostream* os) {
  *os << c.FileName << ", Route: " << (c.RouteWords != nullptr ? c.RouteWords : "(none)");
}

class RouteRowTest : public TraceMessageTest, public ::testing::WithParamInterface<RowCase> {};

TEST_P(RouteRowTest, WritesTheContinuedRoute) {
  const RowCase& c = GetParam();
  std::string message = JoinDosLines({"From: Ann Lee", "To: Bob", "Hi there"});
  if (c.RouteWords != nullptr) message += JoinDosLines({std::string("Route: ") + c.RouteWords});
  message += JoinDosLines({".ORIGIN: Home (101/205)", "bye"});

  EXPECT_TRUE(Trace(c.FileName, message));

  const std::string route = std::string("  Route: ") + c.Written;
  ExpectReplaced(c.FileName, JoinDosLines({"From: Ann Lee", "To: Bob", "Hi there", route,
                                           ".ORIGIN: Home (101/205)", "bye"}));
  EXPECT_EQ(Report(), std::string(" Ann Lee -> Bob") + c.Case + "\r\n " + route);
  RunCounters expected;
  expected.MessageCount = 1;
  expected.*c.Counter = 1;
  expected.TimeFormattedCount = c.Stamped ? 1 : 0;
  EXPECT_EQ(CountersText(run_.Counters), CountersText(expected));
}

INSTANTIATE_TEST_SUITE_P(
    Table, RouteRowTest,
    ::testing::Values(
        RowCase{"MSG205.101", nullptr, " - adding Route", &RunCounters::AddedCount, true,
                "101/205tu14 101/300"},
        RowCase{"MSG205.102", nullptr, " - starting Route", &RunCounters::StartedCount, true,
                "*/* 101/205tu14 101/300"},
        RowCase{"M1.MSG", "100/1m9 101/205", " - updating Route", &RunCounters::UpdatedCount, true,
                "100/1m9 101/205tu14 101/300"},
        RowCase{"M1.MSG", "100/1m9 101/205 101/300", " - leaving Route", &RunCounters::LeftCount,
                true, "100/1m9 101/205tu14 101/300"},
        RowCase{"M1.MSG", "101/205 101/300", " - leaving Route", &RunCounters::LeftCount, true,
                "101/205tu14 101/300"},
        RowCase{"M1.MSG", "100/1 101/205 101/300", " - leaving Route", &RunCounters::LeftCount,
                false, "100/1 101/205 101/300"},
        RowCase{"M1.MSG", "100/1m9 101/205w8 101/400", " - updating Route (changed)",
                &RunCounters::UpdatedChangedCount, true, "100/1m9 101/205tu14 101/300"},
        RowCase{"M1.MSG", "100/1m9 100/7su22", " - updating Route (gaps)",
                &RunCounters::UpdatedGapsCount, true, "100/1m9 100/7 */* 101/205tu14 101/300"},
        RowCase{"M1.MSG", "100/1 7 /9", " - updating Route (gaps)", &RunCounters::UpdatedGapsCount,
                false, "100/1 100/7 100/9 */* 101/205 101/300"},
        // One hop: our own continues, any other leaves a gap.
        RowCase{"M1.MSG", "101/205", " - updating Route", &RunCounters::UpdatedCount, false,
                "101/205 101/300"},
        RowCase{"M1.MSG", "100/1m9", " - updating Route (gaps)", &RunCounters::UpdatedGapsCount,
                true, "100/1 */* 101/205tu14 101/300"},
        // A first hop word whose number does not fit: its last digit is the
        // stamp, which makes the line stamped.
        RowCase{"M1.MSG", "-2147483648 101/205", " - updating Route", &RunCounters::UpdatedCount,
                true, "0/-218 101/205tu14 101/300"},
        RowCase{"M1.MSG", "", " - updating Route (gaps)", &RunCounters::UpdatedGapsCount, false,
                "*/* 101/205 101/300"}));

// ---- Messages of particular shapes ----------------------------------------

TEST_F(TraceMessageTest, MessageWithoutOriginLineIsErased) {
  EXPECT_FALSE(
      Trace("M1.MSG", JoinDosLines({"From: Ann", "To: Bob", "Route: 100/1m9 101/205", "text"})));
  ExpectErased("M1.MSG");
  EXPECT_EQ(Report(), " Ann -> Bob");
  EXPECT_EQ(CountersText(run_.Counters), "Message=1 ");
}

TEST_F(TraceMessageTest, EncryptedMessageIsLeftAlone) {
  EXPECT_FALSE(Trace("M1.MSG", JoinDosLines({".EC From: Ann", "To: Bob", "Route: 100/1m9 101/205",
                                             ".ORIGIN: Home"})));
  ExpectErased("M1.MSG");
  EXPECT_EQ(Report(), " - encrypted");
  EXPECT_EQ(CountersText(run_.Counters), "Message=1 Encrypted=1 ");
}

TEST_F(TraceMessageTest, EncryptedTextAfterTheOriginLineIsCopiedUnchanged) {
  const std::string secret = std::string("\xE4") + "secret words";
  EXPECT_TRUE(
      Trace("M1.MSG", JoinDosLines({"From: Ann", "To: Bob", "Route: 100/1m9 101/205",
                                    ".ORIGIN: Home", secret, "Route: 1/1", ".ORIGIN: Again"})));
  ExpectReplaced("M1.MSG",
                 JoinDosLines({"From: Ann", "To: Bob", "  Route: 100/1m9 101/205tu14 101/300",
                               ".ORIGIN: Home", secret, "Route: 1/1", ".ORIGIN: Again"}));
  EXPECT_EQ(Report(),
            " Ann -> Bob - updating Route\r\n   Route: 100/1m9 101/205tu14 101/300 - encrypted");
  EXPECT_EQ(CountersText(run_.Counters), "Message=1 Updated=1 TimeFormatted=1 Encrypted=1 ");
}

TEST_F(TraceMessageTest, RouteLinePartedFromTheOriginLineIsLost) {
  EXPECT_TRUE(Trace("M1.MSG", JoinDosLines({"From: Ann", "To: Bob", "Route: 100/1m9 101/205", "",
                                            ".ORIGIN: Home"})));
  ExpectReplaced("M1.MSG", JoinDosLines({"From: Ann", "To: Bob", "",
                                         "  Route: */* 101/205tu14 101/300", ".ORIGIN: Home"}));
  EXPECT_EQ(Report(), " Ann -> Bob - starting Route\r\n   Route: */* 101/205tu14 101/300");
  EXPECT_EQ(CountersText(run_.Counters), "Message=1 Started=1 TimeFormatted=1 ");
}

TEST_F(TraceMessageTest, EachOfTwoOriginLinesGetsItsRoute) {
  EXPECT_TRUE(Trace("M1.MSG", JoinDosLines({"From: Ann", "To: Bob", "Route: 100/1m9 101/205",
                                            ".ORIGIN: One", ".ORIGIN: Two"})));
  ExpectReplaced(
      "M1.MSG",
      JoinDosLines({"From: Ann", "To: Bob", "  Route: 100/1m9 101/205tu14 101/300", ".ORIGIN: One",
                    "  Route: 100/1m9 101/205tu14 101/300tu14 101/300", ".ORIGIN: Two"}));
  EXPECT_EQ(Report(),
            " Ann -> Bob - updating Route\r\n   Route: 100/1m9 101/205tu14 101/300"
            " - updating Route\r\n   Route: 100/1m9 101/205tu14 101/300tu14 101/300");
  EXPECT_EQ(CountersText(run_.Counters), "Message=1 Updated=2 TimeFormatted=2 ");
}

TEST_F(TraceMessageTest, LaterRouteLineReplacesTheEarlierAndKeepsItsNet) {
  EXPECT_TRUE(Trace("M1.MSG", JoinDosLines({"From: Ann", "To: Bob", "Route: 100/1m9 42/205",
                                            "Route: 7 /9", ".ORIGIN: Home"})));
  ExpectReplaced("M1.MSG",
                 JoinDosLines({"From: Ann", "To: Bob", "  Route: 42/7 42/9 */* 101/205 101/300",
                               ".ORIGIN: Home"}));
  EXPECT_EQ(CountersText(run_.Counters), "Message=1 UpdatedGaps=1 ");
}

// Lines 1 and 2 are never taken for Route or origin lines; "Route:" must be
// exact, ".ORIGIN:" is matched on the first 8 bytes of the first word; a
// Route line after the last origin line leaves the message.
TEST_F(TraceMessageTest, RecognisesRouteAndOriginLinesByTheirFirstWord) {
  EXPECT_TRUE(Trace("M1.MSG", JoinDosLines({"Route: 5/5 1/1", ".ORIGIN: two", "ROUTE: 1/1",
                                            ".ORIGIN:Home", "Route: 7/7"})));
  ExpectReplaced("M1.MSG", JoinDosLines({"Route: 5/5 1/1", ".ORIGIN: two", "ROUTE: 1/1",
                                         "  Route: */* 101/205tu14 101/300", ".ORIGIN:Home"}));
  EXPECT_EQ(Report(), " 5/5 1/1 -> two - starting Route\r\n   Route: */* 101/205tu14 101/300");
  EXPECT_EQ(CountersText(run_.Counters), "Message=1 Started=1 TimeFormatted=1 ");
}

TEST_F(TraceMessageTest, StaleTemporaryFileIsEmptiedAndReused) {
  WriteFile("X/HOPWARD.$$$", std::string(5000, 'z'));
  EXPECT_TRUE(Trace(
      "M1.MSG", JoinDosLines({"From: Ann", "To: Bob", "Route: 100/1m9 101/205", ".ORIGIN: Home"})));
  ExpectReplaced("M1.MSG", JoinDosLines({"From: Ann", "To: Bob",
                                         "  Route: 100/1m9 101/205tu14 101/300", ".ORIGIN: Home"}));
}

struct ShortCase {
  const char* Bytes;
  const char* Report;
};

void PrintTo(const ShortCase& c, std::ostream* os) {
  *os << ::testing::PrintToString(std::string(c.Bytes));
}

class ShortMessageTest : public TraceMessageTest,
                         public ::testing::WithParamInterface<ShortCase> {};

TEST_P(ShortMessageTest, IsErased) {
  EXPECT_FALSE(Trace("M1.MSG", GetParam().Bytes));
  ExpectErased("M1.MSG");
  EXPECT_EQ(Report(), GetParam().Report);
  EXPECT_EQ(CountersText(run_.Counters), "Message=1 ");
}

INSTANTIATE_TEST_SUITE_P(Table, ShortMessageTest,
                         ::testing::Values(ShortCase{"", "  -> "},
                                           ShortCase{"From: Ann", " Ann -> "},
                                           ShortCase{"From: Ann\r\n", " Ann -> "},
                                           ShortCase{"From: Ann\x1A"
                                                     "To: Bob\r\n",
                                                     " Ann -> "}));

struct LineEndCase {
  const char* Name;
  std::string Bytes;
  std::string Copy;
};

class LineEndTest : public TraceMessageTest, public ::testing::WithParamInterface<LineEndCase> {};

TEST_P(LineEndTest, CopyEndsEveryLineWithCrLf) {
  EXPECT_TRUE(Trace("M1.MSG", GetParam().Bytes));
  ExpectReplaced("M1.MSG", GetParam().Copy);
  EXPECT_EQ(Report(), " Ann -> Bob - updating Route\r\n   Route: 100/1m9 101/205tu14 101/300");
}

const std::string kTracedCopy = JoinDosLines(
    {"From: Ann", "To: Bob", "  Route: 100/1m9 101/205tu14 101/300", ".ORIGIN: Home", "bye"});

INSTANTIATE_TEST_SUITE_P(
    Table, LineEndTest,
    ::testing::Values(
        LineEndCase{"CrOnly", "From: Ann\rTo: Bob\rRoute: 100/1m9 101/205\r.ORIGIN: Home\rbye\r",
                    kTracedCopy},
        LineEndCase{"NoFinalLineEnd",
                    "From: Ann\r\nTo: Bob\r\nRoute: 100/1m9 101/205\r\n.ORIGIN: Home\r\nbye",
                    kTracedCopy},
        LineEndCase{"CtrlZEndsInput",
                    JoinDosLines({"From: Ann", "To: Bob", "Route: 100/1m9 101/205", ".ORIGIN: Home",
                                  "bye"}) +
                        "\x1A" + JoinDosLines({"Route: 1/1", ".ORIGIN: late"}),
                    kTracedCopy},
        LineEndCase{"LfInsideLine",
                    JoinDosLines({"From: Ann", "To: Bob", "Route: 100/1m9 101/205", ".ORIGIN: Home",
                                  "bye\nsee\n\nyou"}),
                    JoinDosLines({"From: Ann", "To: Bob", "  Route: 100/1m9 101/205tu14 101/300",
                                  ".ORIGIN: Home", "bye\nsee\n\nyou"})}),
    [](const ::testing::TestParamInfo<LineEndCase>& info) { return std::string(info.param.Name); });

TEST_F(TraceMessageTest, LongLinesAreCopiedWhole) {
  const std::string first = "From: " + std::string(5000, 'a');
  std::string body;
  for (int i = 0; i < 2500; ++i) body += "word" + std::to_string(i % 10) + " ";
  // Only the first 255 bytes of a Route line are read as its route.
  const std::string route = "Route: 100/1m9 101/205" + std::string(5000, ' ') + "999/999";
  const std::string origin = ".ORIGIN: " + std::string(3000, 'c');
  const std::string secret = "\xE4" + std::string(20000, 'd');

  EXPECT_TRUE(Trace("M1.MSG", JoinDosLines({first, "To: Bob", body, route, origin, secret})));

  ExpectReplaced("M1.MSG", JoinDosLines({first, "To: Bob", body,
                                         "  Route: 100/1m9 101/205tu14 101/300", origin, secret}));
  EXPECT_EQ(Report(),
            " " + std::string(249, 'a') +
                " -> Bob - updating Route\r\n   Route: 100/1m9 101/205tu14 101/300 - encrypted");
}

// Lines far longer than the tracer keeps in memory at once are copied in
// pieces, byte for byte; a Route line that long is recognised by its start
// and written anew, its rest dropped as a shorter one's is.
TEST_F(TraceMessageTest, HugeLinesAreCopiedInPieces) {
  const std::string first = "From: " + std::string(300000, 'a');
  std::string body;
  while (body.size() < 1000000) body += "word" + std::to_string(body.size() % 10) + " ";
  const std::string route = "Route: 100/1m9 101/205" + std::string(200000, ' ') + "999/999";
  const std::string origin = ".ORIGIN: " + std::string(150000, 'c');
  const std::string secret = "\xE4" + std::string(300000, 'd');

  EXPECT_TRUE(
      Trace("M1.MSG", JoinDosLines({first, "To: Bob", body, route, origin, "after", secret})));

  ExpectReplaced("M1.MSG",
                 JoinDosLines({first, "To: Bob", body, "  Route: 100/1m9 101/205tu14 101/300",
                               origin, "after", secret}));
}

// A route this system started begins with */*; passing through again keeps
// the stamps, and a later change of destination builds on them.
TEST_F(TraceMessageTest, OwnStampsSurviveLaterRuns) {
  EXPECT_TRUE(Trace("M1.MSG", JoinDosLines({"From: Ann", "To: Bob", "Hi", ".ORIGIN: Home"})));
  const std::string started = JoinDosLines(
      {"From: Ann", "To: Bob", "Hi", "  Route: */* 101/205tu14 101/300", ".ORIGIN: Home"});
  ExpectReplaced("M1.MSG", started);

  run_.HourStamp = "w9";
  EXPECT_TRUE(TraceMessage(run_, "M1.MSG"));
  ExpectReplaced("M1.MSG", started);

  run_.DestNetNode = "101/400";
  EXPECT_TRUE(TraceMessage(run_, "M1.MSG"));
  ExpectReplaced("M1.MSG", JoinDosLines({"From: Ann", "To: Bob", "Hi",
                                         "  Route: */* 101/205w9 101/400", ".ORIGIN: Home"}));

  EXPECT_EQ(Report(),
            " Ann -> Bob - starting Route\r\n   Route: */* 101/205tu14 101/300"
            " Ann -> Bob - leaving Route\r\n   Route: */* 101/205tu14 101/300"
            " Ann -> Bob - updating Route (changed)\r\n   Route: */* 101/205w9 101/400");
  EXPECT_EQ(CountersText(run_.Counters),
            "Message=3 Left=1 Started=1 UpdatedChanged=1 TimeFormatted=3 ");
}

// ---- Tracing the same message again ----------------------------------------
//
// A bundle re-packed by a run that was then broken off is traced once more
// by the next run, an hour later here (stamp w9). Most Route lines come out
// as the first trace wrote them; these cases show which do not.

struct RetraceCase {
  const char* FileName;
  const char* RouteWords;  // nullptr: the message has no Route line
  const char* First;       // after "  Route: ", both times
  const char* Second;
};

void PrintTo(const RetraceCase& c, std::ostream* os) {
  *os << c.FileName << ", Route: " << (c.RouteWords != nullptr ? c.RouteWords : "(none)");
}

class RetraceTest : public TraceMessageTest, public ::testing::WithParamInterface<RetraceCase> {
 protected:
  std::string MessageWith(const std::string& route_line) {
    return JoinDosLines({"From: Ann", "To: Bob", "Hi"}) +
           (route_line.empty() ? "" : JoinDosLines({route_line})) + JoinDosLines({".ORIGIN: Home"});
  }
};

TEST_P(RetraceTest, SecondTraceOfTheRewrittenMessage) {
  const RetraceCase& c = GetParam();
  EXPECT_TRUE(
      Trace(c.FileName,
            MessageWith(c.RouteWords != nullptr ? std::string("Route: ") + c.RouteWords : "")));
  ExpectReplaced(c.FileName, MessageWith(std::string("  Route: ") + c.First));
  run_.HourStamp = "w9";
  EXPECT_TRUE(TraceMessage(run_, String(c.FileName)));
  ExpectReplaced(c.FileName, MessageWith(std::string("  Route: ") + c.Second));
}

INSTANTIATE_TEST_SUITE_P(
    Table, RetraceTest,
    ::testing::Values(
        // Stable: every line that ends in own hop and destination and
        // whose stamped form the second reading tells as the first did.
        RetraceCase{"MSG205.101", nullptr, "101/205tu14 101/300", "101/205tu14 101/300"},
        RetraceCase{"M1.MSG", nullptr, "*/* 101/205tu14 101/300", "*/* 101/205tu14 101/300"},
        RetraceCase{"M1.MSG", "100/1m9 101/205", "100/1m9 101/205tu14 101/300",
                    "100/1m9 101/205tu14 101/300"},
        RetraceCase{"M1.MSG", "100/1m9 100/7su22", "100/1m9 100/7 */* 101/205tu14 101/300",
                    "100/1m9 100/7 */* 101/205tu14 101/300"},
        RetraceCase{"M1.MSG", "100/1 101/205w8 101/400", "100/1 101/205 101/300",
                    "100/1 101/205 101/300"},
        RetraceCase{"M1.MSG", "100/1 7 /9", "100/1 100/7 100/9 */* 101/205 101/300",
                    "100/1 100/7 100/9 */* 101/205 101/300"},
        RetraceCase{"M1.MSG", "", "*/* 101/205 101/300", "*/* 101/205 101/300"},
        // Changed: own hop and destination alone, written without stamps,
        // are "leaving Route" of two hops the second time, which stamps.
        RetraceCase{"M1.MSG", "101/205", "101/205 101/300", "101/205w9 101/300"},
        RetraceCase{"M1.MSG", "101/205 101/400", "101/205 101/300", "101/205w9 101/300"},
        // Changed: a first hop whose stamp was "?" is written without one,
        // so the second reading finds the line unstamped and drops the own
        // stamp.
        RetraceCase{"M1.MSG", "100/1? 101/205", "100/1 101/205tu14 101/300",
                    "100/1 101/205 101/300"},
        // Changed: a stamp taken from a number that did not fit reads back
        // as part of the number.
        RetraceCase{"M1.MSG", "-2147483648 101/205", "0/-218 101/205tu14 101/300",
                    "0/-21 101/205 101/300"}));

TEST_F(TraceMessageTest, SecondOfTwoOriginLinesChangesWhenTracedAgain) {
  // The second Route line ends in the destination twice, so the second
  // trace takes it as a route that does not reach us.
  EXPECT_TRUE(Trace("M1.MSG", JoinDosLines({"From: Ann", "To: Bob", "Route: 100/1m9 101/205",
                                            ".ORIGIN: One", ".ORIGIN: Two"})));
  run_.HourStamp = "w9";
  EXPECT_TRUE(TraceMessage(run_, "M1.MSG"));
  ExpectReplaced(
      "M1.MSG",
      JoinDosLines({"From: Ann", "To: Bob", "  Route: 100/1m9 101/205tu14 101/300", ".ORIGIN: One",
                    "  Route: 100/1m9 101/205tu14 101/300tu14 101/300 */* 101/205w9 101/300",
                    ".ORIGIN: Two"}));
}

TEST_F(TraceMessageTest, RouteCutAt255BytesChangesWhenTracedAgain) {
  // 41 hops do not fit in the 255 bytes of the hop list: own hop and
  // destination are cut off, so the second trace does not find the route
  // ending in them and continues it once more.
  std::string hops;
  for (int i = 0; i < 41; ++i) hops += " 1/1m9";
  EXPECT_TRUE(
      Trace("M1.MSG", JoinDosLines({"From: Ann", "To: Bob", "Route:" + hops, ".ORIGIN: Home"})));
  const std::string first = ReadFile("X/M1.MSG");
  EXPECT_EQ(first.find("101/300"), std::string::npos) << first;
  EXPECT_TRUE(TraceMessage(run_, "M1.MSG"));
  EXPECT_NE(ReadFile("X/M1.MSG"), first);
}

// ---- Failed file operations end the run and lose nothing -------------------

TEST_F(TraceMessageTest, MissingMessageIsRunTimeError2) {
  EXPECT_EXIT(
      {
        StdoutToStderr();
        TraceMessage(run_, "M9.MSG");
      },
      ::testing::ExitedWithCode(2), "Runtime error 002 at route/trace_message.cc:");
}

TEST_F(TraceMessageTest, FailedWriteLeavesTheMessage) {
  const std::string message =
      JoinDosLines({"From: Ann", "To: Bob", "Route: 100/1m9 101/205", ".ORIGIN: Home"});
  WriteFile("X/M1.MSG", message);
  EXPECT_EXIT(
      {
        StdoutToStderr();
        InjectFault(kOpWrite, 1, kDosWriteError);
        TraceMessage(run_, "M1.MSG");
      },
      ::testing::ExitedWithCode(101), "Runtime error 101 at route/trace_message.cc:");
  EXPECT_EQ(ReadFile("X/M1.MSG"), message);
  EXPECT_TRUE(Exists("X/HOPWARD.$$$"));
}

TEST_F(TraceMessageTest, FailedRenameLeavesTheRewrittenCopy) {
  WriteFile("X/M1.MSG",
            JoinDosLines({"From: Ann", "To: Bob", "Route: 100/1m9 101/205", ".ORIGIN: Home"}));
  EXPECT_EXIT(
      {
        StdoutToStderr();
        InjectFault(kOpDosRename, 1, kDosAccessDenied);
        TraceMessage(run_, "M1.MSG");
      },
      ::testing::ExitedWithCode(5), "Runtime error 005 at route/trace_message.cc:");
  EXPECT_EQ(ReadFile("X/HOPWARD.$$$"),
            JoinDosLines(
                {"From: Ann", "To: Bob", "  Route: 100/1m9 101/205tu14 101/300", ".ORIGIN: Home"}));
}

// Stopping the run before the copy is erased shows what the copy held: the
// missing second line was copied as an empty line.
TEST_F(TraceMessageTest, MissingLinesAreCopiedEmpty) {
  WriteFile("X/M1.MSG", "From: Ann");
  EXPECT_EXIT(
      {
        StdoutToStderr();
        InjectFault(kOpDosErase, 2, kDosAccessDenied);
        TraceMessage(run_, "M1.MSG");
      },
      ::testing::ExitedWithCode(5), "Runtime error 005 at route/trace_message.cc:");
  EXPECT_FALSE(Exists("X/M1.MSG"));
  EXPECT_EQ(ReadFile("X/HOPWARD.$$$"), "From: Ann\r\n\r\n");
}

// Long messages are read in pieces of 16 KB, and runs of ordinary lines are
// copied straight from a piece: the Route and origin lines must be found
// wherever a piece ends, CR-only and CR LF line ends alike.
TEST_F(TraceMessageTest, RouteFoundWhereverTheReadBufferEnds) {
  const std::string filler_line = std::string(61, 'f') + "\r\n";  // 63 bytes
  for (size_t shift = 0; shift < 80; shift += 3) {
    for (const char* end : {"\r\n", "\r"}) {
      SCOPED_TRACE("shift " + std::to_string(shift) + (end[1] ? " crlf" : " cr"));
      std::string head = "From: Ann\r\nTo: Bob\r\n" + std::string(shift, 'p') + "\r\n";
      std::string body;
      while (head.size() + body.size() + filler_line.size() < 16384 - 20) body += filler_line;
      std::string message = head + body + "  Route: 100/1m9 101/205" + end +
                            ".ORIGIN: Board (100/1)" + end + "after" + end;
      ASSERT_TRUE(Trace("M1.MSG", message));
      EXPECT_EQ(ReadFile("X/M1.MSG"), head + body +
                                          "  Route: 100/1m9 101/205tu14 101/300\r\n"
                                          ".ORIGIN: Board (100/1)\r\nafter\r\n");
    }
  }
  EXPECT_EQ(run_.Counters.UpdatedCount, 2 * 27);
}

}  // namespace
}  // namespace hpw
