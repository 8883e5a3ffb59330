#include "platform/run_identity.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>

namespace hpw {
namespace {

HostFileInfo Folder(uint32_t owner, uint32_t group, uint32_t mode) {
  HostFileInfo info;
  info.IsDirectory = true;
  info.Owner = owner;
  info.Group = group;
  info.Mode = mode;
  return info;
}

struct ChoiceCase {
  const char* Label;
  uint32_t RunningUser;
  HostFileInfo Outbound;
  IdentityChoice Choice;
};

void PrintTo(const ChoiceCase& c, std::ostream* os) { *os << c.Label; }

class RunIdentityChoiceTest : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(RunIdentityChoiceTest, FollowsTheOwnerAndTheFolderBits) {
  EXPECT_EQ(ChooseRunIdentity(GetParam().RunningUser, GetParam().Outbound), GetParam().Choice);
}

INSTANTIATE_TEST_SUITE_P(
    Table, RunIdentityChoiceTest,
    ::testing::Values(ChoiceCase{"root over another user's folder", 0, Folder(1000, 1000, 0755),
                                 IdentityChoice::kTakeOwner},
                      ChoiceCase{"root over another user's open folder", 0,
                                 Folder(65534, 65534, 0777), IdentityChoice::kTakeOwner},
                      ChoiceCase{"root over its own closed folder", 0, Folder(0, 0, 0755),
                                 IdentityChoice::kKeep},
                      ChoiceCase{"root over its own folder a group may write", 0,
                                 Folder(0, 100, 0775), IdentityChoice::kRefuseOpenFolder},
                      ChoiceCase{"root over its own folder anyone may write", 0, Folder(0, 0, 0757),
                                 IdentityChoice::kRefuseOpenFolder},
                      ChoiceCase{"root over its own open sticky folder", 0, Folder(0, 0, 01777),
                                 IdentityChoice::kKeep},
                      ChoiceCase{"root over its own group sticky folder", 0, Folder(0, 100, 01770),
                                 IdentityChoice::kKeep},
                      ChoiceCase{"root over a root folder owned by group 0 only", 0,
                                 Folder(0, 50, 0750), IdentityChoice::kKeep},
                      ChoiceCase{"a user over another user's folder", 1000,
                                 Folder(1001, 1001, 0777), IdentityChoice::kKeep},
                      ChoiceCase{"a user over root's open folder", 1000, Folder(0, 0, 0777),
                                 IdentityChoice::kKeep}));

struct WriteCase {
  const char* Label;
  HostFileInfo Entry;
  bool MayWrite;
};

void PrintTo(const WriteCase& c, std::ostream* os) { *os << c.Label; }

class MayWriteTest : public ::testing::TestWithParam<WriteCase> {};

// The user 1000, in group 1000 with 20 and 30 beside it.
TEST_P(MayWriteTest, JudgesByTheBitsThatApplyToTheUser) {
  HostUser user;
  user.User = 1000;
  user.Group = 1000;
  user.Groups = {1000, 20, 30};
  EXPECT_EQ(MayWrite(user, GetParam().Entry), GetParam().MayWrite);
}

INSTANTIATE_TEST_SUITE_P(
    Table, MayWriteTest,
    ::testing::Values(WriteCase{"own, owner may write", Folder(1000, 5, 0200), true},
                      WriteCase{"own, read-only, though others may write", Folder(1000, 5, 0577),
                                false},
                      WriteCase{"a supplementary group may write", Folder(0, 30, 0070), true},
                      WriteCase{"the primary group may write", Folder(0, 1000, 0020), true},
                      WriteCase{"in the group, only others may write", Folder(0, 20, 0757), false},
                      WriteCase{"others may write", Folder(0, 0, 0002), true},
                      WriteCase{"root's, closed", Folder(0, 0, 0755), false},
                      WriteCase{"another user's, group of others", Folder(1001, 40, 0775), false}));

TEST(MayWriteRootTest, RootWritesEverything) {
  HostUser root;
  EXPECT_TRUE(MayWrite(root, Folder(1000, 1000, 0500)));
}

TEST(HostUserTest, AKnownUserGetsTheGroupsOfTheUserDatabase) {
  const HostUser root = HostUserOf(0, 12345);
  EXPECT_EQ(root.Name, "root");
  EXPECT_EQ(root.Group, 0u);
  ASSERT_FALSE(root.Groups.empty());
  EXPECT_NE(std::find(root.Groups.begin(), root.Groups.end(), 0u), root.Groups.end());
}

TEST(HostUserTest, AnUnknownNumberGetsTheFallbackGroupAlone) {
  const HostUser stranger = HostUserOf(4000000123u, 777);
  EXPECT_EQ(stranger.Name, "");
  EXPECT_EQ(stranger.Group, 777u);
  EXPECT_EQ(stranger.Groups, std::vector<uint32_t>{777});
  EXPECT_EQ(UserLabel(stranger), "4000000123");
}

}  // namespace
}  // namespace hpw
