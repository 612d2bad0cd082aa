// ============================================================================
// imagehlp's MakeSureDirectoryPathExists, as the stand-in's imagehlp.dll
// exports it: every missing directory of the path up to its last separator
// is created; what follows that separator is left alone.
// ============================================================================
#include <errno.h>
#include <sys/stat.h>

#include <string>

#include "platform/posix/attributes.h"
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
  for (size_t i = 1; i < native.size(); ++i) {
    if (native[i] != '/' || native[i - 1] == '/') continue;
    std::string prefix = native.substr(0, i);
    StandinReportChange(prefix);
    StandinForgetFacts();
    if (mkdir(prefix.c_str(), 0777) == 0) continue;
    struct stat st;
    // Existing directories are passed through, as links to them are: the
    // path is the caller's, and Windows follows junctions here too.
    if (errno == EEXIST && stat(prefix.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) continue;
    return FALSE;
  }
  return TRUE;
}
