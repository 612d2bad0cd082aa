// ============================================================================
// The stand-in's watch on the file system: one hook, told the native path of
// every call that is about to create, change or remove something.
// ============================================================================
#include "platform/posix/standin.h"

namespace {
StandinChangeHook g_hook = nullptr;
}  // namespace

void StandinSetChangeHook(StandinChangeHook hook) { g_hook = hook; }

void StandinReportChange(const std::string& nativePath) {
  if (g_hook) g_hook(nativePath.c_str());
}
