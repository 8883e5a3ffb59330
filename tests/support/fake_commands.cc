/*
 * Stands in for the command interpreter and the archivers in tests. While a FakeCommands object
 * lives, its table receives each command tail; RunTail records it, counts it per program, looks up
 * a planned step for that count and then erases, extracts or packs on real files in the current
 * folder. Bundles have a simple format of their own behind a zip or ARC signature, written by
 * FakeBundle and read by FakeBundleMembers. A step can act before and after the work, skip it, or
 * replace the answer line, the status or the way the program ended.
 */
#include "support/fake_commands.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "handoff/archiver_handoff.h"
#include "platform/dos_error.h"
#include "platform/file_identity.h"
#include "platform/file_ops.h"

namespace hpw::testing {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kZipSignature("PK\x03\x04", 4);
// The literal is split because a hex escape takes every hex digit after it: written in one piece,
// F and A would become part of \x08.
constexpr std::string_view kArcSignature(
    "\x1a\x08"
    "FA",
    4);

// A file that cannot be opened reads as empty, which FakeBundleMembers then refuses for want of a
// signature.
std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// Splits at white space only, with no quoting, so a redirection such as >txt is a word of its own.
std::vector<std::string> Words(const std::string& tail) {
  std::vector<std::string> words;
  std::istringstream in(tail);
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// A DOS path of the command line as a host path from the current folder:
// the DOS layer makes its files and folders under upper-case names.
std::string HostPathOf(std::string dos_path) {
  // For example, ..\b0aaa300.101 becomes ../B0AAA300.101.
  std::replace(dos_path.begin(), dos_path.end(), '\\', '/');
  std::transform(dos_path.begin(), dos_path.end(), dos_path.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return dos_path;
}

std::optional<FileIdentity> IdentityOf(const std::string& host_path) {
  FileIdentity identity;
  if (ActiveFileOps().Identify(host_path.c_str(), &identity) != kDosOk) return std::nullopt;
  return identity;
}

// The archivers' check: the name still names the bundle the walk read.
// Empty when it does, else the answer word.
std::string WhyNotTheBundleRead(const std::string& host_path) {
  // Without an expected identity in the environment there is nothing to compare, and the bundle is
  // accepted.
  const char* expected = std::getenv(handoff::kBundleIdentityVariable);
  if (expected == nullptr) return "";
  const std::optional<FileIdentity> found = IdentityOf(host_path);
  if (!found) return std::string(handoff::OutcomeWord(handoff::ArchiverOutcome::kGone));
  const std::optional<FileIdentity> read = ParseIdentityText(expected);
  // An expected identity that cannot be parsed counts as a changed bundle, not as a missing check.
  if (!read || !SameIdentity(*found, *read))
    return std::string(handoff::OutcomeWord(handoff::ArchiverOutcome::kChanged));
  return "";
}

// The answer an archiver writes where the walk asked for one; the step's
// own line in its place.
void Answer(std::string line, const FakeStep* step) {
  const char* path = std::getenv(handoff::kNewBundleVariable);
  if (path == nullptr) return;
  if (step != nullptr && step->AnswerLine) line = *step->AnswerLine;
  // An empty line writes no file, so a step can play an archiver that gives no answer by setting
  // an empty AnswerLine.
  if (!line.empty()) WriteBytes(path, line + "\r\n");
}

std::string FailedAnswer(const std::string& why) {
  return std::string(handoff::OutcomeWord(handoff::ArchiverOutcome::kFailed)) + " " + why;
}

// DOS patterns of the form "M*.*": the first letter decides.
bool MatchesAny(const std::string& name, const std::vector<std::string>& patterns) {
  for (const std::string& pattern : patterns) {
    if (!pattern.empty() && !name.empty() && std::toupper(name[0]) == std::toupper(pattern[0]))
      return true;
  }
  return false;
}

ProgramOutcome Ended(int status) {
  ProgramOutcome outcome;
  outcome.Started = true;
  outcome.Exited = true;
  outcome.Status = status;
  return outcome;
}

// What one extraction leaves for RunTail to deliver: the listing goes into TXT, the answer into
// the file the walk named, and the status into the outcome.
struct Extraction {
  std::vector<std::string> Listing;
  int Status = 0;
  std::string Answer;
};

// "/c pkunzip ..\NAME M*.* B*.* G*.* >txt", run in the work folder.
Extraction Extract(const std::vector<std::string>& words, bool is_zip) {
  Extraction done;
  // Word 0 is /c and word 1 the program, so the archive is word 2; at() throws if the tail is too
  // short.
  const std::string archive = words.at(2);
  const std::string host_path = HostPathOf(archive);
  const char* const* banner = is_zip ? listing::kPkunzipBanner : listing::kPkxarcBanner;
  for (int i = 0; i < listing::kBannerLines; ++i) done.Listing.push_back(banner[i]);
  auto summary = [&](const std::string& text) {
    done.Listing.push_back(is_zip ? listing::ZipSummaryLine(archive, text)
                                  : listing::ArcSummaryLine(archive, text));
  };
  // Checked before the bundle is read, so a bundle that is gone or changed extracts nothing and
  // ends with status 2.
  const std::string why = WhyNotTheBundleRead(host_path);
  if (!why.empty()) {
    summary("the bundle is " + why);
    done.Status = 2;
    done.Answer = why;
    return done;
  }
  const std::optional<std::vector<FakeMember>> members = FakeBundleMembers(ReadBytes(host_path));
  if (!members) {
    const std::string problem = is_zip ? "not a zip archive" : "not an ARC archive";
    summary(problem);
    done.Status = 2;
    done.Answer = FailedAnswer(problem);
    return done;
  }
  // On success the answer is the identity of the bundle that was read; the failing paths above
  // have put a reason there instead.
  done.Answer = IdentityText(IdentityOf(host_path).value());
  std::vector<std::string> patterns;
  for (size_t i = 3; i < words.size() && words[i][0] != '>'; ++i) patterns.push_back(words[i]);
  // Member lines are gathered apart because the summary goes above them in the listing, but its
  // count of extracted members is known only after the loop.
  std::vector<std::string> lines;
  int extracted = 0;
  const char* tool = is_zip ? "pkunzip" : "pkxarc";
  for (const FakeMember& member : *members) {
    if (!MatchesAny(member.Name, patterns)) continue;
    // A scrambled member gives a warning and status 1 in both formats, but only zip skips it; the
    // ARC member is still written out and counted. A zip of 3 matching members with 1 scrambled
    // reports 3 members, 2 extracted.
    if (member.Scrambled) {
      done.Status = 1;
      lines.push_back(listing::WarningLine(tool, is_zip ? listing::EncryptedWarning(member.Name)
                                                        : listing::CrcFailureWarning(member.Name)));
      if (is_zip) continue;
    }
    WriteBytes(member.Name, member.Bytes);
    lines.push_back("  Extracting: " + member.Name);
    ++extracted;
  }
  summary(std::to_string(members->size()) + " members, " + std::to_string(extracted) +
          " extracted");
  done.Listing.insert(done.Listing.end(), lines.begin(), lines.end());
  return done;
}

// "/c pkzip -m- NAME x\*.* >nul", run in the folder of the bundle: the
// files of the work folder take the place of the members of their names,
// or are added, and are moved out of the work folder.
int Pack(const std::vector<std::string>& words, bool is_zip, const FakeStep* step) {
  // The option -m- is word 2 here, so the bundle is word 3.
  const std::string host_path = HostPathOf(words.at(3));
  const std::string why = WhyNotTheBundleRead(host_path);
  if (!why.empty()) {
    Answer(why, step);
    return 1;
  }
  // A bundle that is missing or cannot be parsed counts as having no members, so packing makes a
  // new one from the work files alone.
  std::vector<FakeMember> members =
      FakeBundleMembers(ReadBytes(host_path)).value_or(std::vector<FakeMember>{});
  // Files are only noted here and removed once the new bundle is in place, so an exception on the
  // way leaves them in the work folder.
  std::vector<fs::path> moved;
  for (const fs::directory_entry& entry : fs::directory_iterator("X")) {
    if (!entry.is_regular_file()) continue;
    FakeMember file{entry.path().filename().string(), ReadBytes(entry.path().string())};
    auto same = std::find_if(members.begin(), members.end(),
                             [&](const FakeMember& m) { return m.Name == file.Name; });
    if (same != members.end()) {
      *same = file;
    } else {
      members.push_back(file);
    }
    moved.push_back(entry.path());
  }
  // A folder is listed in no fixed order; sorting by name makes the bundle's bytes depend on its
  // members alone.
  std::sort(members.begin(), members.end(),
            [](const FakeMember& a, const FakeMember& b) { return a.Name < b.Name; });
  // The new bundle is written under another name and then renamed over the old one, so the
  // bundle's name does not lead to a half-written file.
  const std::string temporary = host_path + ".fake-new";
  WriteBytes(temporary, FakeBundle(is_zip ? FakeFormat::kZip : FakeFormat::kArc, members));
  fs::rename(temporary, host_path);
  for (const fs::path& file : moved) fs::remove(file);
  // Asked for after the rename, so that the answer identifies the new bundle and not the one that
  // was replaced.
  Answer(IdentityText(IdentityOf(host_path).value()), step);
  return 0;
}

}  // namespace

// Each member is its name, a NUL, S or - for scrambled or not, the size in decimal, a NUL and the
// bytes. A member A holding xyz is stored as A, NUL, -3, NUL, xyz. The size lets the content hold
// NUL bytes; a name cannot.
std::string FakeBundle(FakeFormat format, const std::vector<FakeMember>& members) {
  std::string bytes(format == FakeFormat::kZip ? kZipSignature : kArcSignature);
  for (const FakeMember& member : members) {
    bytes += member.Name + '\0' + (member.Scrambled ? 'S' : '-') +
             std::to_string(member.Bytes.size()) + '\0' + member.Bytes;
  }
  return bytes;
}

// Reads back what FakeBundle wrote. A signature with nothing after it is a bundle of no members,
// while a wrong signature or a member cut short gives nullopt.
std::optional<std::vector<FakeMember>> FakeBundleMembers(const std::string& bytes) {
  const std::string_view head = std::string_view(bytes).substr(0, 4);
  if (head != kZipSignature && head != kArcSignature) return std::nullopt;
  std::vector<FakeMember> members;
  size_t at = 4;
  // With the member A holding xyz, at is 4, the name ends at 5, the flag is at 6, the size 3 is at
  // 7 and its NUL at 8; the content takes 9 to 11 and at moves on to 12, the end.
  while (at < bytes.size()) {
    const size_t name_end = bytes.find('\0', at);
    if (name_end == std::string::npos || name_end + 1 >= bytes.size()) return std::nullopt;
    FakeMember member;
    member.Name = bytes.substr(at, name_end - at);
    member.Scrambled = bytes[name_end + 1] == 'S';
    const size_t size_end = bytes.find('\0', name_end + 2);
    if (size_end == std::string::npos) return std::nullopt;
    const size_t size = std::stoul(bytes.substr(name_end + 2, size_end - name_end - 2));
    // Without this check substr would quietly return a shorter content for a bundle that was cut
    // off.
    if (size_end + 1 + size > bytes.size()) return std::nullopt;
    member.Bytes = bytes.substr(size_end + 1, size);
    members.push_back(member);
    at = size_end + 1 + size;
  }
  return members;
}

FakeCommands::FakeCommands() {
  table_.Run = &FakeCommands::Run;
  // Run is a plain function and finds its object through State, so the object must stay where it
  // is while the table is installed.
  table_.State = this;
  InstallCommandTable(&table_);
}

FakeCommands::~FakeCommands() { InstallCommandTable(nullptr); }

// Plans the nth call of a program, counted from 1, and returns the empty step for the caller to
// fill in. The name has to be in lower case, since RunTail lowers the name it looks up.
FakeStep& FakeCommands::On(std::string_view program, int nth) {
  plan_.push_back({std::string(program), nth, FakeStep{}});
  return plan_.back().Step;
}

std::string FakeCommands::TailText() const {
  std::string text;
  for (const std::string& tail : tails_) text += tail + "\n";
  return text;
}

// The first entry for a program and number wins, so planning the same call twice leaves the second
// step unused.
const FakeStep* FakeCommands::PlannedStep(const std::string& program, int nth) const {
  for (const Planned& planned : plan_) {
    if (planned.Program == program && planned.Nth == nth) return &planned.Step;
  }
  return nullptr;
}

ProgramOutcome FakeCommands::Run(void* state, const std::string&, const std::string& tail) {
  return static_cast<FakeCommands*>(state)->RunTail(tail);
}

ProgramOutcome FakeCommands::RunTail(const std::string& tail) {
  // Recorded before anything else, so TailText also shows commands that do nothing or fail.
  tails_.push_back(tail);
  const std::vector<std::string> words = Words(tail);
  const std::string program = words.size() > 1 ? Lower(words[1]) : "";
  // Each program has its own count: after one pkunzip and one erase, the next pkunzip is its
  // number 2.
  int nth = 1;
  auto count = std::find_if(counts_.begin(), counts_.end(),
                            [&](const auto& c) { return c.first == program; });
  if (count == counts_.end()) {
    counts_.emplace_back(program, 1);
  } else {
    nth = ++count->second;
  }
  const FakeStep* step = PlannedStep(program, nth);
  // Runs before the command touches a file, so a step can change or remove the bundle and have the
  // identity check notice.
  if (step != nullptr && step->Before) step->Before();
  int status = 0;
  // A skipped command leaves no listing and no answer, and still ends with status 0 unless the
  // step sets another.
  if (step == nullptr || !step->DoNothing) {
    if (program == "erase") {
      // Erasing a file that is not there is no error: remove returns false and the status stays 0.
      fs::remove(HostPathOf(words.at(2)));
    } else if (program == "pkunzip" || program == "pkxarc") {
      Extraction done = Extract(words, program == "pkunzip");
      // Keeps only the banner, as if the listing broke off before the summary; the extracted files
      // and the answer are unaffected.
      if (step != nullptr && step->CutListing) done.Listing.resize(listing::kBannerLines);
      std::string text;
      for (const std::string& line : done.Listing) text += line + "\r\n";
      WriteBytes("TXT", text);
      Answer(done.Answer, step);
      status = done.Status;
    } else if (program == "pkzip" || program == "pkarc") {
      status = Pack(words, program == "pkzip", step);
    } else {
      // An unknown program, or a tail without one, fails with status 1.
      status = 1;
    }
  }
  // Runs when the files and the answer are written, but before the caller gets the outcome.
  if (step != nullptr && step->After) step->After();
  ProgramOutcome outcome = Ended(step != nullptr && step->Status ? *step->Status : status);
  // A signal overrides any status, planned or real: the program counts as started but not exited.
  if (step != nullptr && step->Signal != 0) {
    outcome.Exited = false;
    outcome.Status = 0;
    outcome.Signal = step->Signal;
  }
  return outcome;
}

}  // namespace hpw::testing
