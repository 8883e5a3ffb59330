// A command interpreter and archivers played in the test's own process,
// installed in the walk's command table: the extractors write their listing
// and the members, the packers put a new bundle in place and report it, and
// erase erases. A test can make any command fail, end by a signal, cut its
// listing short, or let another program act on the bundles just before or
// just after it.
//
// The bundles are files of the fake's own simple layout (FakeBundle), which
// begin with the zip signature or another four bytes, as the walk tells zip
// from ARC; the fake checks the bundle's identity handed in HPWBUNDLE as the
// real archivers do.
#pragma once

#include <functional>
#include <list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "walk/command_table.h"

namespace hpw::testing {

struct FakeMember {
  std::string Name;
  std::string Bytes;
  // Encrypted in a zip bundle (skipped with a warning), failing its check
  // in an ARC bundle (extracted with a warning).
  bool Scrambled = false;
};

enum class FakeFormat { kZip, kArc };

// The bytes of a fake bundle of that format holding the members.
std::string FakeBundle(FakeFormat format, const std::vector<FakeMember>& members);

// The members of a fake bundle; none when the bytes are not one.
std::optional<std::vector<FakeMember>> FakeBundleMembers(const std::string& bytes);

// What the fake does at one command beyond playing its program.
struct FakeStep {
  std::function<void()> Before;  // another program acts just before the command starts
  std::function<void()> After;   // ... or just after it ended
  bool DoNothing = false;        // the program does none of its work
  std::optional<int> Status;     // it ends with this status instead of its own
  int Signal = 0;                // it is ended by this signal after its work
  bool CutListing = false;       // the listing stops before its summary line
  // The line an archiver answers with instead of its own (the identity of
  // the bundle, or an outcome word); an empty text: it answers nothing.
  std::optional<std::string> AnswerLine;
};

class FakeCommands {
 public:
  FakeCommands();   // installs itself in the command table
  ~FakeCommands();  // puts the process table back
  FakeCommands(const FakeCommands&) = delete;
  FakeCommands& operator=(const FakeCommands&) = delete;

  // The step of the nth command (from 1) whose program is named so
  // ("pkunzip", "pkzip", "pkxarc", "pkarc", "erase").
  FakeStep& On(std::string_view program, int nth = 1);

  // Every command tail in the order run.
  const std::vector<std::string>& Tails() const { return tails_; }
  // The tails joined, each followed by a line end.
  std::string TailText() const;

 private:
  struct Planned {
    std::string Program;
    int Nth = 0;
    FakeStep Step;
  };
  static ProgramOutcome Run(void* state, const std::string& interpreter, const std::string& tail);
  ProgramOutcome RunTail(const std::string& tail);
  const FakeStep* PlannedStep(const std::string& program, int nth) const;

  CommandTable table_;
  std::vector<std::string> tails_;
  std::list<Planned> plan_;  // a list: the steps handed out stay where they are
  std::vector<std::pair<std::string, int>> counts_;
};

}  // namespace hpw::testing
