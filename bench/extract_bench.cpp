// Extracts a package the way the launcher does (a fresh work directory under
// the temporary directory, then the entry loop), without the launcher's fixed
// pauses and without starting anything. The work directory is left for the
// caller to look at and remove. Prints its path.
#include <stdio.h>

#include "launcher/extract_package.h"
#include "launcher/state.h"
#include "package/archive.h"
#include "runtime/files.h"
#include "runtime/heap.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: extract_bench PACKAGE (work directory under TMPDIR)\n");
    return 2;
  }
  HeapStartup();
  InitFileTable();
  ArchiveReset();
  static LauncherState state;
  SetLauncherState(&state);
  state.ownPath = argv[1];
  int ok = ExtractPackage();
  printf("%s\n", state.workDirectory.c_str());
  CloseAllFiles();
  return ok ? 0 : 1;
}
