// Fuzz target: the input is a package archive. It is opened through the
// archive reader and every entry is extracted into a scratch work directory,
// exactly as the launcher does; afterwards nothing may exist outside that
// work directory, and the removal must leave nothing behind.
#include <dirent.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "launcher/extract_package.h"
#include "launcher/state.h"
#include "package/archive.h"
#include "runtime/files.h"
#include "runtime/heap.h"
#include "runtime/paths.h"

namespace {
std::string g_root;     // holds only the input file and the scratch temp dir
std::string g_input;    // the package
std::string g_temp;     // TMPDIR of the extraction: only $NokTemp...$ may appear

void Setup() {
  char tmpl[] = "/tmp/zipstub-fuzz-XXXXXX";
  if (!mkdtemp(tmpl)) abort();
  g_root = tmpl;
  g_input = g_root + "/package.zip";
  g_temp = g_root + "/t";
  if (mkdir(g_temp.c_str(), 0700) != 0) abort();
  setenv("TMPDIR", g_temp.c_str(), 1);
  HeapStartup();
  InitFileTable();
  ArchiveReset();
}

// Names directly in dir, "." and ".." left out.
std::string Listing(const std::string& dir, int* count) {
  std::string names;
  *count = 0;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) {
      if (!strcmp(e->d_name, ".") || !strcmp(e->d_name, "..")) continue;
      names += std::string(e->d_name) + " ";
      ++*count;
    }
    closedir(d);
  }
  return names;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (g_root.empty()) Setup();
  FILE* f = fopen(g_input.c_str(), "wb");
  if (!f) abort();
  fwrite(data, 1, size, f);
  fclose(f);

  LauncherState state;
  SetLauncherState(&state);
  state.ownPath = g_input.c_str();
  ExtractPackage();

  int inRoot = 0, inTemp = 0;
  std::string rootNames = Listing(g_root, &inRoot);
  std::string tempNames = Listing(g_temp, &inTemp);
  if (inRoot != 2 || inTemp > 1) {
    fprintf(stderr, "written outside the work directory: root [%s] temp [%s]\n",
            rootNames.c_str(), tempNames.c_str());
    abort();
  }
  if (inTemp == 1 && tempNames.compare(0, 8, "$NokTemp") != 0) {
    fprintf(stderr, "unexpected name in the temp directory: %s\n", tempNames.c_str());
    abort();
  }
  DeleteDirectoryTree(state.workDirectory.c_str(), "*.*", DeleteRecurse | DeleteForce);
  Listing(g_temp, &inTemp);
  if (inTemp != 0) {
    fprintf(stderr, "the work directory was not removed: %s\n", state.workDirectory.c_str());
    abort();
  }
  CloseAllFiles();
  SetLauncherState(nullptr);
  return 0;
}
