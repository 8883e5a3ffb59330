// hopward: continues the Route lines of the messages in the outbound mail
// bundles that changed since the last run.
#include "platform/dos_path.h"
#include "platform/file_ops.h"
#include "platform/heap_budget.h"
#include "run/command_line.h"
#include "run/run_main.h"

int main(int argc, char** argv) {
  // Asking for help must not start a run: the words are answered before
  // anything reads the environment or touches a folder.
  const hpw::CommandChoice choice = hpw::ChooseAction(argc, argv);
  if (choice.Action != hpw::kActionRun) return hpw::AnswerWithoutRun(choice);
  hpw::StartDosPlatform("hopward");
  hpw::ArmFaultFromEnvironment();
  hpw::ApplyTestHeapBudget();
  static hpw::RunContext run;
  hpw::RunMain(run, choice);
}
