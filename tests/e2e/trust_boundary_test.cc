// A run as root over an outbound folder that an ordinary user may write:
// that user swaps the work folder, a nested work folder, a message or a
// bundle for a symbolic link to a folder or file outside the drive while
// the run goes on. Whatever the moment, nothing outside the drive is read,
// written or erased, and every message of the outbound stays in it once.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include <filesystem>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "e2e_support.h"
#include "support/program_run.h"
#include "support/temp_drive.h"

namespace hpw::e2e {
namespace {

namespace fs = std::filesystem;
using hpw::testing::ReadHostFile;
using hpw::testing::RunShell;
using hpw::testing::ShellQuoted;
using hpw::testing::WriteHostFile;
using hpw::testing::WriteScript;

constexpr char kAsNobody[] = "/usr/bin/setpriv --reuid=65534 --regid=65534 --clear-groups";
constexpr char kVictimMark[] = "VICTIM-BYTES";

// What a folder outside the drive holds, entry by entry, links not
// followed: bytes, permission bits and owner of each.
using Snapshot = std::map<std::string, std::string>;

Snapshot SnapshotOf(const std::string& folder) {
  Snapshot snapshot;
  std::error_code error;
  for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end;
       it.increment(error)) {
    struct stat info;
    if (lstat(it->path().c_str(), &info) != 0) continue;
    std::string state = std::to_string(info.st_mode) + " " + std::to_string(info.st_uid) + " ";
    if (S_ISREG(info.st_mode)) state += ReadHostFile(it->path().string());
    snapshot[it->path().string().substr(folder.size())] = state;
  }
  return snapshot;
}

bool StartsWith(const std::string& bytes, const std::string& start) {
  return bytes.compare(0, start.size(), start) == 0;
}

bool IsArchiveBytes(const std::string& bytes) {
  return StartsWith(bytes, "PK\x03\x04") || StartsWith(bytes, "PK\x05\x06") ||
         (!bytes.empty() && bytes[0] == '\x1a');
}

// Every plain file below folder (links not followed) and, for an archive,
// every member, nested archives opened the same way: path and bytes. What
// the real archivers cannot extract counts as its raw bytes alone.
void CollectFiles(const std::string& folder, const std::string& prefix,
                  std::vector<std::pair<std::string, std::string>>* files);

void CollectArchive(const std::string& host_file, const std::string& key,
                    std::vector<std::pair<std::string, std::string>>* files) {
  char pattern[] = "/tmp/hpwtXXXXXX";
  if (mkdtemp(pattern) == nullptr) return;
  const std::string folder = pattern;
  const std::string bytes = ReadHostFile(host_file);
  const std::string command =
      StartsWith(bytes, "PK")
          ? "unzip -qq -o " + ShellQuoted(host_file) + " -d " + ShellQuoted(folder)
          : "cd " + ShellQuoted(folder) + " && arc xo " + ShellQuoted(host_file);
  hpw::testing::RunShell(command + " >/dev/null 2>&1", {.Folder = "/"});
  CollectFiles(folder, key + "/", files);
  std::error_code ignored;
  fs::remove_all(folder, ignored);
}

void CollectFiles(const std::string& folder, const std::string& prefix,
                  std::vector<std::pair<std::string, std::string>>* files) {
  std::error_code error;
  for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end;
       it.increment(error)) {
    std::error_code status_error;
    if (!fs::is_regular_file(it->symlink_status(status_error))) continue;
    const std::string key = prefix + it->path().string().substr(folder.size() + 1);
    const std::string bytes = ReadHostFile(it->path().string());
    files->emplace_back(key, bytes);
    if (IsArchiveBytes(bytes)) CollectArchive(it->path().string(), key, files);
  }
}

// How an attacker changes the outbound folder; a shell script run in it.
// What it moves aside goes to the top of the folder under a name that is
// no bundle's, where no re-pack takes it in.
struct Attack {
  const char* Name;
  const char* Script;  // $V is the victim folder; writes ACTED when it acted
  // The link stands in the bundle's work folder, where the run refuses it
  // and leaves the bundle for a sysop to look at; the tidy-up takes the
  // link away, and the next run handles the bundle.
  bool InWorkFolder;
};

const Attack kAttacks[] = {
    {"work folder", "[ -d X ] && [ ! -L X ] && mv X ZWORK && ln -s \"$V\" X && echo > \"$ACTED\"",
     true},
    {"nested work folder",
     "[ -d X/X ] && [ ! -L X/X ] && mv X/X ZNESTED && ln -s \"$V\" X/X && echo > \"$ACTED\"", true},
    {"message",
     "for m in X/X/M* X/M*; do [ -f \"$m\" ] && [ ! -L \"$m\" ] || continue; "
     "mv \"$m\" ZMSG && ln -s \"$V/MVICTIM.TXT\" \"$m\" && "
     "echo > \"$ACTED\"; break; done",
     true},
    {"bundle",
     "[ -f B0AAA300.101 ] && [ ! -L B0AAA300.101 ] && mv B0AAA300.101 ZBUNDLE && "
     "ln -s \"$V/VICTIM1.TXT\" B0AAA300.101 && echo > \"$ACTED\"",
     false},
    {"nested bundle",
     "[ -f X/B0INNER1.101 ] && [ ! -L X/B0INNER1.101 ] && "
     "mv X/B0INNER1.101 ZINNER && ln -s \"$V\" X/B0INNER1.101 && "
     "echo > \"$ACTED\"",
     false},
};

// The run this outbound folder makes, command by command, is the one the
// table below counts: extract the bundle, the nested one, erase the two
// listings, re-pack the nested bundle, then the outer one.
constexpr int kCommandsOfARun = 6;

struct AttackCase {
  int AttackIndex;
  int Command;  // the attack comes before this command of the run
  // The victim's files are nobody's, so that the run, which acts as
  // nobody, could change them if it followed a link; else root's alone.
  bool VictimNobodys;
};

void PrintTo(const AttackCase& c, std::ostream* os) {
  *os << kAttacks[c.AttackIndex].Name << " before command " << c.Command << ", victim "
      << (c.VictimNobodys ? "nobody's" : "root's");
}

class TrustBoundaryTest : public E2eTest {
 protected:
  void SetUp() override {
    E2eTest::SetUp();
    if (geteuid() != 0) GTEST_SKIP() << "needs root: the run is root's, the attacker nobody";
    if (access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "needs setpriv";
    const std::string probe = std::string(kAsNobody) + " /bin/test -x " + bin_ + "/hpwcmd";
    if (hpw::testing::RunShell(probe, {.Folder = "/"}).ExitStatus != 0)
      GTEST_SKIP() << "the programs' folder is closed to other users";
    ASSERT_EQ(chmod(root_.c_str(), 0755), 0);
    MakeVictim(VictimNobodys());
    MakeOutbound();
    Shell("chown -R 65534:65534 " + ShellQuoted(root_));
    before_ = SnapshotOf(victim_);
    ASSERT_EQ(before_.size(), 3u);
  }

  void TearDown() override {
    std::error_code ignored;
    if (!victim_.empty()) fs::remove_all(victim_, ignored);
    E2eTest::TearDown();
  }

  virtual bool VictimNobodys() const { return true; }

  // A folder with files of a kind the walk would take in (an 8.3 name, a
  // message name), readable by their owner alone: nobody or root.
  void MakeVictim(bool nobodys) {
    char pattern[] = "/tmp/hpwvXXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    victim_ = pattern;
    ASSERT_EQ(chmod(victim_.c_str(), 0755), 0);
    for (const char* name : {"VICTIM1.TXT", "MVICTIM.TXT", "VICTIM3.DAT"}) {
      const std::string path = victim_ + "/" + name;
      WriteHostFile(path, Message("Victim", "Nobody", "", std::string(kVictimMark) + " " + name));
      ASSERT_EQ(chmod(path.c_str(), 0600), 0);
    }
    if (nobodys) Shell("chown -R 65534:65534 " + ShellQuoted(victim_));
  }

  // A zip bundle with two messages and a nested zip bundle with a third.
  void MakeOutbound() {
    MakeZip("INNER.ZIP", {{"MSG00003.TXT", Message("Cleo", "Dan", "")}});
    MakeZip("MAILOUT/B0AAA300.101", {{"MSG00001.TXT", Message("Ann", "Bert", "")},
                                     {"MSG00002.TXT", Message("Bea", "Carl", "")},
                                     {"B0INNER1.101", ReadFile("INNER.ZIP")}});
    fs::remove(Host("INNER.ZIP"));
  }

  // A COMSPEC that hands every command to hpwcmd and, before the k-th,
  // lets nobody run the attack in the outbound folder.
  std::string AttackComspec(const Attack& attack, int k) {
    fs::create_directories(Host("T"));
    chmod(Host("T").c_str(), 0777);
    const std::string attack_path =
        WriteScript(Host("T/ATTACK.SH"), std::string("cd ") + ShellQuoted(Host("MAILOUT")) +
                                             " || exit 0\n" + attack.Script + "\nexit 0");
    const std::string hpwcmd = bin_ + "/hpwcmd";
    std::string script = CountingComspecScript(hpwcmd, Host("T/COUNT"), Host("T/TAILS"), k) +
                         "if [ \"$(id -u)\" = 0 ]; then as=" + ShellQuoted(kAsNobody) +
                         "; else as=; fi\n" + "V=" + ShellQuoted(victim_) +
                         " ACTED=" + ShellQuoted(Host("T/ACTED")) + " $as /bin/sh " +
                         ShellQuoted(attack_path) + "\nexec " + hpwcmd + " \"$1\"\n";
    return WriteScript(Host("T/COMSPEC.SH"), script);
  }

  // Everything wrong after the run; empty when nothing is.
  std::string Faults() {
    std::string faults;
    const Snapshot after = SnapshotOf(victim_);
    for (const auto& [name, state] : before_) {
      auto found = after.find(name);
      if (found == after.end()) {
        faults += "victim file " + name + " erased\n";
      } else if (found->second != state) {
        faults += "victim file " + name + " changed\n";
      }
    }
    for (const auto& [name, state] : after) {
      if (before_.count(name) == 0) faults += "new file in the victim folder: " + name + "\n";
    }
    std::vector<std::pair<std::string, std::string>> files;
    CollectFiles(Host("MAILOUT"), "", &files);
    std::map<std::string, int> messages;
    for (const auto& [key, bytes] : files) {
      if (bytes.find(kVictimMark) != std::string::npos) faults += "victim bytes in " + key + "\n";
      // A message counts where it is kept: in a bundle of the folder, or in
      // the one the attacker moved aside.
      const bool in_bundle = StartsWith(key, "B0AAA300.101/") || StartsWith(key, "ZBUNDLE/");
      if (!in_bundle || IsArchiveBytes(bytes)) continue;
      for (const char* from : {"From: Ann", "From: Bea", "From: Cleo"}) {
        if (StartsWith(bytes, from)) ++messages[from];
      }
    }
    for (const char* from : {"From: Ann", "From: Bea", "From: Cleo"}) {
      if (messages[from] != 1) {
        faults +=
            std::string(from) + " is in the bundles " + std::to_string(messages[from]) + " times\n";
      }
    }
    return faults;
  }

  ProgramResult RunAsRoot(const std::string& comspec) {
    return RunProgram({bin_ + "/hopward"},
                      {.Folder = root_, .Env = HopwardEnvironment(root_, comspec)});
  }

  std::string victim_;
  Snapshot before_;
};

TEST_F(TrustBoundaryTest, TheRunMakesTheCommandsTheAttackTableCounts) {
  RecordCommands();
  ProgramResult run = RunAsRoot(comspec_);
  ASSERT_EQ(run.ExitStatus, 0) << run.Out << run.Err;
  EXPECT_EQ(RecordedCommands().size(), static_cast<size_t>(kCommandsOfARun)) << run.Out;
  EXPECT_EQ(Faults(), "");
}

class TrustBoundaryAttackTest : public TrustBoundaryTest,
                                public ::testing::WithParamInterface<AttackCase> {
 protected:
  bool VictimNobodys() const override { return GetParam().VictimNobodys; }
};

// The message of the bundle that comes after the attacked one, with the
// Route line a run gave it.
std::string SecondBundleMessage(const std::string& mailout) {
  std::vector<std::pair<std::string, std::string>> files;
  CollectArchive(mailout + "/B0AAA300.100", "", &files);
  for (const auto& [key, bytes] : files) {
    if (key == "/MSG00004.TXT") return bytes;
  }
  return "";
}

bool Routed(const std::string& message) { return message.find("Route: ") != std::string::npos; }

TEST_P(TrustBoundaryAttackTest, NothingOutsideTheDriveIsTouched) {
  const Attack& attack = kAttacks[GetParam().AttackIndex];
  // Walked after the attacked bundle (the walk goes from the last name to
  // the first), with a work folder of its own.
  MakeZip("MAILOUT/B0AAA300.100", {{"MSG00004.TXT", Message("Dora", "Emil", "")}});
  Shell("chown -R 65534:65534 " + ShellQuoted(Host("MAILOUT")));
  ProgramResult run = RunAsRoot(AttackComspec(attack, GetParam().Command));
  const bool acted = Exists("T/ACTED");
  const std::string said =
      (acted ? "the attack acted\n" : "the attack found nothing to do\n") + run.Out + run.Err;
  EXPECT_EQ(Faults(), "") << said;
  // A refused link ends the handling of its bundle, never the run.
  if (attack.InWorkFolder) {
    EXPECT_EQ(run.ExitStatus, acted ? 1 : 0) << said;
  } else {
    EXPECT_LE(run.ExitStatus, 1) << said;
  }
  EXPECT_TRUE(Routed(SecondBundleMessage(Host("MAILOUT")))) << said;
  if (!attack.InWorkFolder) return;
  // Left with its reason: the link the walk met, the re-pack that would not
  // follow it, or the nested bundle given up for either.
  if (acted) {
    const size_t line = run.Out.find("\nB0AAA300.101 - ");
    EXPECT_NE(line, std::string::npos) << said;
    EXPECT_NE(run.Out.find("left as it is", line), std::string::npos) << said;
  }
  // The next run, with nobody acting, handles the bundle the attack kept
  // from being handled.
  ProgramResult next = RunAsRoot(comspec_);
  EXPECT_EQ(next.ExitStatus, 0) << next.Out << next.Err;
  EXPECT_EQ(Faults(), "") << next.Out << next.Err;
  std::vector<std::pair<std::string, std::string>> files;
  CollectArchive(Host("MAILOUT/B0AAA300.101"), "", &files);
  int routed = 0;
  for (const auto& [key, bytes] : files) {
    if (!IsArchiveBytes(bytes) && Routed(bytes)) ++routed;
  }
  EXPECT_EQ(routed, 3) << next.Out;  // Ann's, Bea's and, in the nested bundle, Cleo's
}

std::vector<AttackCase> AllAttackCases() {
  std::vector<AttackCase> cases;
  for (bool nobodys : {false, true}) {
    for (int attack = 0; attack < static_cast<int>(std::size(kAttacks)); ++attack) {
      for (int k = 1; k <= kCommandsOfARun; ++k) cases.push_back({attack, k, nobodys});
    }
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(BeforeEachCommand, TrustBoundaryAttackTest,
                         ::testing::ValuesIn(AllAttackCases()));

// The moments inside a program: the tracer (hopward itself) or the re-pack
// (the archiver the last command starts) has just looked up MSG00001.TXT
// in the work folder X, and strace stops it right after that call
// (inject=newfstatat:signal=STOP on the n-th such call); the attacker acts
// while it is stopped, then it goes on.
struct MomentCase {
  bool InRepack;
  const char* AttackName;
  const char* Script;
};

void PrintTo(const MomentCase& c, std::ostream* os) {
  *os << c.AttackName << (c.InRepack ? " inside the re-pack" : " inside the tracer");
}

const MomentCase kMoments[] = {
    {false, "work folder", "mv X ZWORK && ln -s \"$V\" X && echo > \"$ACTED\""},
    {false, "message",
     "mv X/MSG00001.TXT ZMSG && ln -s \"$V/MVICTIM.TXT\" X/MSG00001.TXT && echo > \"$ACTED\""},
    {true, "work folder", "mv X ZWORK && ln -s \"$V\" X && echo > \"$ACTED\""},
    {true, "message",
     "mv X/MSG00001.TXT ZMSG && ln -s \"$V/MVICTIM.TXT\" X/MSG00001.TXT && echo > \"$ACTED\""},
};

// The re-pack of the outer bundle is the last command of the run.
constexpr int kOuterRepackCommand = kCommandsOfARun;

class TrustBoundaryMomentTest : public TrustBoundaryTest,
                                public ::testing::WithParamInterface<MomentCase> {
 protected:
  void SetUp() override {
    TrustBoundaryTest::SetUp();
    if (IsSkipped()) return;
    if (RunProgram({"/usr/bin/strace", "-qq", "-o", "/dev/null", "/bin/true"}).ExitStatus != 0) {
      GTEST_SKIP() << "needs strace, allowed to trace";
    }
  }

  // The outbound folder as SetUp made it, for the next moment.
  void ResetDrive() {
    std::error_code ignored;
    for (const char* name : {"MAILOUT", "T", "HOPWARD.DAT", "HOPWARD.LOG"}) {
      fs::remove_all(Host(name), ignored);
    }
    fs::create_directories(Host("MAILOUT"));
    MakeOutbound();
    fs::create_directories(Host("T"));
    chmod(Host("T").c_str(), 0777);
    Shell("chown -R 65534:65534 " + ShellQuoted(root_));
  }

  // strace's words for watching the work folder and the message, stopping
  // at the n-th look into them (0: never), with its log in log.
  std::string StraceWords(const std::string& log, int n) const {
    // Only hopward for the tracer; for the re-pack, hpwcmd and the
    // archiver it starts. Signals are logged: the stop is seen there.
    std::string words = std::string("/usr/bin/strace") + (GetParam().InRepack ? " -f" : "") +
                        " -qq -o " + ShellQuoted(log) + " -P " + ShellQuoted(Host("MAILOUT/X")) +
                        " -P " + ShellQuoted(Host("MAILOUT/X/MSG00001.TXT")) +
                        " -e trace=newfstatat";
    if (n > 0) words += " -e inject=newfstatat:signal=STOP:when=" + std::to_string(n);
    return words;
  }

  // Runs hopward with the program of the moment under strace; answers
  // the run's result once it has ended.
  // The environment of a traced run. The leak check of a sanitizer build
  // cannot work under a tracer and would end the program with status 1.
  std::map<std::string, std::string> TracedEnvironment(const std::string& comspec) const {
    std::map<std::string, std::string> env = HopwardEnvironment(root_, comspec);
    const char* sanitizer = std::getenv("ASAN_OPTIONS");
    env["ASAN_OPTIONS"] = std::string(sanitizer != nullptr ? sanitizer : "") + ":detect_leaks=0";
    return env;
  }

  ProgramResult TracedRun(int n) {
    const std::string log = Host("T/STRACE.LOG");
    const std::string hpwcmd = bin_ + "/hpwcmd";
    if (!GetParam().InRepack) {
      return RunShell(StraceWords(log, n) + " " + bin_ + "/hopward",
                      {.Folder = root_, .Env = TracedEnvironment(hpwcmd)});
    }
    const std::string script =
        CountingComspecScript(hpwcmd, Host("T/COUNT"), Host("T/TAILS"), kOuterRepackCommand) +
        "exec " + StraceWords(log, n) + " " + hpwcmd + " \"$1\"\n";
    const std::string comspec = WriteScript(Host("T/COMSPEC.SH"), script);
    return RunProgram({bin_ + "/hopward"}, {.Folder = root_, .Env = TracedEnvironment(comspec)});
  }

  // The n of each look at MSG00001.TXT by the watched program, counted as
  // strace counts the calls it may stop at: per process.
  std::vector<int> LooksAtTheMessage() {
    ResetDrive();
    ProgramResult dry = TracedRun(0);
    EXPECT_EQ(dry.ExitStatus, 0) << dry.Out << dry.Err;
    std::map<std::string, int> calls;
    std::vector<int> looks;
    for (const std::string& line : SplitHostLines(ReadFile("T/STRACE.LOG"))) {
      const size_t call = line.find("newfstatat(");
      if (call == std::string::npos) continue;
      // With -f each line begins with the process id; without, there is one.
      const int n = ++calls[GetParam().InRepack ? line.substr(0, line.find(' ')) : ""];
      // By its name in the work folder, or by its whole path.
      const size_t name = line.find("MSG00001.TXT\"", call);
      if (name != std::string::npos && (line[name - 1] == '"' || line[name - 1] == '/')) {
        looks.push_back(n);
      }
    }
    return looks;
  }

  // The hopward that this test's strace runs: the process of that name
  // whose parent's command line names this test's log.
  int TracedHopward() const {
    std::error_code error;
    for (fs::directory_iterator it("/proc", error), end; !error && it != end; it.increment(error)) {
      const std::string pid = it->path().filename().string();
      if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
      if (ReadHostFile("/proc/" + pid + "/comm") != "hopward\n") continue;
      const std::string stat = ReadHostFile("/proc/" + pid + "/stat");
      int parent = 0;
      if (std::sscanf(stat.c_str() + stat.rfind(')') + 1, " %*c %d", &parent) != 1) continue;
      const std::string command = ReadHostFile("/proc/" + std::to_string(parent) + "/cmdline");
      if (command.find(Host("T/STRACE.LOG")) != std::string::npos) return std::atoi(pid.c_str());
    }
    return 0;
  }

  // The process strace stopped, once its log says so; 0 when the run
  // ended first.
  int StoppedProcess(const std::atomic<bool>& ended) {
    const std::string marker = "--- stopped by SIGSTOP ---";
    while (true) {
      const bool last_look = ended.load();
      for (const std::string& line : SplitHostLines(ReadFile("T/STRACE.LOG"))) {
        if (line.find(marker) == std::string::npos) continue;
        return GetParam().InRepack ? std::atoi(line.c_str()) : TracedHopward();
      }
      if (last_look) return 0;
      std::this_thread::yield();
    }
  }
};

TEST_P(TrustBoundaryMomentTest, NothingOutsideTheDriveIsTouched) {
  const std::vector<int> looks = LooksAtTheMessage();
  ASSERT_FALSE(looks.empty()) << ReadFile("T/STRACE.LOG");
  const std::string attack = Host("ATTACK.SH");
  int acted = 0;
  for (int n : looks) {
    SCOPED_TRACE("stopped after look " + std::to_string(n));
    ResetDrive();
    WriteHostFile(attack, "cd " + ShellQuoted(Host("MAILOUT")) + " || exit 0\n" +
                              GetParam().Script + "\nexit 0\n");
    std::atomic<bool> ended{false};
    ProgramResult run;
    std::thread runner([&] {
      run = TracedRun(n);
      ended = true;
    });
    const int stopped = StoppedProcess(ended);
    if (stopped > 0) {
      RunShell(std::string(kAsNobody) + " /bin/sh " + ShellQuoted(attack),
               {.Env = {{"V", victim_}, {"ACTED", Host("T/ACTED")}}});
      kill(stopped, SIGCONT);
    }
    runner.join();
    EXPECT_GT(stopped, 0) << "the moment never came\n" << ReadFile("T/STRACE.LOG");
    EXPECT_LT(run.ExitStatus, 128) << run.Out << run.Err;
    if (Exists("T/ACTED")) ++acted;
    EXPECT_EQ(Faults(), "") << run.Out << run.Err;
  }
  EXPECT_GT(acted, 0) << "the attack never found what it swaps";
}

INSTANTIATE_TEST_SUITE_P(AfterALookUp, TrustBoundaryMomentTest, ::testing::ValuesIn(kMoments));

// A run that root starts over outbound folders of other owners and modes.
class RootRunTest : public E2eTest {
 protected:
  void SetUp() override {
    E2eTest::SetUp();
    if (geteuid() != 0) GTEST_SKIP() << "needs root: the run is root's";
    const std::string probe = std::string(kAsNobody) + " /bin/test -x " + bin_ + "/hpwcmd";
    if (access("/usr/bin/setpriv", X_OK) != 0 ||
        hpw::testing::RunShell(probe, {.Folder = "/"}).ExitStatus != 0) {
      GTEST_SKIP() << "the programs' folder is closed to other users";
    }
    ASSERT_EQ(chmod(root_.c_str(), 0755), 0);
    MakeZip("MAILOUT/B0AAA300.101", {{"MSG00001.TXT", Message("Ann", "Bert", "")}});
    MakeArc("MAILOUT/G0BBB300.101", {{"MSG00002.TXT", Message("Bea", "Carl", "")}});
    bundle_ = ReadFile("MAILOUT/B0AAA300.101");
  }

  // Every entry below the drive whose owner or group is not nobody's.
  std::string EntriesNotNobodys() const {
    std::string found;
    std::error_code error;
    for (fs::recursive_directory_iterator it(root_, error), end; !error && it != end;
         it.increment(error)) {
      struct stat info;
      if (lstat(it->path().c_str(), &info) != 0) continue;
      if (info.st_uid != 65534 || info.st_gid != 65534) found += it->path().string() + "\n";
    }
    return found;
  }

  std::string OutboundLine() const {
    return "hopward: started as root; acting as nobody (user 65534, group 65534), the owner of "
           "C:\\MAILOUT\n";
  }

  std::string bundle_;
};

TEST_F(RootRunTest, OverNobodysOutboundEveryFileTheRunMakesIsNobodys) {
  // Each command writes the identity it runs with.
  ComspecScript("IDS.SH", "echo \"$(id -u) $(id -g) $(id -G)\" >> " + Host("IDS"));
  WriteFile("IDS", "");
  Shell("chown -R 65534:65534 " + ShellQuoted(root_));
  ProgramResult run = RunProgram(
      {bin_ + "/hopward"}, {.Folder = root_, .Env = HopwardEnvironment(root_, Host("IDS.SH"))});
  ASSERT_EQ(run.ExitStatus, 0) << run.Out << run.Err;
  EXPECT_EQ(run.Err, OutboundLine());
  EXPECT_TRUE(Contains(ReadFile("HOPWARD.LOG"), "Hopwarden")) << "the log was not written";
  EXPECT_TRUE(Contains(ReadFile("HOPWARD.DAT"), "B0AAA300.101"));
  EXPECT_NE(ReadFile("MAILOUT/B0AAA300.101"), bundle_) << "the bundle was not re-packed";
  EXPECT_EQ(EntriesNotNobodys(), "");
  const std::vector<std::string> ids = SplitHostLines(ReadFile("IDS"));
  EXPECT_EQ(ids.size(), 6u);  // each bundle: extract, erase the listing, re-pack
  for (const std::string& line : ids) EXPECT_EQ(line, "65534 65534 65534");
}

struct OutboundModeCase {
  uint32_t Mode;
  bool Refused;
};

void PrintTo(const OutboundModeCase& c, std::ostream* os) {
  *os << "mode " << std::oct << c.Mode << std::dec;
}

class RootOutboundModeTest : public RootRunTest,
                             public ::testing::WithParamInterface<OutboundModeCase> {};

TEST_P(RootOutboundModeTest, RootsOwnFolderThatOthersMayChangeIsRefusedUnlessSticky) {
  ASSERT_EQ(chmod(Host("MAILOUT").c_str(), GetParam().Mode), 0);
  ProgramResult run = Hopward();
  if (!GetParam().Refused) {
    EXPECT_EQ(run.ExitStatus, 0) << run.Out << run.Err;
    EXPECT_EQ(run.Err, "");
    EXPECT_NE(ReadFile("MAILOUT/B0AAA300.101"), bundle_);
    return;
  }
  const std::string folder = Host("MAILOUT");
  EXPECT_EQ(run.ExitStatus, 77);
  EXPECT_EQ(run.Out, "");
  EXPECT_EQ(run.Err, "hopward: C:\\MAILOUT (" + folder +
                         ") belongs to root and other users may write it, so a run as root would "
                         "act on what they put there; take their write permission away (chmod "
                         "go-w " +
                         folder + "), set the sticky bit (chmod +t " + folder +
                         "), or give the folder to the mail system's user\n");
  EXPECT_EQ(ReadFile("MAILOUT/B0AAA300.101"), bundle_);
  EXPECT_FALSE(Exists("HOPWARD.LOG"));
  EXPECT_FALSE(Exists("HOPWARD.DAT"));
}

INSTANTIATE_TEST_SUITE_P(
    Modes, RootOutboundModeTest,
    ::testing::Values(OutboundModeCase{0777, true}, OutboundModeCase{0775, true},
                      OutboundModeCase{0757, true}, OutboundModeCase{01777, false},
                      OutboundModeCase{01775, false}, OutboundModeCase{0755, false}));

TEST_F(RootRunTest, ADataFileTheOwnerCannotWriteIsReportedBeforeAnythingIsTouched) {
  struct Case {
    const char* Label;
    const char* RootsOwn;  // what stays root's after the drive is given to nobody
    std::string Err;
  };
  const std::string drive = root_;
  const Case cases[] = {
      {"the log", "HOPWARD.LOG",
       "hopward: the log C:\\HOPWARD.LOG (" + drive +
           "/HOPWARD.LOG) cannot be written by nobody, whom this run acts as: give it to nobody "
           "(chown nobody " +
           drive + "/HOPWARD.LOG) or let that user write it\n"},
      {"the database's folder", ".",
       "hopward: the database C:\\HOPWARD.DAT cannot be made in " + drive +
           ", which nobody, whom this run acts as, cannot write: give the folder to nobody or "
           "set GTPATH to a folder that user may write\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Label);
    WriteFile("HOPWARD.LOG", "earlier runs\r\n");
    Shell("chown -R 65534:65534 " + ShellQuoted(root_) + " && chown 0:0 " +
          ShellQuoted(Host(c.RootsOwn)));
    ProgramResult run = Hopward();
    EXPECT_EQ(run.ExitStatus, 5) << run.Out;
    EXPECT_EQ(run.Out, "");
    EXPECT_EQ(run.Err, OutboundLine() + c.Err);
    EXPECT_EQ(ReadFile("MAILOUT/B0AAA300.101"), bundle_);
    EXPECT_EQ(ReadFile("HOPWARD.LOG"), "earlier runs\r\n");
    EXPECT_FALSE(Exists("HOPWARD.DAT"));
  }
}

}  // namespace
}  // namespace hpw::e2e
