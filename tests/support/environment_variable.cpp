/*
 * Reads and sets environment variables through the platform's own calls, so that a scope can
 * change one and have it put back.
 */
#include "support/environment_variable.h"

#include <stdlib.h>

#if defined(_WIN32)
#  include <windows.h>
#endif

namespace {
bool Read(const char* name, std::string* value) {
#if defined(_WIN32)
  char buffer[32768];
  DWORD n = GetEnvironmentVariableA(name, buffer, sizeof buffer);
  if (n == 0 || n >= sizeof buffer) return false;
  *value = buffer;
#else
  const char* v = getenv(name);
  if (!v) return false;
  *value = v;
#endif
  return true;
}
}  // namespace

void SetVariable(const char* name, const char* value) {
#if defined(_WIN32)
  SetEnvironmentVariableA(name, value);
#else
  if (value)
    setenv(name, value, 1);
  else
    unsetenv(name);
#endif
}

std::string Variable(const char* name) {
  std::string value;
  return Read(name, &value) ? value : std::string();
}

// Keeps only the pointer, so the name must outlive this object: the destructor uses it again.
SavedVariable::SavedVariable(const char* name) : name_(name) { had_ = Read(name, &value_); }

// Null removes a variable that Read did not find, rather than leaving it empty.
SavedVariable::~SavedVariable() { SetVariable(name_, had_ ? value_.c_str() : nullptr); }
