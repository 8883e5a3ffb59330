// TraceMessage with each of its file operations failing in turn: the message
// is never lost or left half-written, and a stale copy left behind does not
// disturb the next trace of the message.
#include <gtest/gtest.h>

#include <string>

#include "support/fault_sweep.h"
#include "trace_fixture.h"

namespace hpw::testing {
namespace {

class TraceMessageFaultTest : public TraceTest {
 protected:
  // Longer than one buffer of the text reader, so that reads and writes
  // come more than once; two origin lines.
  static std::string Original() {
    std::string text = JoinDosLines({"From: Ann", "To: Bob", "Route: 100/1m9 101/205"});
    for (int i = 0; i < 40; ++i) text += std::string(500, static_cast<char>('a' + i % 26)) + "\r\n";
    return text + JoinDosLines({".ORIGIN: One", "More text.", ".ORIGIN: Two"});
  }

  // Traces the message in a child; true when that went to its end.
  bool CleanTrace() {
    return TryWithoutFault([this] { TraceMessage(run_, String("M1.MSG")); }).Outcome ==
           FaultOutcome::kLivedWith;
  }
};

TEST_F(TraceMessageFaultTest, EveryFailedCallLeavesTheMessageWholeAndTheNextTraceRoutesItOnce) {
  WriteFile("X/M1.MSG", Original());
  ASSERT_TRUE(CleanTrace());
  const std::string routed = ReadFile("X/M1.MSG");
  ASSERT_NE(routed, Original());
  ASSERT_FALSE(Exists("X/HOPWARD.$$$"));

  auto prepare = [this] {
    WriteFile("X/M1.MSG", Original());
    std::remove(Host("X/HOPWARD.$$$").c_str());
  };
  auto call = [this] { TraceMessage(run_, String("M1.MSG")); };
  auto check = [&](FileOpKind, int, const FaultTrial&) {
    std::string faults;
    // The text is where the trace had got to: the message as it was or
    // routed, or, between the erase and the rename, the routed copy alone.
    const bool message_left = Exists("X/M1.MSG");
    const std::string left = message_left ? ReadFile("X/M1.MSG") : "";
    const std::string copy = Exists("X/HOPWARD.$$$") ? ReadFile("X/HOPWARD.$$$") : "";
    if (message_left && left != Original() && left != routed)
      faults += "the message is half-written\n";
    if (!message_left && copy != routed)
      faults += "the message is gone and its copy is not whole\n";
    // What the fault left is traced again from the original, as the walk
    // does after extracting the bundle once more.
    WriteFile("X/M1.MSG", Original());
    if (!CleanTrace()) faults += "the next trace did not end\n";
    if (ReadFile("X/M1.MSG") != routed) faults += "the next trace routed the message otherwise\n";
    if (Exists("X/HOPWARD.$$$")) faults += "the next trace left HOPWARD.$$$\n";
    return faults;
  };
  const SweepResult sweep = SweepEveryCall(prepare, call, check);
  std::printf("TraceMessage: %d failed calls tried\n", sweep.Trials);
  EXPECT_GE(sweep.Trials, 10);
  EXPECT_EQ(sweep.Faults, "");
}

}  // namespace
}  // namespace hpw::testing
