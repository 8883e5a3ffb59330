// Catches what the program writes to the screen, which is standard
// output: it is pointed at a file for the test.
#pragma once

#include <string>

namespace hpw::testing {

struct ScreenCapture {
  std::string Path;
  int SavedStdout = -1;
};

ScreenCapture StartScreenCapture(const std::string& path);
// Restores standard output and answers what the screen received.
std::string StopScreenCapture(ScreenCapture& capture);

}  // namespace hpw::testing
