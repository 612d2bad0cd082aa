// Everything the packer can tell about a packed file without running it:
// the stub image, the archive as the launcher finds it, trailer and
// signature, each entry as the launcher would write it, the program it
// would start, and what keeps it from running exactly as packed. The
// modes --list, --verify and --extract read from here.
#pragma once
#include <stdint.h>

#include <string>
#include <vector>

#include "tools/pack/host/byte_file.h"
#include "tools/pack/image/stub_image.h"
#include "tools/pack/rules/launcher_names.h"
#include "tools/pack/rules/launcher_rules.h"
#include "tools/pack/rules/start_choice.h"
#include "tools/pack/view/archive_scan.h"
#include "tools/pack/view/entry_data.h"

namespace pack {

struct ViewEntry {
  StoredEntry stored;
  LauncherName name;
  std::string openProblem;  // why its data does not even open, or ""
  bool dataRead = false;
  DataCheck data;
};

struct TrailerFacts {
  bool present = false;  // four bytes behind the archive, before any signature
  uint32_t value = 0;
  bool agrees = false;   // it holds the archive's length
};

struct SignatureFacts {
  bool present = false;
  bool behindArchive = false;  // after the archive (and trailer), as signing last puts it
  uint64_t offset = 0, size = 0;
  uint64_t gap = 0;  // bytes between the trailer (or archive) and the signature
};

struct PackageView {
  std::string ownName;  // the packed file's name, UTF-8
  ImageFacts image;
  LauncherRules rules;  // of the launcher in front of the archive
  ArchiveScan scan;
  uint64_t archiveLength = 0;  // from its start to the end of its end record
  TrailerFacts trailer;
  SignatureFacts signature;
  uint64_t afterArchive = 0;   // bytes behind the archive (trailer, padding, signature)
  std::vector<ViewEntry> entries;
  StartChoice start;
  // The longest temporary directory, with its '\\', below which the
  // launcher writes every path of the package (and makes a work directory).
  size_t tempLimit = kPathReach - kLongestWorkDirectoryName - 3;
  std::vector<std::string> problems;  // the launcher would not run it as packed
  std::vector<std::string> warnings;  // it would, but something may surprise
};

// The work directory length that the path warning assumes: a temporary
// directory of 64 characters with the longest work directory name. A
// user's on Windows 7 with a long name is that long:
// "C:\Users\<name>\AppData\Local\Temp\".
constexpr size_t kLongWorkDirectory = 64 + kLongestWorkDirectoryName;

// readAllData: read and check every entry's data (--verify); else only
// ProgStart.name's. Throws Failure when the file is no packed file at all.
PackageView ViewPackage(ByteFile& file, unsigned oemCodePage, bool readAllData);

// Why the stub is not one of ours ("it has no version resource"), for a
// stub that is not.
std::string NotOursText(const ImageFacts& image);

// Why the launcher refuses the entry before its data (its name, with what
// it was stored as where the conversion changed it; or what keeps its data
// from opening), or "".
std::string EntryRefusal(const ViewEntry& e, const LauncherRules& rules);

// How an entry is named in messages: its converted name, or its stored
// bytes where they do not convert.
std::string EntryLabel(const ViewEntry& e);

}  // namespace pack
