// ============================================================================
// An environment variable: asked once for its size, then for its value.
// ============================================================================
#include "runtime/env_var.h"

#include "platform/platform.h"

String GetEnvVar(const char* name) {
  String value;
  DWORD need = GetEnvironmentVariableA(name, nullptr, 0);  // NUL included; 0: none
  if (!value.Reserve(need ? need - 1 : 0)) return value;
  DWORD got = GetEnvironmentVariableA(name, value.Buffer(), need ? need : 1);
  // The variable may have changed in between; only what fitted is kept.
  if (!need || got >= need) got = 0;
  value.SetLength(got);
  return value;
}
