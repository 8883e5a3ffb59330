/*
 * Gives each end-to-end test a throwaway folder that serves as drive C:, runs the real program
 * against it as a child process, and reads back what the run left. SetUp fills root_, bin_ and
 * comspec_, and the run helpers build the child's command line and environment from these, so a
 * change to comspec_ counts only for later runs. Bundles are made and unpacked by the real
 * archivers through Shell, which turns a failing command into a test failure. Message and Routed
 * build the expected texts to compare with.
 */
#include "e2e_support.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>

namespace hpw::e2e {

namespace fs = std::filesystem;

std::string CountingComspecScript(const std::string& hpwcmd, const std::string& count_file,
                                  const std::string& tails_file, int k) {
  const std::string count = hpw::testing::ShellQuoted(count_file);
  // A missing count file reads as 0, so the first command gets n=1. With k=2, commands 1 and 3 are
  // passed on by exec, which replaces the shell; only command 2 falls through to the lines the
  // caller appends.
  return "n=$(($(cat " + count +
         " 2>/dev/null || echo 0) + 1))\n"
         "echo \"$n\" > " +
         count +
         "\n"
         "printf '%s\\n' \"$1\" >> " +
         hpw::testing::ShellQuoted(tails_file) +
         "\n"
         "if [ \"$n\" != " +
         std::to_string(k) + " ]; then exec " + hpwcmd + " \"$1\"; fi\n";
}

namespace {

using hpw::testing::ReadHostFile;
using hpw::testing::ShellQuoted;

// Writes the members into a fresh staging folder, packs them there into the
// archive with the archiver command (given the archive, then the member
// names) and moves the archive to target.
void PackStaged(const Files& members, const std::string& pack_command, const std::string& archive,
                const std::string& target) {
  char pattern[] = "/tmp/hpwsXXXXXX";
  std::string folder = mkdtemp(pattern);
  std::string names;
  for (const auto& [name, bytes] : members) {
    // The stream closes at the end of each pass, so the bytes are on disk before the archiver
    // runs.
    std::ofstream out(folder + "/" + name, std::ios::binary);
    out << bytes;
    names.append(1, ' ').append(ShellQuoted(name));
  }
  // The fresh folder means that the archiver starts a new bundle instead of updating one already
  // at target, which mv then replaces. Target must be an absolute path because the command changes
  // folder first.
  Shell("cd " + ShellQuoted(folder) + " && " + pack_command + " " + archive + names +
        " >/dev/null && mv " + archive + " " + ShellQuoted(target) + " && cd / && rm -rf " +
        ShellQuoted(folder));
}

}  // namespace

std::string LastLine(const std::string& text) {
  if (text.empty()) return text;
  // The search starts before the final character so that the closing newline is not taken for the
  // break. For "a\nb\n" it starts at index 2, finds the newline at 1 and returns "b\n".
  const size_t before_end = text.find_last_of('\n', text.size() - 2);
  return before_end == std::string::npos ? text : text.substr(before_end + 1);
}

bool StraceMayTrace() {
  // Tracing a trivial command tests both needs at once: the status is nonzero if strace is missing
  // or if tracing is refused.
  return hpw::testing::RunShell("strace -qq -o /dev/null true", {.Folder = "/"}).ExitStatus == 0;
}

std::string Shell(const std::string& command) {
  ProgramResult result = hpw::testing::RunShell(command, {.Folder = "/"});
  // EXPECT does not stop the test, so the caller still gets whatever output there was.
  EXPECT_EQ(result.ExitStatus, 0) << command << "\n" << result.Out << result.Err;
  return result.Out;
}

std::string Message(const std::string& from, const std::string& to, const std::string& route,
                    const std::string& body) {
  std::string text = "From: " + from + "\r\nTo: " + to + "\r\n" + body + "\r\n--- \r\n";
  if (!route.empty()) text += "  Route: " + route + "\r\n";
  text += ".ORIGIN: Test board (" + from + ")\r\n";
  return text;
}

void E2eTest::SetUp() {
  char pattern[] = "/tmp/hpwdXXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  root_ = pattern;
  fs::create_directory(root_ + "/MAILOUT");
  // These numbers make up kOwnHop, which Routed puts in its expected text; change them together.
  WriteFile("SCHEDULE.BBS", "NET=101\r\nNODE=205\r\n");
  char link_pattern[] = "/tmp/hpwbXXXXXX";
  ASSERT_NE(mkdtemp(link_pattern), nullptr);
  // mkdtemp serves only to find an unused name; the folder must go because symlink fails on an
  // existing path. The resulting COMSPEC, link plus "/hpwcmd", takes 22 characters of the 80.
  rmdir(link_pattern);
  bin_ = link_pattern;
  ASSERT_EQ(symlink(hpw::testing::ProgramFolder().c_str(), bin_.c_str()), 0);
  comspec_ = bin_ + "/hpwcmd";
}

std::string E2eTest::ComspecScript(const std::string& name, const std::string& lines) const {
  // The caller's lines must not exit if the command is to reach hpwcmd. Through exec, hpwcmd's
  // exit status becomes the script's own.
  hpw::testing::WriteScript(Host(name), lines + "\nexec " + bin_ + "/hpwcmd \"$1\"");
  return Host(name);
}

namespace {

const std::vector<std::string> kAsNobody = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534",
                                            "--clear-groups"};

}  // namespace

std::string E2eTest::WhyNobodyCannotRun() const {
  if (geteuid() != 0 || access(kAsNobody[0].c_str(), X_OK) != 0) return "needs root and setpriv";
  std::vector<std::string> probe = kAsNobody;
  // The probe runs as nobody and goes through the link, so it fails if any folder on the way is
  // closed to that user.
  probe.insert(probe.end(), {"/bin/test", "-x", bin_ + "/hopward"});
  if (RunProgram(probe, {.Folder = "/"}).ExitStatus != 0) {
    return "the programs' folder is closed to other users";
  }
  return std::string();
}

ProgramResult E2eTest::HopwardAsNobody() const {
  std::vector<std::string> argv = kAsNobody;
  argv.push_back(bin_ + "/hopward");
  // mkdtemp opens root_ to its owner only, so a test has to give nobody access to the drive before
  // this call.
  return RunProgram(argv, {.Folder = root_, .Env = HopwardEnvironment(root_, comspec_)});
}

void E2eTest::RecordCommands() {
  comspec_ = ComspecScript("CMDREC.SH", "printf '%s\\n' \"$1\" >> " + Host("CMDS.LOG"));
}

std::vector<std::string> E2eTest::RecordedCommands() const {
  return SplitHostLines(ReadFile("CMDS.LOG"));
}

std::string E2eTest::HourStampOf(const std::string& screen) {
  const std::string marker = "run at ";
  size_t at = screen.find(marker);
  if (at == std::string::npos) return "?";
  struct tm when = {};
  if (sscanf(screen.c_str() + at + marker.size(), "%d/%d/%d %d", &when.tm_year, &when.tm_mon,
             &when.tm_mday, &when.tm_hour) != 4) {
    return "?";
  }
  int hour = when.tm_hour;
  when.tm_year -= 1900;
  when.tm_mon -= 1;
  // Only the weekday is wanted from mktime, and midday keeps a clock change from moving the time
  // into another day. The printed hour was saved before this, so a Tuesday run at 14 gives "tu14".
  when.tm_hour = 12;
  when.tm_isdst = -1;
  mktime(&when);
  const char* days[] = {"su", "m", "tu", "w", "th", "f", "sa"};
  return days[when.tm_wday] + std::to_string(hour);
}

void E2eTest::TearDown() {
  std::error_code ignored;
  for (auto it = fs::recursive_directory_iterator(root_, ignored);
       it != fs::recursive_directory_iterator(); it.increment(ignored)) {
    // A test may have taken rights away from a folder. The iterator enters a folder only on the
    // next increment, so the rights are back by then and remove_all can empty it.
    fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
  }
  fs::remove_all(root_, ignored);
  unlink(bin_.c_str());
}

void E2eTest::WriteFile(const std::string& relative, const std::string& bytes) const {
  std::error_code ignored;
  fs::create_directories(fs::path(Host(relative)).parent_path(), ignored);
  std::ofstream out(Host(relative), std::ios::binary | std::ios::trunc);
  out << bytes;
}

std::string E2eTest::ReadFile(const std::string& relative) const {
  return ReadHostFile(Host(relative));
}

bool E2eTest::Exists(const std::string& relative) const {
  struct stat info;
  // lstat does not follow links, so a link whose target is gone still counts as existing.
  return lstat(Host(relative).c_str(), &info) == 0;
}

void E2eTest::MakeZip(const std::string& relative, const Files& members,
                      const std::string& zip_options) const {
  PackStaged(members, "zip -q -X " + zip_options, "bundle.zip", Host(relative));
}

void E2eTest::MakeArc(const std::string& relative, const Files& members,
                      const std::string& arc_command) const {
  PackStaged(members, "arc " + arc_command, "bundle.arc", Host(relative));
}

std::string E2eTest::ZipMember(const std::string& relative, const std::string& member) const {
  return Shell("unzip -p " + ShellQuoted(Host(relative)) + " " + ShellQuoted(member));
}

std::string E2eTest::ArcMember(const std::string& relative, const std::string& member) const {
  char pattern[] = "/tmp/hpwxXXXXXX";
  std::string folder = mkdtemp(pattern);
  // arc extracts to a file in the current folder, so a private folder keeps the member from
  // landing on the drive under test.
  Shell("cd " + ShellQuoted(folder) + " && arc xo " + ShellQuoted(Host(relative)) + " " +
        ShellQuoted(member) + " >/dev/null");
  std::string bytes = ReadHostFile(folder + "/" + member);
  std::error_code ignored;
  fs::remove_all(folder, ignored);
  return bytes;
}

std::vector<std::string> E2eTest::ZipNames(const std::string& relative) const {
  return SplitHostLines(Shell("unzip -Z1 " + ShellQuoted(Host(relative))));
}

std::vector<std::string> E2eTest::ArcNames(const std::string& relative) const {
  return SplitHostLines(Shell("arc ln " + ShellQuoted(Host(relative))));
}

std::map<std::string, std::string> HopwardEnvironment(const std::string& drive,
                                                      const std::string& comspec) {
  return {{"DOSDRIVE_C", drive}, {"COMSPEC", comspec}, {"GTPATH", ""},
          {"HPWDAT", ""},        {"HPWLOG", ""},       {"NO_COLOR", "1"}};
}

ProgramResult E2eTest::Hopward(const std::vector<std::string>& args,
                               std::map<std::string, std::string> env) const {
  std::map<std::string, std::string> full = HopwardEnvironment(root_, comspec_);
  // The caller's values go in last and win: passing COMSPEC here overrides comspec_ for this one
  // run.
  for (const auto& [key, value] : env) full[key] = value;
  std::vector<std::string> argv = {bin_ + "/hopward"};
  argv.insert(argv.end(), args.begin(), args.end());
  return RunProgram(argv, {.Folder = root_, .Env = full});
}

std::string Routed(const std::string& from, const std::string& to) {
  return Message(from, to, std::string("*/* ") + kOwnHop + "@ 101/300");
}

}  // namespace hpw::e2e
