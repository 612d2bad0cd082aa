// The one door to the operating system. The launcher's code calls the Windows
// API by its own names; on Windows this header brings the real system headers,
// elsewhere our own declarations, served by the stand-in in platform/posix/.
// No other file of launcher/, package/ or runtime/ includes a system header
// that names the platform.
#pragma once

#if defined(_WIN32)
#  ifndef WIN32_LEAN_AND_MEAN
#    define WIN32_LEAN_AND_MEAN
#  endif
#  ifndef NOMINMAX
#    define NOMINMAX
#  endif
#  include <windows.h>
#  include <commctrl.h>
#  include <objbase.h>
#  include <shellapi.h>
#  define ZIPSTUB_WIN32 1
#else
#  include "platform/posix/win_types.h"
#  include "platform/posix/win_kernel.h"
#  include "platform/posix/win_files.h"
#  include "platform/posix/win_process.h"
#  include "platform/posix/win_user.h"
#  define ZIPSTUB_WIN32 0
#endif

// imagehlp's MakeSureDirectoryPathExists, reached through LoadLibraryA and
// GetProcAddress on both builds (never imported statically).
typedef BOOL(WINAPI* MakeSureDirectoryPathExistsFn)(const char* path);
// kernel32's GetLongPathNameA, looked up at run time: Windows 95 lacks it.
typedef DWORD(WINAPI* GetLongPathNameAFn)(const char* shortPath, char* longPath, DWORD size);

// The wide file calls of the tree removal, looked up at run time in kernel32:
// a static import of them would keep the launcher from loading on Windows 95.
typedef HANDLE(WINAPI* FindFirstFileWFn)(LPCWSTR pattern, LPWIN32_FIND_DATAW data);
typedef BOOL(WINAPI* FindNextFileWFn)(HANDLE search, LPWIN32_FIND_DATAW data);
typedef BOOL(WINAPI* DeleteFileWFn)(LPCWSTR path);
typedef BOOL(WINAPI* RemoveDirectoryWFn)(LPCWSTR path);
typedef BOOL(WINAPI* SetFileAttributesWFn)(LPCWSTR path, DWORD attributes);
