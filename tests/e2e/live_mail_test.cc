// hopward beside a live mail system: a stand-in for the mailer adds a
// message to a bundle, sends (deletes) it or puts a new one in its place at
// every moment of a run, then a second run follows. Afterwards no message is
// lost or doubled, a sent bundle never comes back, every message present is
// routed exactly once, and the database fits the folder.
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <thread>

#include "e2e_support.h"
#include "outbound_fixture.h"

namespace hpw::e2e {
namespace {

namespace fs = std::filesystem;
using hpw::testing::ShellQuoted;

constexpr char kZipBundle[] = "B0AAA300.101";
constexpr char kArcBundle[] = "G0BBB300.101";

enum class MailerAction { kAppend, kDelete, kReplace };
enum class Moment { kBefore, kAfter, kInside };

const char* ActionName(MailerAction action) {
  switch (action) {
    case MailerAction::kAppend: return "append";
    case MailerAction::kDelete: return "delete";
    case MailerAction::kReplace: return "replace";
  }
  return "?";
}

const char* MomentName(Moment moment) {
  switch (moment) {
    case Moment::kBefore: return "before";
    case Moment::kAfter: return "after";
    case Moment::kInside: return "inside";
  }
  return "?";
}

class LiveMailTest : public E2eTest {
 protected:
  // Two bundles of two messages each, and what the mailer brings along: a
  // new message and a new bundle of each kind.
  void MakeOutbound() {
    std::error_code ignored;
    fs::remove_all(Host("MAILOUT"), ignored);
    fs::remove_all(Host("MAILER"), ignored);
    for (const char* name : {"HOPWARD.DAT", "HOPWARD.LOG", "COUNT", "TAILS"})
      fs::remove(Host(name), ignored);
    fs::create_directories(Host("MAILOUT"));
    MakeZip(std::string("MAILOUT/") + kZipBundle, {{"MSG00001.TXT", Message("Ann", "Bert", "")},
                                                   {"MSG00002.TXT", Message("Carl", "Dora", "")}});
    MakeArc(std::string("MAILOUT/") + kArcBundle, {{"MSG00003.TXT", Message("Ede", "Fritz", "")},
                                                   {"MSG00004.TXT", Message("Gus", "Hanna", "")}});
    WriteFile("MAILER/MSG00009.TXT", Message("Ida", "Jan", ""));
    MakeZip("MAILER/NEW.ZIP", {{"MSG00008.TXT", Message("Kai", "Lena", "")}});
    MakeArc("MAILER/NEW.ARC", {{"MSG00008.TXT", Message("Kai", "Lena", "")}});
  }

  // The mailer's command line for an action on a bundle.
  std::string ActionCommand(MailerAction action, const std::string& bundle) const {
    const bool zip = bundle == kZipBundle;
    const std::string target = ShellQuoted(Host("MAILOUT/" + bundle));
    switch (action) {
      case MailerAction::kAppend:
        return "cd " + ShellQuoted(Host("MAILER")) + " && " +
               (zip ? "zip -q -g " + target + " MSG00009.TXT"
                    : "arc a " + target + " MSG00009.TXT >/dev/null");
      case MailerAction::kDelete: return "rm -f " + target;
      case MailerAction::kReplace:
        return "cp " + ShellQuoted(Host(zip ? "MAILER/NEW.ZIP" : "MAILER/NEW.ARC")) + " " + target +
               ".NEW && mv " + target + ".NEW " + target;
    }
    return "false";
  }

  // A COMSPEC that counts its commands (COUNT, TAILS) and, at the k-th,
  // runs the mailer's action before the command, after it, or while the
  // archiver holds its new archive ready (its exchange delayed by strace);
  // k 0 acts never.
  std::string MailerScript(int k, Moment moment, const std::string& action) const {
    const std::string hpwcmd = bin_ + "/hpwcmd";
    std::string script = CountingComspecScript(hpwcmd, Host("COUNT"), Host("TAILS"), k);
    switch (moment) {
      case Moment::kBefore:
        script += "( " + action + " ) || exit 99\nexec " + hpwcmd + " \"$1\"\n";
        break;
      case Moment::kAfter:
        script += hpwcmd + " \"$1\"\ns=$?\n( " + action + " ) || exit 99\nexit $s\n";
        break;
      case Moment::kInside:
        script +=
            "strace -f -qq -o /dev/null -e trace=renameat2 -e "
            "inject=renameat2:delay_enter=300000 " +
            hpwcmd +
            " \"$1\" &\np=$!\n"
            "while [ ! -e " +
            ShellQuoted(Host("MAILOUT/HPWPACK.$$$")) +
            " ] && kill -0 $p 2>/dev/null; do sleep 0.005; done\n"
            "( " +
            action + " ) || exit 99\nwait $p\nexit $?\n";
        break;
    }
    return hpw::testing::WriteScript(Host("MAILER.SH"), script);
  }

  // With busy_dir set, hopward takes the mailer's busy flags there.
  ProgramResult RunWith(const std::string& comspec, const std::string& busy_dir = "") const {
    std::map<std::string, std::string> env = HopwardEnvironment(root_, comspec);
    if (!busy_dir.empty()) env["HPWBUSYDIR"] = busy_dir;
    return RunProgram({bin_ + "/hopward"}, {.Folder = root_, .Env = env});
  }

  // What the folder must hold once the mailer acted on the bundle and two
  // runs went by.
  static TreeContents Expected(MailerAction action, const std::string& acted_on) {
    TreeContents tree = {{std::string(kZipBundle) + "/", ""},
                         {std::string(kZipBundle) + "/MSG00001.TXT", Routed("Ann", "Bert")},
                         {std::string(kZipBundle) + "/MSG00002.TXT", Routed("Carl", "Dora")},
                         {std::string(kArcBundle) + "/", ""},
                         {std::string(kArcBundle) + "/MSG00003.TXT", Routed("Ede", "Fritz")},
                         {std::string(kArcBundle) + "/MSG00004.TXT", Routed("Gus", "Hanna")}};
    if (acted_on.empty()) return tree;
    if (action != MailerAction::kAppend) {
      for (auto it = tree.begin(); it != tree.end();) {
        it = it->first.rfind(acted_on, 0) == 0 ? tree.erase(it) : std::next(it);
      }
    }
    if (action == MailerAction::kAppend) tree[acted_on + "/MSG00009.TXT"] = Routed("Ida", "Jan");
    if (action == MailerAction::kReplace) {
      tree[acted_on + "/"] = "";
      tree[acted_on + "/MSG00008.TXT"] = Routed("Kai", "Lena");
    }
    return tree;
  }

  // The mailer acts; then a quiet run; both must complete and the folder
  // be right. Empty when all is well.
  std::string RunCase(int k, Moment moment, MailerAction action, const std::string& bundle) {
    MakeOutbound();
    ProgramResult first = RunWith(MailerScript(k, moment, ActionCommand(action, bundle)));
    if (first.ExitStatus != 0)
      return "first run: status " + std::to_string(first.ExitStatus) + "\n" + first.Out;
    ProgramResult second = RunWith(comspec_);
    if (second.ExitStatus != 0)
      return "second run: status " + std::to_string(second.ExitStatus) + "\n" + second.Out;
    return FaultsOf(root_, Expected(action, bundle),
                    {HourStampOf(first.Out), HourStampOf(second.Out)});
  }

  // The bundle each command of an undisturbed run works on: the last one
  // named up to it.
  std::vector<std::string> BundlesOfCommands(const std::vector<std::string>& tails) const {
    std::vector<std::string> bundles;
    std::string current;
    for (const std::string& tail : tails) {
      if (tail.find(kZipBundle) != std::string::npos) current = kZipBundle;
      if (tail.find(kArcBundle) != std::string::npos) current = kArcBundle;
      bundles.push_back(current);
    }
    return bundles;
  }

  // Rounds in which the mailer acts from a thread of its own after a random
  // delay, while the interpreter dawdles a random while before each
  // command; HPW_LIVE_MAIL_ROUNDS sets how many (scripts/ has a long form).
  // Under the busy flag the mailer acts as binkd does: it takes the node's
  // flag (waiting while hopward holds it), holds it a random while, acts
  // and gives it back, and hopward is given the flags' folder. Answers the
  // rounds that did not end right.
  std::string RandomRoundFailures(bool under_busy_flag, int default_rounds) {
    const char* rounds_text = std::getenv("HPW_LIVE_MAIL_ROUNDS");
    const int rounds = rounds_text != nullptr ? std::atoi(rounds_text) : default_rounds;
    const char* seed_text = std::getenv("HPW_LIVE_MAIL_SEED");
    const unsigned seed =
        seed_text != nullptr ? static_cast<unsigned>(std::atoi(seed_text)) : std::random_device()();
    std::mt19937 random(seed);
    const std::string dawdler =
        ComspecScript("DAWDLE.SH", "sleep 0.00$(( $(od -An -N1 -tu1 /dev/urandom) % 10 ))");
    const std::string busy_dir = under_busy_flag ? Host("BUSY") : "";
    const std::string flag = ShellQuoted(Host("BUSY/0065012c.bsy"));  // both bundles: 101/300
    std::vector<std::string> failed;
    for (int round = 0; round < rounds; ++round) {
      MakeOutbound();
      const MailerAction action = static_cast<MailerAction>(random() % 3);
      const std::string bundle = random() % 2 == 0 ? kZipBundle : kArcBundle;
      const int delay_ms = static_cast<int>(random() % 150);
      std::string command = ActionCommand(action, bundle);
      // A quarter of the rounds the mailer is in its session as the run
      // starts, so that the run finds the node busy.
      bool mailer_first = false;
      if (under_busy_flag) {
        fs::create_directories(busy_dir);
        mailer_first = random() % 4 == 0;
        command = "i=0; until (set -C; echo $$ > " + flag +
                  ") 2>/dev/null; do i=$((i + 1)); [ $i -le 2500 ] || exit 98; sleep 0.002; "
                  "done; sleep 0.0" +
                  std::to_string(random() % 10) + "; ( " + command + " ); s=$?; rm -f " + flag +
                  "; exit $s";
      }
      std::thread mailer([&] {
        if (!mailer_first) std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
        Shell(command);
      });
      for (int wait = 0; mailer_first && wait < 1000 && !Exists("BUSY/0065012c.bsy"); ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      ProgramResult first = RunWith(dawdler, busy_dir);
      mailer.join();
      ProgramResult second = RunWith(comspec_, busy_dir);
      std::string faults;
      if (first.ExitStatus != 0 || second.ExitStatus != 0) {
        faults = "status " + std::to_string(first.ExitStatus) + ", " +
                 std::to_string(second.ExitStatus) + "\n" + first.Out + second.Out;
      } else {
        faults = FaultsOf(root_, Expected(action, bundle),
                          {HourStampOf(first.Out), HourStampOf(second.Out)});
      }
      if (under_busy_flag && !fs::is_empty(busy_dir)) faults += "a busy flag was left behind\n";
      // The mailer acts only under the flag, and hopward reads and re-packs
      // only under it: no bundle can change while it is being handled.
      if (under_busy_flag && first.Out.find("changed by another program") != std::string::npos)
        faults += "a bundle changed under hopward's busy flag:\n" + first.Out;
      if (!faults.empty()) {
        failed.push_back(std::string(ActionName(action)) + " " + bundle + " after " +
                         std::to_string(delay_ms) + " ms:\n" + faults);
      }
    }
    if (failed.empty()) return "";
    return std::to_string(failed.size()) + " of " + std::to_string(rounds) +
           " rounds failed (seed " + std::to_string(seed) + "):\n" + failed.front();
  }
};

TEST_F(LiveMailTest, MailerActingAtEveryCommandLosesNothingAndResurrectsNothing) {
  MakeOutbound();
  ProgramResult quiet = RunWith(MailerScript(0, Moment::kBefore, "true"));
  ASSERT_EQ(quiet.ExitStatus, 0) << quiet.Out << quiet.Err;
  ASSERT_EQ(FaultsOf(root_, Expected(MailerAction::kAppend, ""), {HourStampOf(quiet.Out)}), "");
  const std::vector<std::string> tails = SplitHostLines(ReadFile("TAILS"));
  ASSERT_GE(tails.size(), 6u) << "both bundles should have been extracted and re-packed";
  const std::vector<std::string> bundles = BundlesOfCommands(tails);
  const bool can_trace = StraceMayTrace();

  std::vector<std::string> failed;
  std::string first_failure;
  int inside_cases = 0;
  for (size_t k = 1; k <= tails.size(); ++k) {
    const bool repack =
        tails[k - 1].rfind("/c pkzip", 0) == 0 || tails[k - 1].rfind("/c pkarc", 0) == 0;
    std::vector<Moment> moments = {Moment::kBefore, Moment::kAfter};
    if (repack && can_trace) moments.push_back(Moment::kInside);
    for (Moment moment : moments) {
      for (MailerAction action :
           {MailerAction::kAppend, MailerAction::kDelete, MailerAction::kReplace}) {
        inside_cases += moment == Moment::kInside;
        const std::string faults = RunCase(static_cast<int>(k), moment, action, bundles[k - 1]);
        if (faults.empty()) continue;
        const std::string label = std::string(ActionName(action)) + " " + bundles[k - 1] + " " +
                                  MomentName(moment) + " command " + std::to_string(k) + " (" +
                                  tails[k - 1] + ")";
        failed.push_back(label);
        if (first_failure.empty()) first_failure = label + ":\n" + faults;
      }
    }
  }
  if (can_trace) {
    EXPECT_EQ(inside_cases, 6) << "each of the two re-packs, with each action";
  }
  std::string list;
  for (const std::string& f : failed) list += "  " + f + "\n";
  EXPECT_TRUE(failed.empty()) << failed.size() << " cases failed:\n" << list << first_failure;
}

TEST_F(LiveMailTest, MailerActingAtRandomMomentsLosesNothing) {
  EXPECT_EQ(RandomRoundFailures(false, 6), "");
}

// The same with the mailer and hopward keeping to the mailer's busy flag:
// the mailer then never acts while a bundle is handled, and a bundle it
// holds the flag for is left for the quiet run.
TEST_F(LiveMailTest, MailerUnderItsBusyFlagAtRandomMomentsLosesNothing) {
  EXPECT_EQ(RandomRoundFailures(true, 3), "");
}

}  // namespace
}  // namespace hpw::e2e
