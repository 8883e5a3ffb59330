// hopward killed (SIGKILL) at every command of a run, once just before the
// command and once just after it, or stopped by a failed file operation at
// every call of each kind, then run again to the end: every message is
// still there, traced exactly once, no work file is left, and the database
// fits the folder, just as after one run that was never broken off.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>

#include "e2e_support.h"
#include "outbound_fixture.h"
#include "platform/dos_error.h"
#include "platform/file_ops.h"
#include "support/fault_sweep.h"

namespace hpw::e2e {
namespace {

namespace fs = std::filesystem;
using hpw::testing::ShellQuoted;

constexpr int kKilledStatus = 128 + 9;  // RunIn's status of a run ended by SIGKILL

// A file of the outbound folder: loose in MAILOUT (Bundle empty) or a member
// of the bundle at the path Bundle ("G0CCC500.101/B0MID001.101").
struct Piece {
  std::string Bundle;
  std::string Name;
  std::string Bytes;
  // What a complete run leaves, "@" in place of the run's hour stamp;
  // empty when the file must stay as it is.
  std::string After;
};

struct BundleKind {
  std::string Path;
  bool Zip;
};

std::string TwoOrigins(const std::string& route) {
  std::string text = "From: Two\r\nTo: All\r\nTwo boards, one text.\r\n";
  if (!route.empty()) text += "  Route: " + route + "\r\n";
  text += ".ORIGIN: first\r\n";
  if (!route.empty()) text += "  Route: " + route + "\r\n";
  return text + ".ORIGIN: second\r\n";
}

std::string RouteInBody(const std::string& route) {
  std::string text = "From: Eve\r\nTo: All\r\nA stale line follows.\r\n";
  if (route.empty()) return text + "  Route: 100/1 101/205\r\n\r\n.ORIGIN: Eve's board\r\n";
  return text + "\r\n  Route: " + route + "\r\n.ORIGIN: Eve's board\r\n";
}

// Zip and ARC at the top, nested at indent 3 and 6, a nested bundle without
// messages, messages with and without Route lines, other files that are
// extracted and erased or never extracted, a message and another file loose
// in MAILOUT.
const std::vector<BundleKind> kBundles = {
    {"B0AAA300.101", true},
    {"G0BBB400.101", false},
    {"G0CCC500.101", true},
    {"G0CCC500.101/B0MID001.101", false},
    {"G0CCC500.101/B0MID001.101/B0LOW001.101", true},
    {"G0CCC500.101/B0NOTE01.101", true},
};

const std::vector<Piece> kPieces = {
    {"B0AAA300.101", "MSG00001.TXT", Message("Ann", "Bert", ""),
     Message("Ann", "Bert", "*/* 101/205@ 101/300")},
    {"B0AAA300.101", "MSG00205.101", Message("Sysop", "Bert", ""),
     Message("Sysop", "Bert", "101/205@ 101/300")},
    {"B0AAA300.101", "MSG00002.TXT", Message("Carl", "All", "100/1m9 101/205"),
     Message("Carl", "All", "100/1m9 101/205@ 101/300")},
    {"B0AAA300.101", "README.NOW", "never extracted\r\n", ""},
    {"G0BBB400.101", "MSG00004.TXT", Message("Fritz", "Ann", "101/205 101/400"),
     Message("Fritz", "Ann", "101/205@ 101/400")},
    {"G0BBB400.101", "MSG00005.TXT", RouteInBody(""), RouteInBody("*/* 101/205@ 101/400")},
    {"G0BBB400.101", "GUIDE.TXT", "extracted, then erased\r\n", ""},
    {"G0BBB400.101", "NOTES.TXT", "never extracted\r\n", ""},
    {"G0CCC500.101", "MSG00010.TXT", Message("Gil", "Hal", "100/1m9 101/205w8 101/400"),
     Message("Gil", "Hal", "100/1m9 101/205@ 101/500")},
    {"G0CCC500.101/B0MID001.101", "MSG00011.TXT", Message("Ida", "Jon", "100/1m9 100/7su22"),
     Message("Ida", "Jon", "100/1m9 100/7 */* 101/205@ 101/500")},
    {"G0CCC500.101/B0MID001.101/B0LOW001.101", "MSG00012.TXT", Message("Kai", "Lu", "100/1 7 /9"),
     Message("Kai", "Lu", "100/1 100/7 100/9 */* 101/205 101/500")},
    {"G0CCC500.101/B0MID001.101/B0LOW001.101", "MSG00013.TXT", TwoOrigins(""),
     TwoOrigins("*/* 101/205@ 101/500")},
    {"G0CCC500.101/B0NOTE01.101", "BULLETIN.TXT", "no messages in this bundle\r\n", ""},
    {"", "MSG00099.TXT", Message("Lost", "All", ""), ""},
    {"", "NODELIST.TXT", "not a bundle\r\n", ""},
};

// What a bundle changed after a complete run adds: a new message in a
// bundle whose nested bundles are then known, and a new ARC bundle.
const std::vector<Piece> kLaterPieces = {
    {"G0CCC500.101", "MSG00020.TXT", Message("Max", "Ned", ""),
     Message("Max", "Ned", "*/* 101/205@ 101/500")},
    {"B0DDD600.101", "MSG00030.TXT", Message("Ola", "Pim", "100/1m9 101/205"),
     Message("Ola", "Pim", "100/1m9 101/205@ 101/600")},
};

TreeContents ExpectedTree(const std::vector<Piece>& pieces) {
  TreeContents tree;
  for (const Piece& piece : pieces) {
    const std::string prefix = piece.Bundle.empty() ? "" : piece.Bundle + "/";
    tree[prefix + piece.Name] = piece.After.empty() ? piece.Bytes : piece.After;
    // Every bundle on the way stands as a key of its own.
    for (size_t slash = prefix.find('/'); slash != std::string::npos;
         slash = prefix.find('/', slash + 1)) {
      tree[prefix.substr(0, slash + 1)] = "";
    }
  }
  return tree;
}

std::string Shown(const DatabaseContents& database) {
  std::string text;
  for (const auto& [line, members] : database) {
    text += "  [" + line + "]\n";
    for (const std::string& member : members) text += "  [" + member + "]\n";
  }
  return text;
}

std::string LastName(const std::string& key) {
  size_t slash = key.rfind('/');
  return slash == std::string::npos ? key : key.substr(slash + 1);
}

// The archivers write a new archive as HPWPACK.$$$ beside the old one, and
// an extracted member over an existing file as HPWxxxxx.$$$.
std::string HalfWrittenArchives(const std::string& host_folder) {
  std::string found;
  std::error_code error;
  for (fs::recursive_directory_iterator it(host_folder, error), end; !error && it != end;
       it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (name.rfind("HPW", 0) == 0 && name.size() == 12 && name.substr(8) == ".$$$")
      found += "left behind: " + it->path().string() + "\n";
  }
  return found;
}

std::string ParentOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? "" : path.substr(0, slash);
}

enum class KillPoint { BeforeCommand, AfterCommand, InsideRepack };

struct KillCase {
  const char* Label;
  KillPoint Point;
  bool EarlierRun;  // the folder comes from a complete run, then changed
  // InsideRepack: the archiver of a re-pack is killed on entering the
  // When-th of these system calls, then hopward.
  const char* Syscalls = "";
  int When = 0;
};

void PrintTo(const KillCase& kill, std::ostream* out) { *out << kill.Label; }

// A folder with every kind of bundle, copied for each run, and what is wrong
// with one after a run.
class OutboundRunTest : public E2eTest {
 protected:
  // Builds the bundles from the inside out in a staging folder, with the
  // real zip and arc.
  void MakeOutbound(const std::vector<BundleKind>& bundles, const std::vector<Piece>& pieces) {
    fs::create_directories(Host("STAGE"));
    std::vector<BundleKind> inside_out = bundles;
    std::sort(inside_out.begin(), inside_out.end(), [](const BundleKind& a, const BundleKind& b) {
      return std::count(a.Path.begin(), a.Path.end(), '/') >
             std::count(b.Path.begin(), b.Path.end(), '/');
    });
    for (const BundleKind& bundle : inside_out) {
      Files members;
      for (const Piece& piece : pieces) {
        if (piece.Bundle == bundle.Path) members.emplace_back(piece.Name, piece.Bytes);
      }
      for (const BundleKind& inner : bundles) {
        if (ParentOf(inner.Path) == bundle.Path) {
          members.emplace_back(LastName(inner.Path), ReadFile(StagedPath(inner.Path)));
        }
      }
      if (bundle.Zip) {
        MakeZip(StagedPath(bundle.Path), members);
      } else {
        MakeArc(StagedPath(bundle.Path), members);
      }
    }
    for (const Piece& piece : pieces) {
      if (piece.Bundle.empty()) WriteFile("MAILOUT/" + piece.Name, piece.Bytes);
    }
    std::error_code ignored;
    fs::remove_all(Host("STAGE"), ignored);
  }

  // Top-level bundles are made in place, nested ones in STAGE.
  static std::string StagedPath(const std::string& path) {
    if (path.find('/') == std::string::npos) return "MAILOUT/" + path;
    std::string flat = path;
    std::replace(flat.begin(), flat.end(), '/', '_');
    return "STAGE/" + flat;
  }

  // A fresh copy of the prepared drive (times kept), in a short folder.
  std::string CopyOfDrive() {
    char pattern[] = "/tmp/hpwkXXXXXX";
    EXPECT_NE(mkdtemp(pattern), nullptr);
    Shell("cp -a " + ShellQuoted(root_) + "/. " + ShellQuoted(pattern));
    return pattern;
  }

  ProgramResult HopwardOn(const std::string& drive, const std::string& comspec) const {
    return RunProgram({bin_ + "/hopward"},
                      {.Folder = drive, .Env = HopwardEnvironment(drive, comspec)});
  }

  // A COMSPEC that counts its commands in COUNT (and writes their tails
  // into TAILS) and, at the k-th one, kills the hopward that started it:
  // before or after running the command, or after the archiver was killed
  // inside it, as a power cut would stop both; it writes the tail into
  // KILLED then. k 0 never kills.
  std::string KillScript(const std::string& drive, int k, const KillCase& kill) const {
    const std::string hpwcmd = bin_ + "/hpwcmd";
    std::string script = CountingComspecScript(hpwcmd, drive + "/COUNT", drive + "/TAILS", k) +
                         "if [ \"$(cat /proc/$PPID/comm)\" != hopward ]; then\n"
                         "  echo \"$PPID\" > " +
                         ShellQuoted(drive + "/NOTHPW") +
                         "\n"
                         "  exec " +
                         hpwcmd +
                         " \"$1\"\n"
                         "fi\n";
    if (kill.Point == KillPoint::AfterCommand) script += hpwcmd + " \"$1\"\n";
    if (kill.Point == KillPoint::InsideRepack) {
      const std::string calls = kill.Syscalls;
      script += "strace -f -qq -o /dev/null -e trace=" + calls + " -e inject=" + calls +
                ":signal=KILL:when=" + std::to_string(kill.When) + " " + hpwcmd +
                " \"$1\"\n"
                "[ $? = 137 ] || echo \"$1\" > " +
                ShellQuoted(drive + "/NOTKILLED") + "\n";
    }
    script += "printf '%s\\n' \"$1\" > " + ShellQuoted(drive + "/KILLED") +
              "\n"
              "kill -KILL $PPID\n";
    const std::string path = drive + "/KILL.SH";
    hpw::testing::WriteHostFile(path, script);
    chmod(path.c_str(), 0755);
    return path;
  }

  // What is wrong with the drive after a run that went to its end; empty
  // when nothing is. Stamps of the runs that touched it are marked first.
  std::string FaultsOf(const std::string& drive, const TreeContents& expected,
                       const std::vector<std::string>& stamps) {
    TreeContents tree = ReadOutboundTree(drive + "/MAILOUT");
    std::string faults;
    for (auto& [key, bytes] : tree) {
      if (key.find('/') == std::string::npos || LastName(key).rfind("M", 0) != 0) continue;
      std::string route_fault = RouteLineFault(bytes);
      if (!route_fault.empty()) faults += key + ": " + route_fault;
      bytes = WithStampsMarked(bytes, kOwnHop, stamps);
    }
    faults += TreeDifference(expected, tree);
    std::string database_fault;
    DatabaseContents database =
        ParseDatabase(hpw::testing::ReadHostFile(drive + "/HOPWARD.DAT"), &database_fault);
    faults += database_fault;
    const DatabaseContents fitting = DatabaseFor(drive + "/MAILOUT", tree);
    if (database != fitting) {
      faults += "HOPWARD.DAT does not fit the folder:\n" + Shown(database) + "instead of\n" +
                Shown(fitting);
    }
    return faults;
  }

  static void RemoveDrive(const std::string& drive) {
    std::error_code ignored;
    fs::remove_all(drive, ignored);
  }

  // The folder after a complete run, then changed: the database and the log
  // exist, two bundles are as that run left them, one has a new message and
  // one is new. Answers what the folder must hold after the next run, and
  // sets the stamps of the complete run.
  TreeContents MakeOutboundAfterAnEarlierRun(std::vector<std::string>* stamps) {
    MakeOutbound(kBundles, kPieces);
    ProgramResult earlier = Hopward();
    EXPECT_EQ(earlier.ExitStatus, 0) << earlier.Out << earlier.Err;
    stamps->push_back(HourStampOf(earlier.Out));
    WriteFile("NEW/MSG00020.TXT", kLaterPieces[0].Bytes);
    Shell("cd " + Host("NEW") + " && zip -q -m " + Host("MAILOUT/G0CCC500.101") + " MSG00020.TXT");
    MakeArc("MAILOUT/B0DDD600.101", {{kLaterPieces[1].Name, kLaterPieces[1].Bytes}});
    fs::remove_all(Host("NEW"));
    std::vector<Piece> pieces = kPieces;
    pieces.insert(pieces.end(), kLaterPieces.begin(), kLaterPieces.end());
    return ExpectedTree(pieces);
  }
};

class CrashSafetyTest : public OutboundRunTest, public ::testing::WithParamInterface<KillCase> {};

TEST_P(CrashSafetyTest, EveryKillPointThenAFullRunGivesTheUninterruptedResult) {
  const KillCase kill = GetParam();
  std::vector<std::string> stamps;
  TreeContents expected = ExpectedTree(kPieces);
  if (kill.EarlierRun) {
    expected = MakeOutboundAfterAnEarlierRun(&stamps);
    ASSERT_FALSE(HasFailure());
  } else {
    MakeOutbound(kBundles, kPieces);
  }

  // One run that is never broken off: it gives the expected result and the
  // number of commands a whole run has.
  const std::string whole = CopyOfDrive();
  ProgramResult uninterrupted = HopwardOn(whole, KillScript(whole, 0, kill));
  ASSERT_EQ(uninterrupted.ExitStatus, 0) << uninterrupted.Out << uninterrupted.Err;
  std::vector<std::string> whole_stamps = stamps;
  whole_stamps.push_back(HourStampOf(uninterrupted.Out));
  EXPECT_EQ(FaultsOf(whole, expected, whole_stamps), "");
  const int commands = std::stoi(hpw::testing::ReadHostFile(whole + "/COUNT"));
  const std::vector<std::string> tails =
      SplitHostLines(hpw::testing::ReadHostFile(whole + "/TAILS"));
  RemoveDrive(whole);
  ASSERT_GE(commands, kill.EarlierRun ? 8 : 20) << "the run should have used the archivers";
  ASSERT_EQ(tails.size(), static_cast<size_t>(commands));
  if (kill.Point == KillPoint::InsideRepack &&
      RunProgram({"/bin/sh", "-c", "strace -qq -o /dev/null true"}, {.Folder = "/"}).ExitStatus !=
          0) {
    GTEST_SKIP() << "needs strace, allowed to trace";
  }

  std::vector<std::string> failed;
  std::string first_failure;
  int repacks = 0;
  int archivers_killed = 0;
  for (int k = 1; k <= commands; ++k) {
    const bool repack =
        tails[k - 1].rfind("/c pkzip", 0) == 0 || tails[k - 1].rfind("/c pkarc", 0) == 0;
    if (kill.Point == KillPoint::InsideRepack && !repack) continue;
    repacks += repack;
    const std::string drive = CopyOfDrive();
    ProgramResult killed = HopwardOn(drive, KillScript(drive, k, kill));
    const std::string tail = hpw::testing::ReadHostFile(drive + "/KILLED");
    std::string faults;
    if (killed.ExitStatus != kKilledStatus || tail.empty()) {
      faults += "not killed: status " + std::to_string(killed.ExitStatus) + "\n" + killed.Out;
    }
    if (fs::exists(drive + "/NOTHPW")) faults += "the command's parent was not hopward\n";
    // A re-pack that moves one file back has no second deletion to stop at.
    if (kill.Point == KillPoint::InsideRepack && !fs::exists(drive + "/NOTKILLED"))
      ++archivers_killed;
    // The banner reaches the screen at once; without its stamp a run across
    // the hour would look like a wrong route.
    if (HourStampOf(killed.Out) == "?") faults += "the killed run showed no banner\n";
    // hopward dies only between commands, so no archiver is cut off while
    // it writes its temporary archive, unless the archiver is killed too.
    if (kill.Point != KillPoint::InsideRepack) faults += HalfWrittenArchives(drive + "/MAILOUT");
    ProgramResult resumed = HopwardOn(drive, comspec_);
    if (resumed.ExitStatus != 0) {
      faults += "resumed run: status " + std::to_string(resumed.ExitStatus) + " " + resumed.Out +
                resumed.Err;
    } else {
      // Every command runs while a work folder is open.
      if (resumed.Out.find("Tidied up HPW work files") == std::string::npos)
        faults += "nothing tidied up\n";
      std::vector<std::string> run_stamps = stamps;
      run_stamps.push_back(HourStampOf(killed.Out));
      run_stamps.push_back(HourStampOf(resumed.Out));
      faults += FaultsOf(drive, expected, run_stamps);
      // What a killed archiver left beside its archive is gone once that
      // archive has been updated again.
      faults += HalfWrittenArchives(drive + "/MAILOUT");
    }
    if (!faults.empty()) {
      failed.push_back(std::to_string(k) + " (" + tail.substr(0, tail.find('\n')) + ")");
      if (first_failure.empty())
        first_failure = "kill at command " + failed.back() + ":\n" + faults;
    }
    RemoveDrive(drive);
  }
  if (kill.Point == KillPoint::InsideRepack) {
    // Three top-level bundles and the nested ones at indent 3 and 6; the
    // nested bundle without messages is erased, not re-packed.
    EXPECT_EQ(repacks, 5) << "the run should have re-packed every bundle that holds messages";
    EXPECT_GE(archivers_killed, 2) << "the archivers should have been killed inside their re-packs";
  }
  std::string list;
  for (const std::string& k : failed) list += "  " + k + "\n";
  EXPECT_TRUE(failed.empty()) << failed.size() << " of " << commands << " kill points failed:\n"
                              << list << first_failure;
}

INSTANTIATE_TEST_SUITE_P(
    , CrashSafetyTest,
    ::testing::Values(KillCase{"BeforeCommand", KillPoint::BeforeCommand, false},
                      KillCase{"AfterCommand", KillPoint::AfterCommand, false},
                      KillCase{"AfterCommandWithDatabase", KillPoint::AfterCommand, true},
                      // Inside a re-pack: the new archive written but not on
                      // disk, on disk but not in place, in place with no moved
                      // file deleted, and with one deleted.
                      KillCase{"InsideRepackWriting", KillPoint::InsideRepack, false, "fsync", 1},
                      KillCase{"InsideRepackBeforeRename", KillPoint::InsideRepack, false,
                               "rename,renameat,renameat2", 1},
                      KillCase{"InsideRepackBeforeDeleting", KillPoint::InsideRepack, false,
                               "unlink,unlinkat", 1},
                      KillCase{"InsideRepackWhileDeleting", KillPoint::InsideRepack, false,
                               "unlink,unlinkat", 2}),
    [](const ::testing::TestParamInfo<KillCase>& info) { return std::string(info.param.Label); });

// ---- A failed file operation at each call --------------------------------

// How many calls of a kind the sweep fails: with HPW_FAULT_SWEEP=full
// (scripts/fault-sweep.sh) every one, else this many spread from the first
// call to the last, so that the tests stay short however many calls later
// kinds have.
constexpr int kCallsToFailPerKind = 6;

std::vector<int> CallsToFail(int calls) {
  const char* sweep = std::getenv("HPW_FAULT_SWEEP");
  const bool full = sweep != nullptr && std::string(sweep) == "full";
  std::vector<int> chosen;
  if (full || calls <= kCallsToFailPerKind) {
    for (int nth = 1; nth <= calls; ++nth) chosen.push_back(nth);
    return chosen;
  }
  for (int i = 0; i < kCallsToFailPerKind; ++i) {
    chosen.push_back(1 + (calls - 1) * i / (kCallsToFailPerKind - 1));
  }
  return chosen;
}

class FaultSweepTest : public OutboundRunTest, public ::testing::WithParamInterface<int> {
 protected:
  // hopward on the drive with the nth call of the kind failing.
  ProgramResult FaultedRun(const std::string& drive, FileOpKind kind, int nth) const {
    std::map<std::string, std::string> env = HopwardEnvironment(drive, comspec_);
    env["HPW_TEST_FAULT"] = std::string(FileOpName(kind)) + "," + std::to_string(nth) + "," +
                            std::to_string(hpw::testing::SweepError(kind));
    return RunProgram({bin_ + "/hopward"}, {.Folder = drive, .Env = env});
  }

  static bool Struck(const ProgramResult& result) {
    return result.Err.find("test fault: call ") != std::string::npos;
  }

  bool StrikesOnACopy(FileOpKind kind, int nth) {
    const std::string drive = CopyOfDrive();
    const bool struck = Struck(FaultedRun(drive, kind, nth));
    RemoveDrive(drive);
    return struck;
  }

  // The number of calls of the kind a whole run makes: the last nth whose
  // fault still strikes (the runs are alike up to the failed call), found by
  // doubling and then halving.
  int CallsOfKind(FileOpKind kind) {
    if (!StrikesOnACopy(kind, 1)) return 0;
    int strikes = 1, misses = 2;
    while (StrikesOnACopy(kind, misses)) {
      strikes = misses;
      misses *= 2;
    }
    while (misses - strikes > 1) {
      const int middle = strikes + (misses - strikes) / 2;
      (StrikesOnACopy(kind, middle) ? strikes : misses) = middle;
    }
    return strikes;
  }
};

TEST_P(FaultSweepTest, EveryFailedCallThenAFullRunGivesTheUninterruptedResult) {
  const FileOpKind kind = static_cast<FileOpKind>(GetParam());
  std::vector<std::string> stamps;
  const TreeContents expected = MakeOutboundAfterAnEarlierRun(&stamps);
  ASSERT_FALSE(HasFailure());
  const std::string earlier_log = ReadFile("HOPWARD.LOG");
  ASSERT_FALSE(earlier_log.empty());

  const int calls = CallsOfKind(kind);
  // Every run that handles a bundle opens, reads, writes and closes files
  // and makes and enters a work folder: a sweep that finds none of these
  // calls has lost its means of failing them.
  const bool every_run_has_them = kind == kOpOpen || kind == kOpRead || kind == kOpWrite ||
                                  kind == kOpClose || kind == kOpMakeDir || kind == kOpChangeDir;
  if (every_run_has_them) {
    EXPECT_GT(calls, 0) << "no call of " << FileOpName(kind) << " failed";
  }
  const std::vector<int> chosen = CallsToFail(calls);
  std::vector<std::string> failed;
  std::string first_failure;
  for (int nth : chosen) {
    const std::string drive = CopyOfDrive();
    ProgramResult faulted = FaultedRun(drive, kind, nth);
    std::string faults;
    if (!Struck(faulted)) faults += "the fault did not strike\n";
    // A failed call is either lived with or ends the run with the run-time
    // error report; never with a signal or a sanitizer's report.
    if (faulted.ExitStatus != 0 && faulted.Out.find("Runtime error ") == std::string::npos) {
      faults += "faulted run: status " + std::to_string(faulted.ExitStatus) +
                " without a run-time error:\n" + faulted.Out + faulted.Err;
    }
    if (hpw::testing::ReadHostFile(drive + "/HOPWARD.LOG").rfind(earlier_log, 0) != 0) {
      faults += "faulted run: the earlier runs' log is not kept\n";
    }
    ProgramResult resumed = HopwardOn(drive, comspec_);
    if (resumed.ExitStatus != 0) {
      faults += "resumed run: status " + std::to_string(resumed.ExitStatus) + " " + resumed.Out +
                resumed.Err;
    } else {
      std::vector<std::string> run_stamps = stamps;
      run_stamps.push_back(HourStampOf(faulted.Out));
      run_stamps.push_back(HourStampOf(resumed.Out));
      faults += FaultsOf(drive, expected, run_stamps);
      faults += HalfWrittenArchives(drive + "/MAILOUT");
      faults += BundlesFailingTheirTest(drive + "/MAILOUT");
      if (hpw::testing::ReadHostFile(drive + "/HOPWARD.LOG").rfind(earlier_log, 0) != 0) {
        faults += "resumed run: the earlier runs' log is not kept\n";
      }
    }
    if (!faults.empty()) {
      failed.push_back(std::to_string(nth));
      if (first_failure.empty()) first_failure = "call " + failed.back() + " failed:\n" + faults;
    }
    RemoveDrive(drive);
  }
  std::string list;
  for (const std::string& nth : failed) list += " " + nth;
  std::printf("%s: %d calls in a run, %zu failed one at a time\n", FileOpName(kind), calls,
              chosen.size());
  EXPECT_TRUE(failed.empty()) << failed.size() << " of " << chosen.size() << " failed calls of "
                              << FileOpName(kind) << " (of " << calls << ") broke the run:" << list
                              << "\n"
                              << first_failure;
}

// Every kind of the table, those added later too.
INSTANTIATE_TEST_SUITE_P(, FaultSweepTest, ::testing::Range(0, static_cast<int>(kOpKindCount)),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return std::string(FileOpName(static_cast<FileOpKind>(info.param)));
                         });

}  // namespace
}  // namespace hpw::e2e
