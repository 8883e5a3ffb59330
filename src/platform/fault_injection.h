// For tests only, and built only into test builds: makes the nth call of a
// kind of file operation answer a chosen DOS error without touching the
// host. The failing call sets an errno that matches its DOS error, so that
// callers that word their own reasons from errno keep doing so.
#pragma once

#include "platform/file_ops.h"

namespace hpw {

// Makes the nth call (counting from 1, from now on) of the given kind answer
// dos_error. Several faults may be armed at once.
void InjectFault(FileOpKind kind, int nth, int dos_error);
void ClearFaults();

// How many armed faults have not struck yet.
int ArmedFaultCount();

// For tests of a whole program: arms the fault that the environment
// variable HPW_TEST_FAULT names as "KIND,NTH,ERROR" (KIND an operation's
// name as FileOpName spells it, in any case, or its FileOpKind number; the
// call counting from 1; the DOS error it answers), and removes the variable
// so that the programs this one starts run without it. When the fault
// strikes, a line on standard error says so. Unset or empty: nothing is
// armed; a value of another form is refused on standard error.
void ArmFaultFromEnvironment();

}  // namespace hpw
