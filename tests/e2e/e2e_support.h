// A temporary drive C: with a MAILOUT folder, the programs reached through a
// short link (COMSPEC holds 80 bytes), and helpers that make bundles with
// the real archivers and read back what a run left.
#pragma once

#include <gtest/gtest.h>

#include "support/dos_lines.h"
#include "support/program_run.h"
#include "support/shell_words.h"
#include "support/temp_drive.h"

#include <map>
#include <string>
#include <vector>

namespace hpw::e2e {

// Of hopward's run, Out holds the screen, then the Runtime error line of a
// stop; Err what a stop says in words, and warnings.
using hpw::testing::ProgramResult;
using hpw::testing::RunProgram;
using hpw::testing::SplitHostLines;

// The last line of a program's output, with its line end: where a stop's
// "Runtime error" line stands, after the screen's report.
std::string LastLine(const std::string& text);

// Whether strace is there and may trace a child here (a container may
// forbid it): the tests that time a race through strace skip without it.
bool StraceMayTrace();

// Runs a shell command line; fails the test when it does not exit 0.
std::string Shell(const std::string& command);

// The environment hopward runs with in these tests: the drive, the
// interpreter, the database and log in the drive's root, no colour.
std::map<std::string, std::string> HopwardEnvironment(const std::string& drive,
                                                      const std::string& comspec);

inline bool Contains(const std::string& text, const std::string& piece) {
  return text.find(piece) != std::string::npos;
}

// The start of the body of a COMSPEC script (for WriteScript) that counts its commands in
// count_file, appends each command tail to tails_file and hands every command but the k-th to
// hpwcmd at once; what the caller appends acts at the k-th.
std::string CountingComspecScript(const std::string& hpwcmd, const std::string& count_file,
                                  const std::string& tails_file, int k);

using Files = std::vector<std::pair<std::string, std::string>>;  // name, bytes

class E2eTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  std::string Host(const std::string& relative) const { return root_ + "/" + relative; }
  void WriteFile(const std::string& relative, const std::string& bytes) const;
  std::string ReadFile(const std::string& relative) const;
  bool Exists(const std::string& relative) const;

  // Bundles made by Info-ZIP zip or Debian's arc from the given members.
  void MakeZip(const std::string& relative, const Files& members,
               const std::string& zip_options = "") const;
  void MakeArc(const std::string& relative, const Files& members,
               const std::string& arc_command = "a") const;
  // A member's bytes as the real archivers extract it.
  std::string ZipMember(const std::string& relative, const std::string& member) const;
  std::string ArcMember(const std::string& relative, const std::string& member) const;
  std::vector<std::string> ZipNames(const std::string& relative) const;
  std::vector<std::string> ArcNames(const std::string& relative) const;

  // Runs hopward in the drive's root folder with COMSPEC, GTPATH and the
  // drive set; extra variables are added or replace those.
  ProgramResult Hopward(const std::vector<std::string>& args = {},
                        std::map<std::string, std::string> env = {}) const;

  // Runs hopward as the ordinary user nobody (setpriv), as Hopward does
  // otherwise. WhyNobodyCannotRun says why that cannot be tried here (not
  // root, no setpriv, the programs' folder closed to others), or nothing.
  std::string WhyNobodyCannotRun() const;
  ProgramResult HopwardAsNobody() const;

  // Makes name, in the drive's root, a COMSPEC that runs the shell lines
  // ("$1" is the command tail there) and then hands the command to hpwcmd;
  // answers its host path.
  std::string ComspecScript(const std::string& name, const std::string& lines) const;

  // Makes COMSPEC a script that records each command tail in CMDS.LOG on
  // the drive and then hands it to hpwcmd.
  void RecordCommands();
  std::vector<std::string> RecordedCommands() const;

  // The hour stamp ("tu14") of the run whose banner is on the screen text.
  static std::string HourStampOf(const std::string& screen);

  std::string root_;     // host folder of drive C:
  std::string comspec_;  // the interpreter hopward is given
  std::string bin_;      // short link to the programs
};

// The own address that the drive's SCHEDULE.BBS gives (NET=101, NODE=205).
inline constexpr char kOwnHop[] = "101/205";

// A message without a Route line as one run leaves it in a bundle for
// 101/300: the Route line started, the own hop stamped ("@" for the stamp).
std::string Routed(const std::string& from, const std::string& to);

// A message as the mail system writes it: two header lines, body lines,
// the given Route line (none when empty) and the origin line.
std::string Message(const std::string& from, const std::string& to, const std::string& route,
                    const std::string& body = "Some text of the message.");

}  // namespace hpw::e2e
