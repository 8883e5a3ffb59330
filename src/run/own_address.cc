#include "run/own_address.h"

#include <string_view>

#include "platform/dos_error.h"
#include "platform/dos_file.h"
#include "platform/dos_path.h"
#include "platform/file_ops.h"
#include "platform/run_identity.h"
#include "run/setup_checks.h"
#include "run/setup_failure.h"
#include "text/visible_text.h"
#include "text/words.h"

namespace hpw {

namespace {

// Lines of the schedule file longer than this count with their first bytes.
constexpr size_t kLookedAtBytes = 80;

// One of the two numbers as the file gave it, and where.
struct AddressLine {
  const char* Prefix;  // "NET=" or "NODE="
  int LineNumber = 0;  // 0 while no such line was seen
  std::string Value;   // as written, blanks included
};

std::string_view WithoutBlanks(std::string_view value) {
  const size_t first = value.find_first_not_of(" \t");
  if (first == std::string_view::npos) return std::string_view();
  return value.substr(first, value.find_last_not_of(" \t") - first + 1);
}

// The number of a value, 0 when it is none; a value too long to hold
// counts as one past the largest.
int NumberOf(std::string_view digits) {
  if (digits.empty()) return 0;
  int number = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return 0;
    number = number * 10 + (c - '0');
    if (number > kLargestAddressNumber) return kLargestAddressNumber + 1;
  }
  return number;
}

bool IsAllDigits(std::string_view text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// Empty when the line gives a usable number; otherwise what is wrong.
std::string ProblemOf(const AddressLine& line) {
  const std::string shown = std::string(line.Prefix) + ShownText(line.Value);
  const std::string_view digits = WithoutBlanks(line.Value);
  const std::string at = "line " + std::to_string(line.LineNumber) + ": ";
  if (!IsAllDigits(digits)) return at + shown + " is not a number";
  const int number = NumberOf(digits);
  if (number == 0) return at + shown + " is zero";
  if (number > kLargestAddressNumber) {
    return at + shown + " is out of range (1 to " + std::to_string(kLargestAddressNumber) + ")";
  }
  return std::string();
}

BoundedString<3> ThreeDigits(const AddressLine& line) {
  const std::string number = std::to_string(NumberOf(WithoutBlanks(line.Value)));
  return BoundedString<3>(std::string(3 - number.size(), '0') + number);
}

void TakeAddressLine(std::string_view line, int line_number, AddressLine* net, AddressLine* node) {
  const std::string head = UpperCase(BoundedString<80>(line.substr(0, kLookedAtBytes))).Str();
  for (AddressLine* wanted : {net, node}) {
    const std::string_view prefix = wanted->Prefix;
    if (head.compare(0, prefix.size(), prefix) != 0) continue;
    wanted->LineNumber = line_number;
    wanted->Value = std::string(line.substr(prefix.size(), kLookedAtBytes - prefix.size()));
  }
}

std::string MissingLines(const AddressLine& net, const AddressLine& node) {
  if (net.LineNumber == 0 && node.LineNumber == 0) return "there is no NET= and no NODE= line";
  if (net.LineNumber == 0) return "there is no NET= line";
  return "there is no NODE= line";
}

std::string ScheduleAccessAdvice(const std::string& dos_name) {
  const std::string host = ResolveDosPath(dos_name).HostPath;
  const HostUser user = CurrentUser();
  HostFileInfo info;
  std::string why;
  if (ActiveFileOps().Stat(host.c_str(), &info) == kDosOk) {
    why = AccessProblem(user, info, 04, "read it") + "; ";
  }
  return why + "let " + UserLabel(user) + " read " + FullDosPath(dos_name) + " (chmod a+r " + host +
         ", or chown " + UserLabel(user) + " " + host + ")";
}

}  // namespace

OwnAddress AddressFromScheduleLines(const std::vector<std::string>& lines) {
  AddressLine net{"NET=", 0, std::string()};
  AddressLine node{"NODE=", 0, std::string()};
  for (size_t i = 0; i < lines.size(); ++i) {
    TakeAddressLine(lines[i], static_cast<int>(i + 1), &net, &node);
  }
  OwnAddress address;
  if (net.LineNumber == 0 || node.LineNumber == 0) {
    address.Problem = MissingLines(net, node);
    return address;
  }
  address.Problem = ProblemOf(net);
  if (address.Problem.empty()) address.Problem = ProblemOf(node);
  if (!address.Problem.empty()) return address;
  address.Net = ThreeDigits(net);
  address.Node = ThreeDigits(node);
  return address;
}

std::vector<std::string> ReadScheduleLines(const BoundedString<80>& home_dir) {
  TextFile schedule;
  AssignText(schedule, (home_dir + kScheduleFileName).View());
  const int opened = ResetText(schedule);
  // There but closed to us: GTPATH is right, the file's access is not.
  Check(opened, opened == kDosAccessDenied ? ScheduleAccessAdvice(schedule.Name)
                                           : ScheduleAdvice(home_dir.View()));
  std::vector<std::string> lines;
  std::string line;
  bool at_end = false;
  for (Check(EofText(schedule, &at_end)); !at_end; Check(EofText(schedule, &at_end))) {
    Check(ReadWholeLine(schedule, &line));
    // The reader ends a line at CR or CR LF; a file saved with LF alone
    // has its lines inside one.
    size_t start = 0;
    for (size_t lf = line.find('\n'); lf != std::string::npos; lf = line.find('\n', start)) {
      lines.push_back(line.substr(start, lf - start));
      start = lf + 1;
    }
    lines.push_back(line.substr(start));
  }
  Check(CloseText(schedule));
  return lines;
}

void ReadOwnAddress(RunContext& run) {
  const OwnAddress address = AddressFromScheduleLines(ReadScheduleLines(run.HomeDir));
  if (!address.Problem.empty()) {
    const std::string schedule = (run.HomeDir + kScheduleFileName).Str();
    RefuseSetUp({"cannot take the own address from", FullDosPath(schedule),
                 ResolveDosPath(schedule).HostPath, address.Problem,
                 "write the system's own address into it as two lines such as NET=101 and "
                 "NODE=205, each a number from 1 to " +
                     std::to_string(kLargestAddressNumber)});
  }
  run.OwnNet = address.Net;
  run.OwnNode = address.Node;
  run.OwnNetNode = run.OwnNet + "/" + run.OwnNode;
  run.OwnNodeDotNet = run.OwnNode + "." + run.OwnNet;
}

}  // namespace hpw
