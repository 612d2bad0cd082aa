// ============================================================================
// The environment gate: the machine must run Windows 2000 or later and have
// the .NET Framework 2.0 directory under the Windows directory. Nothing has
// been written to disk when it refuses, so its end sequence cleans nothing.
// ============================================================================
#include "launcher/environment.h"

#include <string.h>

#include "launcher/end_sequence.h"
#include "launcher/messages.h"
#include "launcher/state.h"
#include "platform/platform.h"
#include "runtime/ansi_chars.h"
#include "runtime/env_var.h"
#include "runtime/message.h"
#include "runtime/paths.h"

namespace {
constexpr int kCodeUnknown = 100;
constexpr int kCodeWindows2000 = 50;
constexpr char kDotNetDirectory[] = "Microsoft.NET\\Framework\\v2.0.50727";

// The sizes GetVersionExA tells the two records apart by.
static_assert(sizeof(OSVERSIONINFOA) == 148, "OSVERSIONINFOA is 148 bytes");
static_assert(sizeof(OSVERSIONINFOEXA) == 156, "OSVERSIONINFOEXA is 156 bytes");
}  // namespace

// ---- The version ------------------------------------------------------------------

int OSVersionCodeOf(uint32_t platformId, uint32_t major, uint32_t minor, int workstation) {
  if (platformId == VER_PLATFORM_WIN32_WINDOWS) {
    // 95, 98 and Me all report major 4; the minor version alone tells them.
    switch (minor) {
      case 0: return 10;
      case 10: return 30;
      case 90: return 40;
      default: return kCodeUnknown;
    }
  }
  if (platformId != VER_PLATFORM_WIN32_NT) return kCodeUnknown;
  switch (major) {
    case 3: return 5;
    case 4: return 20;
    case 5:
      if (minor == 0) return 50;
      if (minor == 1) return 60;
      if (minor == 2) return workstation ? 60 : 65;  // XP x64 is 5.2 too
      return kCodeUnknown;
    case 6:
      if (minor == 0) return workstation ? 70 : 75;
      if (minor == 1) return workstation ? 80 : 75;
      return kCodeUnknown;
    default: return kCodeUnknown;
  }
}

int GetOSVersionCode() {
  OSVERSIONINFOA info;
  memset(&info, 0, sizeof info);
  info.dwOSVersionInfoSize = sizeof info;
  if (!GetVersionExA(&info)) return kCodeUnknown;
  int workstation = 0;
  if (info.dwPlatformId == VER_PLATFORM_WIN32_NT) {
    // The product type is only in the extended record, which NT 4.0 before
    // its sixth service pack refuses: such a system counts as a server, and
    // its code does not depend on that.
    OSVERSIONINFOEXA extended;
    memset(&extended, 0, sizeof extended);
    extended.dwOSVersionInfoSize = sizeof extended;
    if (GetVersionExA(reinterpret_cast<OSVERSIONINFOA*>(&extended)) &&
        extended.wProductType == VER_NT_WORKSTATION)
      workstation = 1;
  }
  return OSVersionCodeOf(info.dwPlatformId, info.dwMajorVersion, info.dwMinorVersion,
                         workstation);
}

// ---- The environment ----------------------------------------------------------------

String DotNetFrameworkPath(const char* windowsDirectory) {
  String path(windowsDirectory);
  if (LastCharacter(path.c_str(), path.length()) != '\\') path.Append('\\');
  path.Append(kDotNetDirectory);
  return path;
}

// ---- The gate ----------------------------------------------------------------------

const char* EnvironmentRefusal() {
  if (GetOSVersionCode() < kCodeWindows2000) return kTextOldWindows;
  String windir = GetEnvVar("WINDIR");
  String dotNet = DotNetFrameworkPath(windir.c_str());
  // Only a directory will do: a file of that name fails like nothing at all.
  if (QueryFileSize(dotNet.c_str()) != kIsDirectory) return kTextNoDotNet;
  return nullptr;
}

void CheckEnvironment() {
  const char* refusal = EnvironmentRefusal();
  if (!refusal) return;
  ShowMessage(Launcher().title.c_str(), refusal, kStyleWarning);
  EndSequence();
}
