#include "launcher/extract_package.h"

#include "launcher/state.h"
#include "launcher/workdir.h"
#include "package/archive.h"
#include "package/extract.h"

int ExtractPackage() {
  LauncherState& state = Launcher();
  state.workDirectory = CreateWorkDirectory();
  if (state.workDirectory.empty()) return 0;
  if (!ArchiveOpen(state.ownPath.c_str())) return 0;  // nothing is open: no ArchiveClose

  // An archive without entries still gets one attempt, which fails inside
  // the extraction without writing anything; it does not count against the
  // package, which is merely empty.
  unz_global_info info = {};
  int hasEntries = ArchiveGetInfo(&info) == UNZ_OK && info.number_entry > 0;
  ArchiveFirstEntry();

  // A package whose entries do not all arrive would start a half-extracted
  // program: any failed entry fails the whole package.
  int failed = 0;
  int r;
  do {
    if (ArchiveExtractEntry(state.workDirectory.c_str(), 1) != 0 && hasEntries) failed = 1;
    r = ArchiveNextEntry();
  } while (r == UNZ_OK);
  // Walking off the list ends with -100; anything else is a damaged
  // directory behind the entries extracted so far.
  if (r != UNZ_END_OF_LIST_OF_FILE && hasEntries) failed = 1;

  ArchiveClose();
  return failed ? 0 : 1;
}
