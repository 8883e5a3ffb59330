// hopward beside a real mailer: two binkd nodes on loopback, the own system
// 101/205 and the other side 101/300. The own node sends the bundle from a
// flag-file outbound (0065012c.flo lists its host path, "^" to delete it
// once sent, "#" to cut it to 0 bytes); hopward is given that outbound as
// HPWBUSYDIR. The receiving binkd runs for the whole test; the sending one
// is started for one poll at a time, each bounded in time, so that it acts
// at exactly the moment a case needs. Skipped where binkd is not installed
// (scripts/install-deps.sh installs the Debian package).
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

#include "e2e_support.h"
#include "outbound_fixture.h"

extern char** environ;

namespace hpw::e2e {
namespace {

namespace fs = std::filesystem;
using hpw::testing::ShellQuoted;

constexpr char kBundle[] = "B0AAA300.101";
constexpr char kFlagStem[] = "0065012c";  // 101/300

std::string InstalledBinkd() {
  for (const char* path : {"/usr/sbin/binkd", "/usr/bin/binkd", "/usr/local/sbin/binkd"}) {
    if (access(path, X_OK) == 0) return path;
  }
  return "";
}

// A loopback port nobody listens on at the moment.
int FreeLoopbackPort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  int port = 0;
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
    port = ntohs(address.sin_port);
  close(fd);
  return port;
}

bool Accepts(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  const bool connected = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  return connected;
}

std::string NodeConfig(const std::string& folder, const std::string& address,
                       const std::string& outbound, const std::string& other) {
  return "domain fidonet " + outbound + " 2\n" + "address " + address +
         "@fidonet\n"
         "sysname \"test\"\nsysop \"test\"\nlocation \"loopback\"\n"
         "nodeinfo 115200,TCP,BINKP\n"
         "bindaddr 127.0.0.1\n"
         "call-delay 1\nrescan-delay 1\ntry 0\n"
         "log " +
         folder + "/binkd.log\nloglevel 4\nconlog 0\n" + "inbound " + folder + "/IN\n" +
         "inbound-nonsecure " + folder + "/IN\n" + "temp-inbound " + folder + "/TMP\n" + other;
}

class BinkdTest : public E2eTest {
 protected:
  void SetUp() override {
    E2eTest::SetUp();
    binkd_ = InstalledBinkd();
    if (binkd_.empty()) {
      GTEST_SKIP() << "binkd is not installed (the Debian package binkd; "
                      "scripts/install-deps.sh installs it)";
    }
    for (const char* folder : {"BA/OUT", "BA/IN", "BA/TMP", "BB/OUT", "BB/IN", "BB/TMP"})
      fs::create_directories(Host(folder));
    // Run by the receiver as soon as it has a bundle, before it says it got
    // it: when the test has armed it, it holds the session there until the
    // test lets go (at most 5 seconds).
    hpw::testing::WriteScript(Host("HOLD.SH"),
                              "[ -e " + Host("ARMED") + " ] || exit 0\n: > " + Host("HELD") +
                                  "\ni=0\nwhile [ ! -e " + Host("LET.GO") +
                                  " ] && [ $i -lt 500 ]; do sleep 0.01; i=$((i + 1)); done\n");
    for (int attempt = 0; attempt < 3 && receiver_ <= 0; ++attempt) StartReceiver();
    ASSERT_GT(receiver_, 0) << "the receiving binkd did not come up:\n"
                            << ReadFile("BB/binkd.log") << ReadFile("BB/OUTPUT");
    MakeZip(std::string("MAILOUT/") + kBundle, {{"MSG00001.TXT", Message("Ann", "Bert", "")}});
    original_ = ReadFile(std::string("MAILOUT/") + kBundle);
  }

  void TearDown() override {
    StopReceiver();
    E2eTest::TearDown();
  }

  // 101/300 listening on a free loopback port, under a time limit of its
  // own should the test never stop it; receiver_ stays 0 when it did not
  // come up.
  void StartReceiver() {
    port_ = FreeLoopbackPort();
    WriteFile("BB/binkd.cfg", NodeConfig(Host("BB"), "2:101/300", Host("BB/OUT"),
                                         "iport " + std::to_string(port_) + "\nexec \"!" +
                                             Host("HOLD.SH") + " *F\" *.101\n"));
    WriteFile("BA/binkd.cfg",
              NodeConfig(Host("BA"), "2:101/205", Host("BA/OUT"),
                         "node 2:101/300@fidonet 127.0.0.1:" + std::to_string(port_) + " -\n"));
    const std::string output = Host("BB/OUTPUT");
    const std::string config = Host("BB/binkd.cfg");
    std::vector<std::string> args = {"/usr/bin/timeout", "-k", "2", "60", binkd_, "-s", config};
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return;
    receiver_ = pid;
    for (int wait = 0; wait < 300; ++wait) {
      if (Accepts(port_)) return;
      int status = 0;
      if (waitpid(pid, &status, WNOHANG) == pid) break;  // the port was taken meanwhile
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    StopReceiver();
  }

  void StopReceiver() {
    if (receiver_ <= 0) return;
    kill(receiver_, SIGTERM);
    int status = 0;
    for (int wait = 0; wait < 300 && waitpid(receiver_, &status, WNOHANG) == 0; ++wait)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (waitpid(receiver_, &status, WNOHANG) == 0) {
      kill(receiver_, SIGKILL);
      waitpid(receiver_, &status, 0);
    }
    receiver_ = 0;
  }

  // The sender's command line for one poll of 101/300: it sends what the
  // node's flag file lists, unless the node is busy, and ends.
  std::string PollCommand() const {
    return "timeout -k 2 20 " + binkd_ + " -p " + ShellQuoted(Host("BA/binkd.cfg"));
  }
  void Poll() const { Shell(PollCommand() + " >/dev/null 2>&1"); }

  void ListForSending(const std::string& flavour) const {
    WriteFile(std::string("BA/OUT/") + kFlagStem + ".flo",
              flavour + Host(std::string("MAILOUT/") + kBundle) + "\n");
  }

  ProgramResult Run(const std::string& comspec, bool with_flags = true) const {
    std::map<std::string, std::string> env = {{"COMSPEC", comspec}};
    if (with_flags) env["HPWBUSYDIR"] = Host("BA/OUT");
    return Hopward({}, env);
  }

  // A COMSPEC that, just before the re-pack, runs one poll of the sender
  // and notes what the receiver holds after it in SEEN.
  std::string PollingBeforeRepack() const {
    return hpw::testing::WriteScript(
        Host("POLLING.SH"), "case \"$1\" in \"/c pkzip\"*)\n  " + PollCommand() +
                                " >/dev/null 2>&1\n  ls " + ShellQuoted(Host("BB/IN")) + " > " +
                                ShellQuoted(Host("SEEN")) + "\nesac\nexec " + comspec_ + " \"$1\"");
  }

  std::vector<std::string> FolderNames(const std::string& relative) const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(Host(relative)))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  std::string Received(const std::string& stamp) const {
    return WithStampsMarked(ZipMember(std::string("BB/IN/") + kBundle, "MSG00001.TXT"), kOwnHop,
                            {stamp});
  }

  std::string Logs() const { return ReadFile("BA/binkd.log") + ReadFile("BB/binkd.log"); }

  DatabaseContents Database() const {
    std::string fault;
    DatabaseContents database = ParseDatabase(ReadFile("HOPWARD.DAT"), &fault);
    EXPECT_EQ(fault, "");
    return database;
  }

  std::string binkd_;
  pid_t receiver_ = 0;
  int port_ = 0;
  std::string original_;  // the bundle as the packer made it
};

// The sender polls while hopward holds the node's flag, just before the
// re-pack: it sends nothing then. Polled after the run, it sends the
// re-packed bundle, once, and deletes or cuts it as the flag file says.
TEST_F(BinkdTest, BundleRepackedUnderTheFlagIsTheOneSent) {
  const std::string polling = PollingBeforeRepack();
  for (const char* flavour : {"^", "#"}) {
    SCOPED_TRACE(flavour);
    for (const char* name : {"HOPWARD.DAT", "HOPWARD.LOG", "SEEN"}) fs::remove(Host(name));
    WriteFile(std::string("MAILOUT/") + kBundle, original_);
    ListForSending(flavour);
    const ProgramResult run = Run(polling);
    ASSERT_EQ(run.ExitStatus, 0) << run.Out << run.Err;
    EXPECT_FALSE(Contains(run.Out, "busy")) << run.Out;
    EXPECT_EQ(ReadFile("SEEN"), "") << "sent while hopward held the flag:\n" << Logs();
    EXPECT_EQ(FolderNames("BA/OUT"), std::vector<std::string>{std::string(kFlagStem) + ".flo"})
        << "the flag is gone after the run";

    Poll();
    ASSERT_EQ(FolderNames("BB/IN"), std::vector<std::string>{kBundle}) << Logs();
    EXPECT_EQ(Received(HourStampOf(run.Out)), Routed("Ann", "Bert"));
    EXPECT_EQ(FolderNames("BA/OUT"), std::vector<std::string>{}) << Logs();
    const std::string sent = std::string("MAILOUT/") + kBundle;
    if (std::string(flavour) == "^") {
      EXPECT_FALSE(Exists(sent));
    } else {
      EXPECT_EQ(fs::file_size(Host(sent)), 0u);
      // What the mailer cut to nothing is no bundle to read, and nothing is
      // recorded of it.
      const ProgramResult later = Run(comspec_);
      EXPECT_EQ(later.ExitStatus, 0) << later.Out << later.Err;
      EXPECT_TRUE(Contains(later.Out, std::string(kBundle) + " - empty, left alone")) << later.Out;
      EXPECT_EQ(Database(), DatabaseContents());
      fs::remove(Host(sent));
    }
    fs::remove(Host(std::string("BB/IN/") + kBundle));
  }

  // The same poll, hopward not keeping the mailer away: it sends the bundle
  // as it was read, in the middle of its handling.
  fs::remove(Host("SEEN"));
  WriteFile(std::string("MAILOUT/") + kBundle, original_);
  ListForSending("^");
  const ProgramResult unguarded = Run(polling, false);
  EXPECT_EQ(unguarded.ExitStatus, 0) << unguarded.Out << unguarded.Err;
  EXPECT_EQ(ReadFile("SEEN"), std::string(kBundle) + "\n") << Logs();
  EXPECT_EQ(ZipMember(std::string("BB/IN/") + kBundle, "MSG00001.TXT"), Message("Ann", "Bert", ""));
}

// Another program (a packer at work) holds the node's flag: the run leaves
// the bundle exactly as it is, records nothing and ends well; the mailer
// does not send it either. Once the flag is gone a later run routes it and
// the mailer sends it, once.
TEST_F(BinkdTest, FlagOfAnotherProgramLeavesTheBundleForALaterRun) {
  const std::string flag = std::string("BA/OUT/") + kFlagStem + ".bsy";
  WriteFile(flag, "4242\n");
  ListForSending("^");
  const ProgramResult busy = Run(comspec_);
  ASSERT_EQ(busy.ExitStatus, 0) << busy.Out << busy.Err;
  EXPECT_TRUE(Contains(busy.Out, std::string(kBundle) +
                                     " - the mailer is busy with 101/300, left for the "
                                     "next run\n"))
      << busy.Out;
  EXPECT_TRUE(Contains(ReadFile("HOPWARD.LOG"), "the mailer is busy with 101/300"));
  EXPECT_EQ(ReadFile(std::string("MAILOUT/") + kBundle), original_);
  EXPECT_EQ(Database(), DatabaseContents());
  EXPECT_EQ(ReadFile(flag), "4242\n");
  EXPECT_FALSE(Exists("MAILOUT/x"));
  Poll();
  EXPECT_EQ(FolderNames("BB/IN"), std::vector<std::string>{}) << Logs();

  fs::remove(Host(flag));
  const ProgramResult later = Run(comspec_);
  ASSERT_EQ(later.ExitStatus, 0) << later.Out << later.Err;
  EXPECT_FALSE(Contains(later.Out, "busy")) << later.Out;
  EXPECT_EQ(Database(), DatabaseFor(Host("MAILOUT"), ReadOutboundTree(Host("MAILOUT"))));
  Poll();
  ASSERT_EQ(FolderNames("BB/IN"), std::vector<std::string>{kBundle}) << Logs();
  EXPECT_EQ(Received(HourStampOf(later.Out)), Routed("Ann", "Bert"));
  EXPECT_FALSE(Exists(std::string("MAILOUT/") + kBundle));
  EXPECT_EQ(FolderNames("BA/OUT"), std::vector<std::string>{});
}

// The mailer in a session with 101/300 has sent the bundle and waits for
// the other side's word before it deletes it (the receiver holds its word
// back until the test lets go). A run now leaves the bundle alone: a routed
// copy put in its place would be deleted unsent. The other side gets the
// bundle the mailer read, once, and nothing of it is recorded.
TEST_F(BinkdTest, BundleTheMailerIsSendingIsLeftToIt) {
  for (const bool with_flags : {true, false}) {
    SCOPED_TRACE(with_flags ? "HPWBUSYDIR set" : "HPWBUSYDIR unset");
    for (const char* name : {"HOPWARD.DAT", "HOPWARD.LOG", "HELD", "LET.GO"})
      fs::remove(Host(name));
    fs::remove(Host(std::string("BB/IN/") + kBundle));
    WriteFile(std::string("MAILOUT/") + kBundle, original_);
    ListForSending("^");
    WriteFile("ARMED", "");
    std::thread sender([&] { Poll(); });
    for (int wait = 0; wait < 500 && !Exists("HELD"); ++wait)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const bool held = Exists("HELD");
    const ProgramResult run = held ? Run(comspec_, with_flags) : ProgramResult();
    const std::string left = ReadFile(std::string("MAILOUT/") + kBundle);
    WriteFile("LET.GO", "");
    sender.join();
    fs::remove(Host("ARMED"));
    ASSERT_TRUE(held) << "the receiver never held the session:\n" << Logs();
    ASSERT_EQ(run.ExitStatus, 0) << run.Out << run.Err;
    ASSERT_EQ(FolderNames("BB/IN"), std::vector<std::string>{kBundle}) << Logs();
    EXPECT_EQ(ZipMember(std::string("BB/IN/") + kBundle, "MSG00001.TXT"),
              Message("Ann", "Bert", ""));
    EXPECT_FALSE(Exists(std::string("MAILOUT/") + kBundle)) << "sent and deleted by the mailer";
    EXPECT_EQ(FolderNames("BA/OUT"), std::vector<std::string>{}) << Logs();
    if (!with_flags) {
      // Not kept away, the run re-packs the bundle in the middle of the
      // session, and the routed copy goes with the mailer's clean-up.
      EXPECT_NE(left, original_);
      continue;
    }
    EXPECT_TRUE(Contains(run.Out, std::string(kBundle) + " - the mailer is busy with 101/300"))
        << run.Out;
    EXPECT_EQ(left, original_) << "the bundle was touched while the mailer held it";
    EXPECT_EQ(Database(), DatabaseContents());
    const ProgramResult later = Run(comspec_);
    EXPECT_EQ(later.ExitStatus, 0) << later.Out << later.Err;
    EXPECT_EQ(Database(), DatabaseContents());
  }
}

class BusyFlagRunTest : public E2eTest {};

TEST_F(BusyFlagRunTest, RunStoppedByARunTimeErrorRemovesItsFlag) {
  fs::create_directories(Host("OUTB"));
  MakeZip(std::string("MAILOUT/") + kBundle, {{"MSG00001.TXT", Message("Ann", "Bert", "")}});
  // The work folder cannot be made: the first folder made in the run, after
  // the flag is taken.
  const ProgramResult run =
      Hopward({}, {{"HPWBUSYDIR", Host("OUTB")}, {"HPW_TEST_FAULT", "MakeDir,1,5"}});
  EXPECT_EQ(run.ExitStatus, 5) << run.Out << run.Err;
  EXPECT_TRUE(Contains(LastLine(run.Out), "Runtime error 005 at walk/walk_folder.cc")) << run.Out;
  EXPECT_TRUE(fs::is_empty(Host("OUTB")));
}

// A folder of flags that is not there is the sysop's to put right: the
// bundle is left alone, the run goes on and ends with status 1.
TEST_F(BusyFlagRunTest, FlagsFolderMissingLeavesTheBundleForTheSysop) {
  MakeZip(std::string("MAILOUT/") + kBundle, {{"MSG00001.TXT", Message("Ann", "Bert", "")}});
  const std::string bundle = ReadFile(std::string("MAILOUT/") + kBundle);
  const ProgramResult run = Hopward({}, {{"HPWBUSYDIR", Host("NONE")}});
  EXPECT_EQ(run.ExitStatus, 1) << run.Out << run.Err;
  EXPECT_TRUE(Contains(run.Out, std::string(kBundle) +
                                    " - the mailer's busy flag 0065012c.bsy cannot be made in "
                                    "HPWBUSYDIR (path not found), left alone\n"))
      << run.Out;
  EXPECT_EQ(ReadFile(std::string("MAILOUT/") + kBundle), bundle);
  EXPECT_EQ(ReadFile("HOPWARD.DAT"), "");
}

// SIGTERM while the flag is held (at the extraction): the run stops at its
// next safe point, and the flag goes with it.
TEST_F(BusyFlagRunTest, RunStoppedByASignalRemovesItsFlag) {
  fs::create_directories(Host("OUTB"));
  MakeZip(std::string("MAILOUT/") + kBundle, {{"MSG00001.TXT", Message("Ann", "Bert", "")}});
  const std::string flag = Host(std::string("OUTB/") + kFlagStem + ".bsy");
  hpw::testing::WriteScript(Host("STOPPING.SH"),
                            "case \"$1\" in \"/c pkunzip\"*)\n"
                            "  [ -e " +
                                flag + " ] && : > " + Host("HELD") +
                                "\n  kill -TERM $PPID\nesac\nexec " + comspec_ + " \"$1\"\n");
  const ProgramResult run =
      Hopward({}, {{"HPWBUSYDIR", Host("OUTB")}, {"COMSPEC", Host("STOPPING.SH")}});
  EXPECT_EQ(run.ExitStatus, 128 + SIGTERM) << run.Out << run.Err;
  EXPECT_TRUE(Exists("HELD")) << "the flag was not held while the bundle was read";
  EXPECT_TRUE(fs::is_empty(Host("OUTB")));
}

// A run killed outright while it holds the flag leaves it behind; the next
// run knows it for its own (its mark, a process that is gone), takes it
// back, handles the bundle and leaves no flag.
TEST_F(BusyFlagRunTest, FlagOfAKilledRunIsTakenBackByTheNext) {
  fs::create_directories(Host("OUTB"));
  MakeZip(std::string("MAILOUT/") + kBundle, {{"MSG00001.TXT", Message("Ann", "Bert", "")}});
  const std::string flag = std::string("OUTB/") + kFlagStem + ".bsy";
  hpw::testing::WriteScript(Host("KILLING.SH"),
                            "case \"$1\" in \"/c pkunzip\"*)\n"
                            "  kill -KILL $PPID; exit 1\nesac\nexec " +
                                comspec_ + " \"$1\"\n");
  const ProgramResult killed =
      Hopward({}, {{"HPWBUSYDIR", Host("OUTB")}, {"COMSPEC", Host("KILLING.SH")}});
  ASSERT_EQ(killed.ExitStatus, 128 + SIGKILL) << killed.Out << killed.Err;
  ASSERT_TRUE(Exists(flag));
  const std::string left = ReadFile(flag);
  char mark[16] = {};
  if (getxattr(Host(flag).c_str(), "user.hopward", mark, sizeof mark - 1) < 0) {
    GTEST_SKIP() << "the file system keeps no extended attributes here: a killed run's flag "
                    "waits for binkd's kill-old-bsy or the sysop";
  }
  const ProgramResult next = Hopward({}, {{"HPWBUSYDIR", Host("OUTB")}});
  EXPECT_EQ(next.ExitStatus, 0) << next.Out << next.Err;
  EXPECT_FALSE(Contains(next.Out, "busy")) << next.Out;
  EXPECT_EQ(WithStampsMarked(ZipMember(std::string("MAILOUT/") + kBundle, "MSG00001.TXT"), kOwnHop,
                             {HourStampOf(next.Out)}),
            Routed("Ann", "Bert"));
  EXPECT_TRUE(fs::is_empty(Host("OUTB"))) << left;
}

}  // namespace
}  // namespace hpw::e2e
