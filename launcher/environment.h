// The machine's requirements: Windows 2000 or later, and the .NET Framework
// 2.0 directory under the Windows directory.
#pragma once
#include <stdint.h>

#include "runtime/env_var.h"
#include "runtime/text.h"

// Returns only when both requirements hold; otherwise shows the warning box
// and runs the end sequence.
void CheckEnvironment();
// The version code of the running Windows (50 for 2000; 100 for anything
// later or unknown).
int GetOSVersionCode();
// The table behind GetOSVersionCode, as a function of what GetVersionExA gave.
int OSVersionCodeOf(uint32_t platformId, uint32_t major, uint32_t minor, int workstation);
// The directory whose presence stands for the .NET Framework 2.0: the
// Windows directory with one '\' between it and Microsoft.NET\...
String DotNetFrameworkPath(const char* windowsDirectory);
// The text of the warning box when the machine does not qualify (the
// version is tested first), or null when it does. CheckEnvironment's
// decision, without the box and the end.
const char* EnvironmentRefusal();
