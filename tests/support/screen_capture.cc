/*
 * Swaps descriptor 1 for a file and later puts it back, closing the console and flushing stdio at
 * both switches so that text lands on its own side.
 */
#include "support/screen_capture.h"

#include <unistd.h>

#include <cstdio>

#include "platform/console.h"
#include "support/temp_drive.h"

namespace hpw::testing {

ScreenCapture StartScreenCapture(const std::string& path) {
  ScreenCapture capture;
  capture.Path = path;
  std::fflush(stdout);
  capture.SavedStdout = dup(1);
  if (FILE* screen = std::fopen(path.c_str(), "w")) {
    dup2(fileno(screen), 1);
    std::fclose(screen);
  }
  ConsoleClose();  // the next write opens the screen anew
  return capture;
}

std::string StopScreenCapture(ScreenCapture& capture) {
  ConsoleClose();
  std::fflush(stdout);
  if (capture.SavedStdout >= 0) {
    dup2(capture.SavedStdout, 1);
    close(capture.SavedStdout);
    // A second stop then leaves standard output alone and just reads the file again.
    capture.SavedStdout = -1;
  }
  return ReadHostFile(capture.Path);
}

}  // namespace hpw::testing
