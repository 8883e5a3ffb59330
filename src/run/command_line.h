// hopward's command line: the words that answer without a run (--help,
// --version), options it does not know, and the run itself. "Kelvo" and
// every other word that does not begin with "-" are left to the run, which
// reads the one it knows (Kelvo, exactly so) and ignores the rest.
#pragma once

#include <string>

namespace hpw {

enum CommandAction {
  kActionRun,
  kActionHelp,
  kActionVersion,
  kActionUsageError,
  kActionCheck,     // --check: the set-up with its verdicts
  kActionDatabase,  // --database: HOPWARD.DAT for a person to read
};

struct CommandChoice {
  CommandAction Action = kActionRun;
  std::string BadWord;        // the unknown option, for kActionUsageError
  bool CopyListings = false;  // "Kelvo" (exactly so) is one of the words
  bool Quiet = false;         // -q or --quiet is one of the words
  bool DryRun = false;        // -n or --dry-run is one of the words
  bool Clash = false;         // the usage error is a second of --check and --database
};

// True for the actions answered before the platform is started: help,
// version and a usage error.
bool AnswersWithoutRun(CommandAction action);

// The first word that is an option decides: -h, --help, -? and /? ask for
// the usage text, -V and --version for the version, and any other word
// beginning with "-" is a usage error. --check and --database choose what to
// show in place of a run (one of them); Kelvo and -q/--quiet are looked for
// among all words.
CommandChoice ChooseAction(int argc, char** argv);

// The exit status of a usage error, as BSD's sysexits has it.
constexpr int kUsageErrorStatus = 64;

// Answers a choice other than kActionRun on standard output (help,
// version) or standard error (usage error), touching nothing else, and
// gives the exit status.
int AnswerWithoutRun(const CommandChoice& choice);

// The usage text of --help.
const char* HopwardUsage();

}  // namespace hpw
