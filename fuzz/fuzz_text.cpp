// Fuzz target: the input is the content of a start-name file, read line by
// line through the file layer, and each line (and the whole input as a
// string) goes through the path rules. Lines must come back as the input
// split at LF, CR LF, CR and NUL, with nothing lost or invented.
//
// Each line is also an entry name as the packer gets it (UTF-8), once for a
// file and once for a directory: what the packer takes, it writes into an
// archive, and the launcher must extract every such entry, under the name
// the packer was given. A name the packer writes but the launcher refuses
// would be a package that fails on every machine.
#include <ctype.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>
#include <string>
#include <unordered_set>
#include <vector>

#include "fuzz/scratch.h"
#include "package/archive.h"
#include "package/entry_name.h"
#include "package/extract.h"
#include "runtime/files.h"
#include "runtime/heap.h"
#include "runtime/paths.h"
#include "tools/pack/host/dos_time.h"
#include "tools/pack/host/failure.h"
#include "tools/pack/options.h"
#include "tools/pack/write/entry.h"
#include "tools/pack/write/plan.h"
#include "tools/pack/write/zip_writer.h"

namespace {
std::string g_dir;      // scratch: the start-name file, the archive, the extraction
std::string g_path;     // the start-name file
std::string g_archive;  // what the packer writes
std::string g_work;     // where the launcher extracts: entry k into g_work/k/

void Setup() {
  // The stand-in's OEM code page follows the locale: 866 under Russian, the
  // packer's default, which pairs with the stand-in's ANSI code page 1251.
  setenv("LC_ALL", "ru_RU.UTF-8", 1);
  g_dir = scratch::Make("zipstub-fuzz-text");
  g_path = g_dir + "/ProgStart.name";
  g_archive = g_dir + "/package.zip";
  g_work = g_dir + "/w";
  HeapStartup();
  InitFileTable();
  ArchiveReset();
}

// The lines the file layer must give, by the same rules written plainly.
void ExpectedLines(const uint8_t* data, size_t size, std::string* lines, size_t* count) {
  std::string cur;
  *count = 0;
  for (size_t i = 0; i < size; ++i) {
    uint8_t b = data[i];
    if (b == 0 || b == '\n' || b == '\r') {
      if (b == '\r' && i + 1 < size && data[i + 1] == '\n') ++i;
      lines[(*count)++] = cur;
      cur.clear();
    } else {
      cur += static_cast<char>(b);
    }
  }
  if (!cur.empty()) lines[(*count)++] = cur;
}

void CheckPathRules(const char* text) {
  String file = GetFileNamePart(text);
  String dir = GetDirectoryPart(text);
  // Both halves are pieces of the text; neither is longer than it.
  size_t n = strlen(text);
  if (file.length() > n || dir.length() > n) abort();
  if (dir.length() && !strstr(text, dir.c_str())) abort();
  if (file.length() && !strstr(text, file.c_str())) abort();
  // A name taken as safe never climbs out, by Windows' reading of it: ".."
  // and components that are ".." once their trailing dots and spaces are
  // gone step up, the rest step down. It holds no drive or stream colon, no
  // character that Windows file names cannot hold, and no device name.
  std::string name(text);
  for (char& c : name)
    if (c == '/') c = '\\';
  for (unsigned codePage : {1251u, 1252u}) {
    if (!EntryNameIsSafe(name.c_str(), codePage)) continue;
    if (strpbrk(text, ":\"<>|?*")) abort();
    for (const char* p = text; *p; ++p)
      if (static_cast<unsigned char>(*p) < 32) abort();
    int depth = 0;
    size_t start = 0;
    while (start <= name.size()) {
      size_t end = name.find('\\', start);
      if (end == std::string::npos) end = name.size();
      std::string part = name.substr(start, end - start);
      while (!part.empty() && (part.back() == '.' || part.back() == ' ')) part.pop_back();
      bool climbs = name.compare(start, end - start, "..") == 0 ||
                    (part.empty() && name.compare(start, 2, "..") == 0);
      if (climbs && --depth < 0) abort();
      if (!climbs && !part.empty()) ++depth;
      std::string stem = part.substr(0, part.find('.'));
      while (!stem.empty() && stem.back() == ' ') stem.pop_back();
      for (char& c : stem) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
      for (const char* device : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"})
        if (stem == device) abort();
      if (stem.size() == 4 && (stem.compare(0, 3, "COM") == 0 || stem.compare(0, 3, "LPT") == 0) &&
          isdigit(static_cast<unsigned char>(stem[3])))
        abort();
      start = end + 1;
    }
  }
}

// ---- The packer's names, read by the launcher -------------------------------------
// Where the launcher's paths end: MAX_PATH less the terminator, a directory
// with the "*.*" that its removal searches it with. No work directory is
// shorter than "C:\$NokTemp0$\" (TEMP at a drive's root).
constexpr size_t kPathReach = 259;
constexpr size_t kShortestWorkDirectory = 14;
// The stand-in's file system holds components of at most 255 bytes of
// UTF-8, where Windows counts 255 UTF-16 units: longer ones are not judged.
constexpr size_t kNativeComponent = 255;

struct Packed {
  std::string line;  // as the packer was given it
  pack::Entry entry;  // as the packer planned it, with the stored name
};

// The entry the packer plans for the line, or false when it refuses it.
bool PackerTakes(const std::string& line, bool directory, Packed* packed) {
  pack::Options options;  // code page 866
  std::vector<pack::Entry> entries(1);
  pack::Entry& e = entries[0];
  e.name = directory ? line + "/" : line;
  e.origin = "line";
  e.directory = directory;
  e.content = directory ? "" : "x";
  e.size = e.content.size();
  e.dosDateTime = pack::DosDateTime(2011, 6, 15, 9, 8, 28);
  e.attributes = 0x20;
  try {
    pack::PlanPackage(options, pack::WindowsRules(options.oemCodePage), 1, &entries);
  } catch (const pack::Failure&) {
    return false;
  }
  if (entries.size() != 1) abort();
  packed->line = line;
  packed->entry = entries[0];
  return true;
}

[[noreturn]] void Disagree(const char* what, const Packed& p) {
  fprintf(stderr, "%s: the packer takes the %s \"%s\", stored as", what,
          p.entry.directory ? "directory" : "file", p.line.c_str());
  for (unsigned char c : p.entry.zipName) fprintf(stderr, " %02X", c);
  fprintf(stderr, "\n");
  abort();
}

bool ComponentsFitNatively(const std::string& name) {
  size_t start = 0;
  for (;;) {
    size_t end = name.find('/', start);
    if ((end == std::string::npos ? name.size() : end) - start > kNativeComponent) return false;
    if (end == std::string::npos) return true;
    start = end + 1;
  }
}

// How far the launcher's paths for the entry reach beyond the work
// directory: the converted name is as long as the stored one, and a
// directory, the entry's own or a file's, counts with its "*.*".
size_t Reach(const pack::Entry& e) {
  size_t n = e.zipName.size();
  if (e.directory) return n + 3;
  size_t slash = e.zipName.rfind('/');
  size_t directory = slash == std::string::npos ? 0 : slash + 1;
  return n > directory + 3 ? n : directory + 3;
}

// The entry's own destination: the names of different lines never meet,
// and the launcher's path limit is counted from here.
std::string Destination(size_t k) { return g_work + "/" + std::to_string(k) + "/"; }

// Lines already judged in this process, both ways. A mutation changes one
// line of an input that may hold hundreds, and the verdicts on the others
// cannot change: judging them again would cost most of each run. A line
// whose judgement ends in a finding ends the process, so none is held here.
std::unordered_set<std::string> g_judged;
constexpr size_t kJudgedLimit = 1 << 18;

// Every line the packer takes, written by the packer into one archive and
// extracted by the launcher, each entry into a destination of its own.
void CheckPackerAgreement(const std::string* lines, size_t count) {
  std::vector<Packed> taken;
  std::vector<const std::string*> judged;
  std::set<std::string> seen;
  for (size_t i = 0; i < count; ++i) {
    if (g_judged.count(lines[i]) || !seen.insert(lines[i]).second) continue;
    bool complete = true;
    for (bool directory : {false, true}) {
      Packed p;
      if (!PackerTakes(lines[i], directory, &p)) continue;
      size_t reach = Reach(p.entry);
      if (kShortestWorkDirectory + reach > kPathReach)
        Disagree("longer than any work directory leaves room for", p);
      // Names that a shorter work directory than ours would hold, or that
      // only the stand-in's file system cannot, are left out.
      if (Destination(taken.size()).size() + reach > kPathReach || !ComponentsFitNatively(p.line)) {
        complete = false;  // another position in another input may hold it
        continue;
      }
      taken.push_back(p);
    }
    if (complete) judged.push_back(&lines[i]);
  }
  if (g_judged.size() > kJudgedLimit) g_judged.clear();
  for (const std::string* line : judged) g_judged.insert(*line);
  if (taken.empty()) return;

  std::vector<pack::Entry> entries;
  for (const Packed& p : taken) entries.push_back(p.entry);
  pack::ArchiveSettings settings;
  settings.effort = pack::Effort::kStore;
  settings.workers = 1;  // one input after another: threads would only cost
  settings.maxBytes = 0x7FFFFFFF;
  settings.outputName = g_archive;
  try {
    pack::WriteArchive(entries, g_archive, settings);
  } catch (const pack::Failure& failure) {
    fprintf(stderr, "the packer cannot write what it planned: %s\n", failure.message.c_str());
    abort();
  }

  if (!ArchiveOpen(g_archive.c_str())) {
    fprintf(stderr, "the launcher cannot open the packer's archive\n");
    abort();
  }
  int move = ArchiveFirstEntry();
  for (size_t k = 0; k < taken.size(); ++k) {
    const Packed& p = taken[k];
    if (move != UNZ_OK) Disagree("the launcher's walk does not reach the entry", p);
    int result = ArchiveExtractEntry(Destination(k).c_str(), 1);
    if (result != UNZ_OK) {
      fprintf(stderr, "extraction status %d\n", result);
      Disagree("the launcher refuses the name", p);
    }
    // Under the name the packer was given: the stand-in's file system
    // holds the launcher's names in UTF-8, as the lines are.
    struct stat st;
    std::string made = Destination(k) + p.line;
    if (lstat(made.c_str(), &st) != 0 || (p.entry.directory ? !S_ISDIR(st.st_mode) : !S_ISREG(st.st_mode)))
      Disagree("the launcher writes the entry under another name", p);
    move = ArchiveNextEntry();
  }
  if (move != UNZ_END_OF_LIST_OF_FILE) {
    fprintf(stderr, "the launcher's walk goes on past the last entry: %d\n", move);
    abort();
  }
  ArchiveClose();
  // The launcher's removal of such names is the package target's concern;
  // here the names only need to go, quickly.
  scratch::RemoveTree(g_work);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (g_path.empty()) Setup();
  if (size > 1 << 16) return 0;
  FILE* f = fopen(g_path.c_str(), "wb");
  if (!f) abort();
  fwrite(data, 1, size, f);
  fclose(f);

  std::string* expected = new std::string[size + 1];
  size_t count = 0;
  ExpectedLines(data, size, expected, &count);

  if (!OpenFileForReading(2, g_path.c_str())) abort();
  for (size_t i = 0; i < count; ++i) {
    String line = ReadTextLine(2);
    if (line.length() != expected[i].size() || memcmp(line.c_str(), expected[i].data(), line.length()) != 0) {
      fprintf(stderr, "line %zu differs\n", i);
      abort();
    }
    CheckPathRules(line.c_str());
  }
  // Past the last line the layer gives empty lines only.
  if (!ReadTextLine(2).empty()) abort();
  CloseFileObject(2);
  CheckPackerAgreement(expected, count);

  std::string whole(reinterpret_cast<const char*>(data), size);
  CheckPathRules(whole.c_str());
  delete[] expected;
  return 0;
}
