// A library of the system, loaded from the system directory by its full
// path. Libraries that Windows does not always take from there (imagehlp,
// advapi32 on older systems) would otherwise be looked for beside the
// packed file first, where anyone who can put a file there could plant one.
#pragma once
#include "platform/platform.h"

// The library of this file name ("imagehlp.dll") in the system directory,
// the search for its own dependencies starting there too; null when there
// is none or the system directory cannot be told.
HMODULE LoadSystemLibrary(const char* fileName);
