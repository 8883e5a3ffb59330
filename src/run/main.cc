// hopward: continues the Route lines of the messages in the outbound mail
// bundles that changed since the last run.
#include "platform/dos_path.h"
#ifdef HPW_TEST_HOOKS
#include "platform/fault_injection.h"
#endif
#include "platform/heap_budget.h"
#include "run/command_line.h"
#include "run/run_main.h"

int main(int argc, char** argv) {
  // Asking for help must not start a run: the words are answered before
  // anything reads the environment or touches a folder.
  const hpw::CommandChoice choice = hpw::ChooseAction(argc, argv);
  if (hpw::AnswersWithoutRun(choice.Action)) return hpw::AnswerWithoutRun(choice);
  hpw::StartDosPlatform("hopward");
#ifdef HPW_TEST_HOOKS
  // Test builds only: a failing file operation or a small heap, as a test
  // asks for them through the environment.
  hpw::ArmFaultFromEnvironment();
  hpw::ApplyTestHeapBudget();
#endif
  static hpw::RunContext run;
  hpw::RunMain(run, choice);
}
