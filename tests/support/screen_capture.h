// Catches what the program writes to the screen. Without a terminal the
// screen is standard error, which is pointed at a file for the test.
#pragma once

#include <string>

namespace hpw::testing {

struct ScreenCapture {
  std::string Path;
  int SavedStderr = -1;
};

ScreenCapture StartScreenCapture(const std::string& path);
// Restores standard error and answers what the screen received.
std::string StopScreenCapture(ScreenCapture& capture);

}  // namespace hpw::testing
