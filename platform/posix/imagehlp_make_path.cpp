// ============================================================================
// imagehlp's MakeSureDirectoryPathExists, as the stand-in's imagehlp.dll
// exports it: every missing directory of the path up to its last separator
// is created; what follows that separator is left alone.
// ============================================================================
#include <errno.h>
#include <sys/stat.h>

#include <string>

#include "platform/directory_prefixes.h"
#include "platform/posix/kernel32_attributes.h"
#include "platform/posix/standin.h"

BOOL WINAPI StandinMakeSureDirectoryPathExists(LPCSTR path) {
  if (!path) return FALSE;
  std::string native = StandinNativePath(path);
  if (native.empty()) return FALSE;
  // Most calls find the whole path there already (every entry of a package
  // asks for its directory): one look settles them.
  size_t last = native.find_last_of('/');
  if (last != std::string::npos && last > 0) {
    struct stat st;
    if (stat(native.substr(0, last).c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return TRUE;
  }
  // The native path is UTF-8 (or the ANSI code page of a single-byte locale):
  // every separator is a byte of its own.
  auto nextByte = [](const char* p) { return p + 1; };
  return MakeEachDirectory(&native[0], native.size(), nextByte, [](const char* prefix) {
           StandinReportChange(prefix);
           StandinForgetFacts();
           if (mkdir(prefix, 0777) == 0) return true;
           // Existing directories are passed through, as links to them are:
           // the path is the caller's, and Windows follows junctions here too.
           struct stat st;
           return errno == EEXIST && stat(prefix, &st) == 0 && S_ISDIR(st.st_mode);
         })
             ? TRUE
             : FALSE;
}
