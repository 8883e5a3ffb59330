// DOS error numbers and the run-time error report that ends the program.
#pragma once

#include <string_view>

#include "platform/code_place.h"

namespace hpw {

enum DosError : int {
  kDosOk = 0,
  kDosFileNotFound = 2,
  kDosPathNotFound = 3,
  kDosAccessDenied = 5,
  kDosSharingViolation = 32,
  kDosLockViolation = 33,
  kDosFileExists = 80,
  kDosReadPastEnd = 100,
  kDosWriteError = 101,
  kDosFileNotOpen = 103,
  // This system's own number, beside the file errors 100 to 106, which DOS
  // leaves unused: the entry is a pipe, a device or a socket, where a file
  // of bytes was to be read or written.
  kDosNotRegularFile = 110,
  // Also this system's own: a symbolic link met below an outbound folder,
  // which no operation follows.
  kDosLinkRefused = 111,
  // The device could not read what the file holds (the host's I/O error):
  // never the end of the file, which is 100.
  kDosReadFault = 161,
  kDosHeapExhausted = 203,
};

// Maps a host errno to the DOS number the rest of the system speaks.
int DosErrorFromErrno(int host_errno);

// Prints "Runtime error NNN at FILE:LINE." to standard output, writes the
// same line to the run's log when one is open (platform/runtime_error_log.h)
// and ends the process with NNN as exit status. Nothing else is tidied up
// but what the run registered for it (platform/runtime_error_log.h).
// Standard error first gets the words: what failed, and the advice when
// there is one.
[[noreturn]] void RuntimeError(int error, CodePlace where = CodePlace::current());
[[noreturn]] void RuntimeError(int error, std::string_view advice,
                               CodePlace where = CodePlace::current());

// Every file operation is followed at once by this test.
// True for the errors that say a file or folder is not there.
inline bool IsAbsence(int error) { return error == kDosFileNotFound || error == kDosPathNotFound; }

inline void Check(int error, CodePlace where = CodePlace::current()) {
  if (error != kDosOk) RuntimeError(error, where);
}

// The same, for a step where a failure is most often a set-up mistake: the
// advice says what to do about it.
inline void Check(int error, std::string_view advice, CodePlace where = CodePlace::current()) {
  if (error != kDosOk) RuntimeError(error, advice, where);
}

}  // namespace hpw
