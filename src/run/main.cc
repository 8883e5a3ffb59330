// hopward: continues the Route lines of the messages in the outbound mail
// bundles that changed since the last run.
#include "platform/dos_path.h"
#include "platform/environment.h"
#include "platform/file_ops.h"
#include "platform/heap_budget.h"
#include "run/run_main.h"

int main(int argc, char** argv) {
  hpw::StartDosPlatform("hopward");
  hpw::ArmFaultFromEnvironment();
  hpw::SetCommandLine(argc, argv);
  hpw::ApplyTestHeapBudget();
  static hpw::RunContext run;
  hpw::RunMain(run);
}
