#include "run/setup_checks.h"

#include <gtest/gtest.h>

#include "platform/dos_error.h"

namespace hpw {
namespace {

TEST(DefaultInterpreterTest, InstalledPlaceFirstThenBesideTheProgram) {
  EXPECT_EQ(DefaultInterpreterPlaces("/usr/bin/hopward", "../libexec/hopward"),
            (std::vector<std::string>{"/usr/libexec/hopward/hpwcmd", "/usr/bin/hpwcmd"}));
  EXPECT_EQ(DefaultInterpreterPlaces("/opt/h/bin/hopward", "../lib/hopward"),
            (std::vector<std::string>{"/opt/h/lib/hopward/hpwcmd", "/opt/h/bin/hpwcmd"}));
  EXPECT_TRUE(DefaultInterpreterPlaces("", "../libexec/hopward").empty());
}

TEST(DefaultInterpreterTest, ComspecIsCheckedWhoeverChoseIt) {
  struct Case {
    std::string Comspec;
    int Error;
    std::string What;
  };
  const Case cases[] = {
      {"/bin/sh", kDosOk, ""},
      {"sh", kDosFileNotFound, "COMSPEC is not an absolute host path"},
      {"/bin", kDosFileNotFound, "COMSPEC names no program"},
      {"/no/such/hpwcmd", kDosFileNotFound, "COMSPEC names no program"},
      {"/" + std::string(80, 'x'), kDosPathNotFound,
       "COMSPEC is 81 bytes long, more than the 80 bytes COMSPEC holds"},
  };
  for (const Case& c : cases) {
    InterpreterChoice choice = ChooseInterpreter(c.Comspec, "/usr/bin/hopward");
    EXPECT_EQ(choice.Error, c.Error) << c.Comspec;
    EXPECT_EQ(choice.What, c.What) << c.Comspec;
    EXPECT_EQ(choice.Path, c.Comspec);
  }
}

}  // namespace
}  // namespace hpw
