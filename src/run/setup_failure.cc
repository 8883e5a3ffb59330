/*
 * Joins the parts of a set-up problem into one or two lines, writes them to standard error and
 * ends the process.
 */
#include "run/setup_failure.h"

#include <cstdio>

#include "platform/console.h"
#include "platform/process.h"

namespace hpw {

std::string SetUpProblemWords(const SetUpProblem& problem) {
  std::string words = "hopward: " + problem.What;
  // An empty path drops out along with its space or parentheses.
  if (!problem.DosPath.empty()) words += " " + problem.DosPath;
  if (!problem.HostPath.empty()) words += " (" + problem.HostPath + ")";
  words += ": " + problem.Why + "\n";
  if (!problem.Advice.empty()) words += "hopward: " + problem.Advice + "\n";
  return words;
}

void RefuseSetUp(const SetUpProblem& problem, int status) {
  ConsoleResetColor();
  ConsoleFinishLine();
  std::fputs(SetUpProblemWords(problem).c_str(), stderr);
  DosExit(status);
}

}  // namespace hpw
