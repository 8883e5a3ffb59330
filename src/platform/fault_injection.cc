#include "platform/fault_injection.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos_error.h"
#include "platform/environment.h"
#include "platform/file_ops_layers.h"

namespace hpw {

namespace {

struct ArmedFault {
  FileOpKind Kind;
  int CallsLeft;  // the fault strikes when this reaches 0
  int Error;
  int Nth = 0;  // as armed, for the line that tells of the strike
  bool Tell = false;
};

std::vector<ArmedFault> g_faults;

// An errno that says what the DOS error says, for callers that word their
// own reasons from errno.
int HostErrnoFor(int dos_error) {
  switch (dos_error) {
    case kDosFileNotFound:
    case kDosPathNotFound: return ENOENT;
    case kDosAccessDenied: return EACCES;
    case kDosFileExists: return EEXIST;
    case kDosHeapExhausted: return ENOMEM;
    default: return EIO;
  }
}

// Counts the call of a kind and answers the error of a fault that strikes now.
int FaultFor(FileOpKind kind) {
  int error = 0;
  for (auto it = g_faults.begin(); it != g_faults.end();) {
    if (it->Kind == kind && --it->CallsLeft == 0) {
      error = it->Error;
      if (it->Tell) {
        std::fprintf(stderr, "test fault: call %d of %s answered error %d\n", it->Nth,
                     FileOpName(kind), error);
      }
      it = g_faults.erase(it);
    } else {
      ++it;
    }
  }
  if (error != 0) errno = HostErrnoFor(error);
  return error;
}

template <auto Field, FileOpKind Kind, typename Operation>
struct FailingAs;
template <auto Field, FileOpKind Kind, typename... Args>
struct FailingAs<Field, Kind, int (*)(Args...)> {
  static int Call(Args... args) {
    if (int error = FaultFor(Kind)) return error;
    return (InstalledFileOps().*Field)(args...);
  }
};
template <auto Field, FileOpKind Kind>
using Failing =
    FailingAs<Field, Kind, std::remove_cvref_t<decltype(std::declval<const FileOps&>().*Field)>>;

// A failed close still gives the handle back, as the host's close does.
int FailingClose(int handle) {
  if (int error = FaultFor(kOpClose)) {
    InstalledFileOps().Close(handle);
    return error;
  }
  return InstalledFileOps().Close(handle);
}

constexpr FileOps FaultingTable() {
  FileOps ops = {
#define HPW_FAILING(name) .name = Failing<&FileOps::name, kOp##name>::Call,
      HPW_FILE_OPERATIONS(HPW_FAILING)
#undef HPW_FAILING
  };
  ops.Close = FailingClose;
  return ops;
}

constexpr FileOps kFaultingFileOps = FaultingTable();

// KIND as a name or a number.
bool ParseKind(std::string_view text, FileOpKind* kind) {
  if (FileOpKindNamed(text, kind)) return true;
  if (text.empty() || text.size() > 3) return false;
  int number = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    number = number * 10 + (c - '0');
  }
  if (number >= kOpKindCount) return false;
  *kind = static_cast<FileOpKind>(number);
  return true;
}

}  // namespace

const FileOps& FaultingFileOps() { return kFaultingFileOps; }

void InjectFault(FileOpKind kind, int nth, int dos_error) {
  if (nth < 1) nth = 1;
  g_faults.push_back(ArmedFault{kind, nth, dos_error});
}

void ClearFaults() { g_faults.clear(); }

int ArmedFaultCount() { return static_cast<int>(g_faults.size()); }

void ArmFaultFromEnvironment() {
  const std::string value = GetEnvironment("HPW_TEST_FAULT");
  RemoveEnvironment("HPW_TEST_FAULT");
  if (value.empty()) return;
  const size_t comma = value.find(',');
  FileOpKind kind = kOpOpen;
  int nth = 0, error = 0, used = 0;
  const bool kind_read =
      comma != std::string::npos && ParseKind(std::string_view(value).substr(0, comma), &kind);
  if (!kind_read || std::sscanf(value.c_str() + comma + 1, "%d,%d%n", &nth, &error, &used) != 2 ||
      comma + 1 + static_cast<size_t>(used) != value.size() || nth < 1 || error <= 0) {
    std::fprintf(stderr, "test fault: HPW_TEST_FAULT=%s is not KIND,NTH,ERROR; no fault armed\n",
                 value.c_str());
    return;
  }
  g_faults.push_back(ArmedFault{kind, nth, error, nth, true});
}

}  // namespace hpw
