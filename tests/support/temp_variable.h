// The variable that names the temporary directory, for tests that point the
// code under test at a directory of their own: TMPDIR on Linux, TMP under
// Windows (read before TEMP).
#pragma once
#include "support/environment_variable.h"

#if defined(_WIN32)
constexpr char kTempVariable[] = "TMP";
#else
constexpr char kTempVariable[] = "TMPDIR";
#endif

// A null value removes it.
inline void SetTempVariable(const char* value) { SetVariable(kTempVariable, value); }

// Keeps the temporary-directory variable of the process as it was.
class TempVariableGuard : public SavedVariable {
 public:
  TempVariableGuard() : SavedVariable(kTempVariable) {}
};
