// The file table's operations by name: every operation reaches the
// installed table as itself through every layer, a fault armed for a kind
// strikes that operation and no other, and the environment names a kind by
// its name or its number.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>
#include <type_traits>

#include "platform/fault_injection.h"
#include "platform/file_ops.h"

namespace hpw {
namespace {

constexpr int kAnswerBase = 200;

// An installed table whose every operation answers kAnswerBase plus its
// kind, without touching anything.
template <FileOpKind Kind, typename Operation>
struct AnswerAs;
template <FileOpKind Kind, typename... Args>
struct AnswerAs<Kind, int (*)(Args...)> {
  static int Call(Args...) { return kAnswerBase + Kind; }
};

constexpr FileOps kAnsweringOps = {
#define HPW_ANSWERING(name) \
  .name = AnswerAs<kOp##name, std::remove_cvref_t<decltype(FileOps{}.name)>>::Call,
    HPW_FILE_OPERATIONS(HPW_ANSWERING)
#undef HPW_ANSWERING
};

template <typename... Args>
int CallWithNothing(int (*operation)(Args...)) {
  return operation(std::remove_cvref_t<Args>{}...);
}

// Calls the active table's operation of the kind with empty arguments.
int CallActive(FileOpKind kind) {
  switch (kind) {
#define HPW_CALL_ACTIVE(name) \
  case kOp##name: return CallWithNothing(ActiveFileOps().name);
    HPW_FILE_OPERATIONS(HPW_CALL_ACTIVE)
#undef HPW_CALL_ACTIVE
    case kOpKindCount: break;
  }
  return -1;
}

class FileTableTest : public ::testing::Test {
 protected:
  void SetUp() override { InstallFileOps(&kAnsweringOps); }
  void TearDown() override {
    ClearFaults();
    InstallFileOps(nullptr);
    unsetenv("HPW_TEST_FAULT");
  }
};

TEST_F(FileTableTest, EveryKindHasItsOwnNameThatNamesItBack) {
  std::set<std::string> names;
  for (int k = 0; k < kOpKindCount; ++k) {
    const FileOpKind kind = static_cast<FileOpKind>(k);
    const std::string name = FileOpName(kind);
    SCOPED_TRACE(name);
    EXPECT_TRUE(names.insert(name).second) << "named twice";
    FileOpKind found = kOpKindCount;
    ASSERT_TRUE(FileOpKindNamed(name, &found));
    EXPECT_EQ(found, kind);
  }
  EXPECT_STREQ(FileOpName(kOpStat), "Stat");
  EXPECT_STREQ(FileOpName(kOpOpenNoFollow), "OpenNoFollow");
  EXPECT_STREQ(FileOpName(kOpKindCount), "?");
  FileOpKind found = kOpKindCount;
  EXPECT_TRUE(FileOpKindNamed("linkstat", &found));
  EXPECT_EQ(found, kOpLinkStat);
  for (const char* none : {"", "Stats", "Sta", "Link Stat", "12"}) {
    EXPECT_FALSE(FileOpKindNamed(none, &found)) << none;
  }
}

TEST_F(FileTableTest, EveryOperationReachesTheInstalledTableAsItself) {
  for (int k = 0; k < kOpKindCount; ++k) {
    const FileOpKind kind = static_cast<FileOpKind>(k);
    SCOPED_TRACE(FileOpName(kind));
    EXPECT_EQ(CallActive(kind), kAnswerBase + k);
  }
}

TEST_F(FileTableTest, AFaultStrikesTheOperationOfItsKindOnly) {
  for (int k = 0; k < kOpKindCount; ++k) {
    const FileOpKind kind = static_cast<FileOpKind>(k);
    SCOPED_TRACE(FileOpName(kind));
    ClearFaults();
    InjectFault(kind, 1, 5);
    for (int other = 0; other < kOpKindCount; ++other) {
      if (other != k) {
        EXPECT_EQ(CallActive(static_cast<FileOpKind>(other)), kAnswerBase + other);
      }
    }
    EXPECT_EQ(ArmedFaultCount(), 1);
    EXPECT_EQ(CallActive(kind), 5);
    EXPECT_EQ(ArmedFaultCount(), 0);
    EXPECT_EQ(CallActive(kind), kAnswerBase + k);
  }
}

// The kind by name in any case or by number; the fault strikes the nth call
// of that operation with the error given.
TEST_F(FileTableTest, TheEnvironmentNamesTheKind) {
  struct Case {
    const char* Value;
    FileOpKind Kind;
    int Nth;
    int Error;
  };
  const Case cases[] = {
      {"Stat,3,5", kOpStat, 3, 5},
      {"stat,1,29", kOpStat, 1, 29},
      {"READFOLDER,2,5", kOpReadFolder, 2, 5},
      {"1,2,5", kOpRead, 2, 5},
      {"0,1,5", kOpOpen, 1, 5},
      {"CanExecute,1,2", kOpCanExecute, 1, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Value);
    ClearFaults();
    setenv("HPW_TEST_FAULT", c.Value, 1);
    ArmFaultFromEnvironment();
    ASSERT_EQ(ArmedFaultCount(), 1);
    for (int n = 1; n < c.Nth; ++n) EXPECT_EQ(CallActive(c.Kind), kAnswerBase + c.Kind);
    EXPECT_EQ(CallActive(c.Kind), c.Error);
    EXPECT_EQ(ArmedFaultCount(), 0);
  }
}

TEST_F(FileTableTest, AKindTheTableDoesNotHaveArmsNothing) {
  for (const char* value : {"Stats,1,5", "Stat", "Stat,1", ",1,5", "Stat,,5", "999,1,5", "-1,1,5",
                            "Stat,0,5", "Stat,1,0", "Stat,1,5,", " Stat,1,5"}) {
    SCOPED_TRACE(value);
    ClearFaults();
    setenv("HPW_TEST_FAULT", value, 1);
    ArmFaultFromEnvironment();
    EXPECT_EQ(ArmedFaultCount(), 0);
    EXPECT_EQ(getenv("HPW_TEST_FAULT"), nullptr);
  }
}

}  // namespace
}  // namespace hpw
