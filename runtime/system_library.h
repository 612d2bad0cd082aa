// Where the launcher's process takes its libraries from: the system
// directory alone. A packed file is started from where it was downloaded,
// beside whatever else was downloaded there, and a library named like one
// of the system's would otherwise be looked for there first, by the
// launcher's own loads and by the system libraries' loads of theirs.
#pragma once
#include "platform/platform.h"

// Restricts the process's search for libraries to the system directory, as
// far as this Windows can: SetDefaultDllDirectories where it has it (from
// Windows 8, and 7 or Vista with update KB2533623), else SetDllDirectoryA("")
// (from XP SP1), which takes the current directory out of the search; both
// are looked up, as older Windows has neither. The first thing the process
// does.
void RestrictLibrarySearch();
// Gives the packaged program the search its own start would give it: what
// SetDllDirectoryA set is inherited by the processes started after it, so
// it is undone before the program starts. The launcher loads nothing of
// its own after that but shell32 for the fallback start, by full path.
void ReleaseLibrarySearch();

// The library of this file name ("imagehlp.dll") in the system directory,
// the search for its own dependencies starting there too; null when there
// is none or the system directory cannot be told.
HMODULE LoadSystemLibrary(const char* fileName);
// The function of that name in the process's kernel32, as a pointer of type
// Fn; null where this Windows lacks it. For the kernel32 calls that the
// import table may not name, since Windows 95 or NT 4 lack them
// (platform/platform.h).
FARPROC KernelProcedure(const char* name);
template <typename Fn>
Fn KernelCall(const char* name) {
  return reinterpret_cast<Fn>(reinterpret_cast<void*>(KernelProcedure(name)));
}
// What LoadSystemLibrary does. Test builds of the stub that must see a
// system without some library bring their own LoadSystemLibrary (in place
// of runtime/system_library.cpp) and take the others from here.
HMODULE LoadLibraryFromSystemDirectory(const char* fileName);
