// The message tracer on any bytes. Nothing a message holds is rejected, so
// every input must come through: the copy holds the message's lines as they
// were, the old Route lines (before encrypted text) taken out, and exactly
// one new Route line directly in front of each origin line; a message
// without an origin line is erased. Traced a second time, each of those
// Route lines is recognised as already going from here to the destination.
//
// Input: one steering byte (bit 0: the file name ends in the own node.net;
// bits 1-3: how many bytes each host read hands over), then the message.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "context/run_context.h"
#include "fuzz_support.h"
#include "platform/dos_file.h"
#include "route/trace_message.h"

namespace hpw::fuzz {
namespace {

constexpr std::string_view kOwnHop = "101/205";
constexpr std::string_view kDestHop = "101/300";
constexpr size_t kReadCaps[8] = {0, 1, 2, 3, 7, 64, 4095, 16385};
// Below this length a written Route line cannot have lost hops to the
// 255-byte limit of the hop list (a hop takes at most twice as many bytes
// there as in the line), so its last hops can be checked.
constexpr size_t kUncutRouteLine = 128;

// What the copy must hold in place of one input line.
struct ExpectedLine {
  std::string_view Text;
  bool NewRoute = false;     // a Route line written by the tracer goes here
  bool Continues = false;    // a Route line stood directly before the origin line
  bool AfterOrigin = false;  // ... and another origin line between them
};

struct Expectation {
  std::vector<ExpectedLine> Lines;
  int Origins = 0;
  int FreshRoutes = 0;  // origin lines without a Route line before them
  bool Encrypted = false;
};

std::string_view FirstWord(std::string_view line) {
  std::vector<std::string_view> words = BlankWords(line.substr(0, 255));
  return words.empty() ? std::string_view() : words[0];
}

Expectation Expect(std::string_view message) {
  std::vector<DosLine> lines = SplitDosText(message);
  Expectation expect;
  for (size_t i = 0; i < 2; ++i) {
    expect.Lines.push_back(ExpectedLine{i < lines.size() ? lines[i].Text : std::string_view()});
  }
  expect.Encrypted = !lines.empty() && FirstWord(lines[0].Text) == ".EC";
  bool in_route = false;
  bool after_origin = false;
  for (size_t i = 2; i < lines.size(); ++i) {
    std::string_view text = lines[i].Text;
    if (!text.empty() && static_cast<unsigned char>(text[0]) == 0xE4) expect.Encrypted = true;
    if (expect.Encrypted) {
      expect.Lines.push_back(ExpectedLine{text});
      continue;
    }
    std::string_view first = FirstWord(text).substr(0, 8);
    if (first == "Route:") {
      in_route = true;
      after_origin = false;
    } else if (first == ".ORIGIN:") {
      expect.Lines.push_back(
          ExpectedLine{std::string_view(), true, in_route, in_route && after_origin});
      expect.Lines.push_back(ExpectedLine{text});
      ++expect.Origins;
      if (!in_route) ++expect.FreshRoutes;
      after_origin = true;
    } else {
      in_route = false;
      expect.Lines.push_back(ExpectedLine{text});
    }
  }
  return expect;
}

// The copy's lines; each must end in CR LF.
std::vector<std::string_view> CopyLines(std::string_view copy) {
  std::vector<std::string_view> lines;
  while (!copy.empty()) {
    size_t end = copy.find("\r\n");
    FUZZ_CHECK(end != std::string_view::npos);
    lines.push_back(copy.substr(0, end));
    copy.remove_prefix(end + 2);
  }
  return lines;
}

int RowCount(const RunCounters& c) {
  return c.LeftCount + c.UpdatedCount + c.UpdatedChangedCount + c.UpdatedGapsCount + c.AddedCount +
         c.StartedCount;
}

struct TraceOutcome {
  bool Changed = false;
  std::string Copy;
  RunCounters Counters;
};

TraceOutcome Trace(const std::string& work, const std::string& name, std::string_view message) {
  RunContext run;
  run.OwnNet = "101";
  run.OwnNode = "205";
  run.OwnNetNode = kOwnHop;
  run.OwnNodeDotNet = "205.101";
  run.DestNetNode = kDestHop;
  run.HourStamp = "tu14";
  run.Indent = 3;
  AssignText(run.LogFile, "C:\\HOPWARD.LOG");
  FUZZ_CHECK(RewriteText(run.LogFile) == 0);
  WriteHostFile(work + "/" + name, message);

  TraceOutcome outcome;
  outcome.Changed = TraceMessage(run, String(name));
  outcome.Counters = run.Counters;
  FUZZ_CHECK(CloseText(run.LogFile) == 0);

  // The work folder holds the message only when it was rewritten, and
  // never the temporary copy.
  std::vector<std::string> left = FolderEntries(work);
  if (outcome.Changed) {
    FUZZ_CHECK(left.size() == 1 && left[0] == name);
    outcome.Copy = ReadHostFile(work + "/" + name);
  } else {
    FUZZ_CHECK(left.empty());
  }
  return outcome;
}

// A written Route line whose last two hops are the own one (with or
// without a stamp) and the destination.
bool EndsHereToDestination(std::string_view route) {
  std::vector<std::string_view> hops = BlankWords(route);
  if (hops.size() < 3 || hops.back() != kDestHop) return false;
  std::string_view own = hops[hops.size() - 2];
  return own.substr(0, 7) == kOwnHop && (own.size() == 7 || own[7] < '0' || own[7] > '9');
}

// Checks the copy line by line against the expectation; answers the Route
// lines written, in order.
std::vector<std::string_view> CheckCopy(const Expectation& expect, std::string_view copy,
                                        bool own_name) {
  std::vector<std::string_view> lines = CopyLines(copy);
  FUZZ_CHECK(lines.size() == expect.Lines.size());
  std::vector<std::string_view> routes;
  for (size_t i = 0; i < lines.size(); ++i) {
    const ExpectedLine& want = expect.Lines[i];
    if (!want.NewRoute) {
      FUZZ_CHECK(lines[i] == want.Text);
      continue;
    }
    std::string_view route = lines[i];
    routes.push_back(route);
    FUZZ_CHECK(route.size() <= 255);
    FUZZ_CHECK(route.substr(0, 8) == "  Route:");
    if (!want.Continues) {
      FUZZ_CHECK(route ==
                 (own_name ? "  Route: 101/205tu14 101/300" : "  Route: */* 101/205tu14 101/300"));
    } else if (route.size() < kUncutRouteLine) {
      // Every case ends the route at the destination; the own hop stands
      // before it, except where an origin line follows another one, which
      // continues the route as the first one left it.
      std::vector<std::string_view> hops = BlankWords(route);
      FUZZ_CHECK(hops.size() >= 2);
      FUZZ_CHECK(hops.back() == kDestHop);
      if (!want.AfterOrigin) FUZZ_CHECK(EndsHereToDestination(route));
    }
  }
  return routes;
}

void CheckCounters(const Expectation& expect, const RunCounters& c, bool own_name) {
  FUZZ_CHECK(c.MessageCount == 1);
  FUZZ_CHECK(RowCount(c) == expect.Origins);
  FUZZ_CHECK(c.AddedCount == (own_name ? expect.FreshRoutes : 0));
  FUZZ_CHECK(c.StartedCount == (own_name ? 0 : expect.FreshRoutes));
  FUZZ_CHECK(c.EncryptedCount == (expect.Encrypted ? 1 : 0));
  FUZZ_CHECK(c.TimeFormattedCount <= expect.Origins);
}

}  // namespace
}  // namespace hpw::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace hpw::fuzz;
  const std::string& work = Outbound().Work;
  InputSteer steer{data, size};
  const uint8_t control = steer.Next();
  const bool own_name = (control & 1) != 0;
  const std::string name = own_name ? "M0001205.101" : "M0000001.MSG";
  CapHostReads(kReadCaps[(control >> 1) & 7]);
  const std::string_view message(reinterpret_cast<const char*>(steer.Data), steer.Size);
  EmptyHostFolder(work);
  EnterHostFolder(work);

  const Expectation expect = Expect(message);
  const TraceOutcome first = Trace(work, name, message);
  FUZZ_CHECK(first.Changed == (expect.Origins > 0));
  CheckCounters(expect, first.Counters, own_name);
  if (!first.Changed) {
    CapHostReads(0);
    return 0;
  }
  const std::vector<std::string_view> routes = CheckCopy(expect, first.Copy, own_name);

  // Traced again, the copy keeps its shape, and a Route line in it that
  // ends here and at the destination is left as it runs.
  const Expectation again = Expect(first.Copy);
  FUZZ_CHECK(again.Origins == expect.Origins);
  const TraceOutcome second = Trace(work, name, first.Copy);
  FUZZ_CHECK(second.Changed);
  FUZZ_CHECK(second.Counters.AddedCount == 0 && second.Counters.StartedCount == 0);
  const std::vector<std::string_view> routes_again = CheckCopy(again, second.Copy, own_name);
  FUZZ_CHECK(routes_again.size() == routes.size());
  int leaving = 0;
  int long_routes = 0;
  for (size_t i = 0; i < routes.size(); ++i) {
    if (routes[i].size() >= kUncutRouteLine) {
      ++long_routes;
    } else if (EndsHereToDestination(routes[i])) {
      ++leaving;
      FUZZ_CHECK(BlankWords(routes_again[i]).size() == BlankWords(routes[i]).size());
    }
  }
  FUZZ_CHECK(second.Counters.LeftCount >= leaving);
  FUZZ_CHECK(second.Counters.LeftCount <= leaving + long_routes);
  CapHostReads(0);
  return 0;
}
