#include "support/screen_capture.h"

#include <unistd.h>

#include <cstdio>

#include "platform/console.h"
#include "support/temp_drive.h"

namespace hpw::testing {

ScreenCapture StartScreenCapture(const std::string& path) {
  ScreenCapture capture;
  capture.Path = path;
  capture.SavedStderr = dup(2);
  if (FILE* screen = std::fopen(path.c_str(), "w")) {
    dup2(fileno(screen), 2);
    std::fclose(screen);
  }
  ConsoleClose();  // the next write opens the screen anew
  return capture;
}

std::string StopScreenCapture(ScreenCapture& capture) {
  ConsoleClose();
  if (capture.SavedStderr >= 0) {
    dup2(capture.SavedStderr, 2);
    close(capture.SavedStderr);
    capture.SavedStderr = -1;
  }
  return ReadHostFile(capture.Path);
}

}  // namespace hpw::testing
