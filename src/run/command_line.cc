/*
 * Turns the command line into one CommandChoice and answers the choices that need no run.
 * ChooseAction first gathers the flags from all words, then walks the words again and lets
 * ActionOf classify them until one settles the action. AnswersWithoutRun tells whether
 * AnswerWithoutRun has something to print for that action; for the run, --check and --database it
 * prints nothing. No state is kept between calls, as the choice carries all that the answer needs.
 */
#include "run/command_line.h"

#include <cstdio>
#include <string_view>

#include "platform/program_info.h"
#include "text/visible_text.h"

namespace hpw {

namespace {

// Whole words are compared, case included, so "--Help" is a usage error. "/?" has to be named
// because it lacks the "-" that the last test looks for. That test must stay behind the known
// options, or it would claim "-h" and "--check" too; it also takes a lone "-".
CommandAction ActionOf(std::string_view word) {
  if (word == "-h" || word == "--help" || word == "-?" || word == "/?") return kActionHelp;
  if (word == "-V" || word == "--version") return kActionVersion;
  if (word == "--check") return kActionCheck;
  if (word == "--database") return kActionDatabase;
  if (!word.empty() && word[0] == '-') return kActionUsageError;
  return kActionRun;
}

// The flags cannot be joined: "-qn" matches neither this nor IsDryRunWord, and ActionOf then makes
// it a usage error.
bool IsQuietWord(std::string_view word) { return word == "-q" || word == "--quiet"; }
bool IsDryRunWord(std::string_view word) { return word == "-n" || word == "--dry-run"; }

}  // namespace

bool AnswersWithoutRun(CommandAction action) {
  return action == kActionHelp || action == kActionVersion || action == kActionUsageError;
}

CommandChoice ChooseAction(int argc, char** argv) {
  CommandChoice choice;
  // A pass of its own, because the second one can return early: with "--help -q" it stops at the
  // first word, yet Quiet is set.
  for (int i = 1; i < argc; ++i) {
    if (std::string_view(argv[i]) == "Kelvo") choice.CopyListings = true;
    if (IsQuietWord(argv[i])) choice.Quiet = true;
    if (IsDryRunWord(argv[i])) choice.DryRun = true;
  }
  for (int i = 1; i < argc; ++i) {
    // ActionOf does not know these flags and would report them as unknown options.
    if (IsQuietWord(argv[i]) || IsDryRunWord(argv[i])) continue;
    const CommandAction action = ActionOf(argv[i]);
    if (action == kActionRun) continue;
    if (action == kActionCheck || action == kActionDatabase) {
      // One look at a time: a second one asked for is a usage error.
      if (choice.Action != kActionRun && choice.Action != action) {
        // Reached by "--check --database", where BadWord becomes "--database", the later of the
        // two. "--check --check" passes, since both words give the same action.
        choice.Action = kActionUsageError;
        choice.BadWord = argv[i];
        choice.Clash = true;
        return choice;
      }
      // The walk goes on, so a later word can still replace the look: "--check --help" ends as
      // help, and "--check --bogus" as a usage error.
      choice.Action = action;
      continue;
    }
    choice.Action = action;
    if (action == kActionUsageError) choice.BadWord = argv[i];
    return choice;
  }
  return choice;
}

const char* HopwardUsage() {
  return "Usage: hopward [-q] [-n] [Kelvo]\n"
         "       hopward --check | --database\n"
         "Continues the Route line of every message in the outbound bundles of \\MAILOUT\n"
         "(on the current DOS drive) that changed since the last run, and reports on\n"
         "standard output and into HOPWARD.LOG.\n"
         "\n"
         "  Kelvo          copy every archiver listing into the report (exactly so)\n"
         "  -q, --quiet    show only the lines about bundles left alone and failures, then\n"
         "                 one summary line; the log still gets the whole report\n"
         "  -n, --dry-run  run on private copies of the bundles in a scratch folder and\n"
         "                 show the report; \\MAILOUT, the database and the log stay\n"
         "                 as they are\n"
         "  --check        show the set-up the run would use, each item with its verdict,\n"
         "                 touching nothing; exit 0, or 78 when an item is wrong\n"
         "  --database     show what HOPWARD.DAT holds, touching nothing\n"
         "  -h, --help     show this text and exit\n"
         "  -V, --version  show the version and exit\n"
         "\n"
         "Environment: DOSDRIVE_C (host folder of drive C:), GTPATH (DOS path of the\n"
         "folder with SCHEDULE.BBS), HPWDAT, HPWLOG (DOS folders of HOPWARD.DAT and\n"
         "HOPWARD.LOG), COMSPEC (host path of hpwcmd; by default the one installed\n"
         "with hopward), HPWBUSYDIR (host folder of the mailer's busy flags, such as\n"
         "binkd's outbound), NO_COLOR.\n"
         "\n"
         "Exit status:\n"
         "  0        the run completed\n"
         "  1        the run completed, but left a bundle alone that needs the sysop\n"
         "  2        a file was not found (such as SCHEDULE.BBS)\n"
         "  3        a folder was not found (such as \\MAILOUT), or a path is too long\n"
         "  5        access was denied\n"
         "  64       the command line was wrong\n"
         "  75       another run handles \\MAILOUT; try again later\n"
         "  77       refused: run as root over an outbound others may change\n"
         "  78       the set-up is wrong (a variable, SCHEDULE.BBS, a folder)\n"
         "  100      a file ended before it should\n"
         "  101      a write failed (such as a full disk, or the screen gone)\n"
         "  203      out of memory\n"
         "  128+n    stopped by signal n (SIGHUP 129, SIGINT 130, SIGTERM 143)\n"
         "\n"
         "SIGTERM, SIGINT and SIGHUP stop the run after the bundle under way, with the\n"
         "log and the database saved; a second signal ends it at once.\n"
         "See hopward(1).\n";
}

int AnswerWithoutRun(const CommandChoice& choice) {
  switch (choice.Action) {
    case kActionHelp: PrintUsage(HopwardUsage()); return 0;
    case kActionVersion: PrintVersion("hopward"); return 0;
    case kActionUsageError:
      // Both formats must keep exactly one %s, as they share the argument. The text from ShownText
      // is a temporary that lives until the call has returned.
      std::fprintf(stderr,
                   choice.Clash ? "hopward: '%s' cannot be given with --check or --database; see "
                                  "'hopward --help'\n"
                                : "hopward: unknown option '%s'; see 'hopward --help'\n",
                   ShownText(choice.BadWord).c_str());
      return kUsageErrorStatus;
    // Listed instead of left to a default, so that a compiler can warn here when CommandAction
    // gains a value.
    case kActionRun:
    case kActionCheck:
    case kActionDatabase: break;
  }
  return 0;
}

}  // namespace hpw
