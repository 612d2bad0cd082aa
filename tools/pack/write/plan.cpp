#include "tools/pack/write/plan.h"

#include <algorithm>
#include <exception>
#include <functional>
#include <mutex>
#include <set>

#include "tools/pack/host/failure.h"
#include "tools/pack/rules/entry_names.h"
#include "tools/pack/rules/launcher_codepages.h"
#include "tools/pack/rules/launcher_names.h"
#include "tools/pack/rules/limits.h"
#include "tools/pack/text/printable.h"
#include "tools/pack/text/thousands.h"
#include "tools/pack/text/utf.h"
#include "tools/pack/write/collisions.h"
#include "tools/pack/write/name_order.h"
#include "tools/pack/write/work_queue.h"

namespace pack {

namespace {

const char kStartFileName[] = "ProgStart.name";
constexpr uint32_t kUtf8NameFlag = 1u << 11;

// Each component as the launcher will read it: the stored OEM name turned
// into the ANSI code page that goes with it. A character that code page
// lacks would reach the launcher as some other one, so it is refused here.
// A name written in UTF-8 reaches a launcher whose ANSI code page is UTF-8
// as it is.
void CheckName(const Entry& e, const LauncherRules& rules) {
  std::string bare = e.directory ? e.name.substr(0, e.name.size() - 1) : e.name;
  const unsigned oemCodePage = rules.askedOem;
  const unsigned ansi = rules.ansi;
  size_t i = 0;
  while (i <= bare.size()) {
    size_t j = bare.find('/', i);
    if (j == std::string::npos) j = bare.size();
    std::string component = bare.substr(i, j - i), view;
    if (rules.utf8Names) {
      view = component;
    } else if (ansi ? !Utf8ToCodePage(component, ansi, &view) : !IsAscii(component)) {
      if (ansi) {
        // Only a character the OEM code page holds is news here; the others
        // get their own message when the name is encoded.
        std::string oem;
        if (Utf8ToCodePage(component, oemCodePage, &oem))
          Fail(DisplayOf(e), "the name " + Quoted(component) + " cannot be read by the launcher: code page " +
                              std::to_string(ansi) + ", which Windows reads names in beside code page " +
                              std::to_string(oemCodePage) + ", lacks one of its characters");
      } else {
        Fail(DisplayOf(e), "the name " + Quoted(component) + " is not plain ASCII, and no ANSI code page is known "
                        "to go with code page " + std::to_string(oemCodePage));
      }
      view = component;
    }
    std::string problem = WindowsNameProblem(component, view, ansi);
    if (!problem.empty()) Fail(DisplayOf(e), "the name " + Quoted(component) + " " + problem);
    i = j + 1;
  }
}

// The stored name: in the OEM code page, or in UTF-8 (flag bit 11) where
// the launcher takes its names so.
void EncodeName(Entry* e, const LauncherRules& rules) {
  const unsigned codePage = rules.askedOem;
  e->utf8Name = rules.utf8Names && !IsAscii(e->name);
  if (e->utf8Name)
    e->zipName = e->name;
  else if (!Utf8ToCodePage(e->name, codePage, &e->zipName))
    Fail(DisplayOf(*e), "the name " + Quoted(e->name) + " cannot be written in code page " +
                         std::to_string(codePage));
  // The launcher reads the name a character at a time, so in a double-byte
  // code page (932, 936, ...) a second byte 0x5C separates nothing; a
  // character that comes out as a separator does.
  if (!e->utf8Name &&
      (CountCharacter(e->zipName, '\\', codePage) != 0 ||
       CountCharacter(e->zipName, '/', codePage) != static_cast<size_t>(std::count(e->name.begin(), e->name.end(), '/'))))
    Fail(DisplayOf(*e), "the name " + Quoted(e->name) + " holds, in code page " + std::to_string(codePage) +
                         ", a byte that the launcher takes for a path separator");
  if (e->zipName.size() > kMaxNameBytes)
    Fail(DisplayOf(*e), "the entry name is " + Thousands(e->zipName.size()) +
                         " bytes long; the launcher reads names of at most " +
                         std::to_string(kMaxNameBytes) + " bytes");
  // Last, the stored bytes as the launcher will take them, with its own
  // rules: what is left to refuse here is mostly a path that would be too
  // long below even the shortest work directory, which no machine could run.
  const LauncherName launcher = ResolveLauncherName(e->zipName, e->utf8Name ? kUtf8NameFlag : 0, rules);
  if (!launcher.problem.empty()) Fail(DisplayOf(*e), "goes in as " + Quoted(e->name) + ", which " + launcher.problem);
}

// Directory entries stand only for directories that would be missing:
// several inputs may bring the same empty directory, or files into it.
void DropNeedlessDirectories(std::vector<Entry>* entries) {
  if (std::none_of(entries->begin(), entries->end(), [](const Entry& e) { return e.directory; })) return;
  std::set<std::string> filled, seen;
  for (const Entry& e : *entries)
    for (size_t p = e.name.find('/'); p != std::string::npos; p = e.name.find('/', p + 1))
      if (!e.directory || p + 1 < e.name.size()) filled.insert(e.name.substr(0, p + 1));
  std::vector<Entry> kept;
  for (Entry& e : *entries) {
    if (e.directory && (filled.count(e.name) || !seen.insert(e.name).second)) continue;
    kept.push_back(std::move(e));
  }
  *entries = std::move(kept);
}

Entry StartEntry(const Options& options, const LauncherRules& rules, const std::vector<Entry>& entries) {
  const std::string what = "--start " + Printable(options.start);
  std::string wanted, error;
  if (!StartPathToEntryName(options.start, &wanted, &error)) Fail(what, error);
  // The launcher looks the name up in the work directory: without regard
  // to case on Windows, so the stored name of the file is written.
  const Entry* target = nullptr;
  std::string folded = FoldForWindows(wanted);
  for (const Entry& e : entries)
    if (!e.directory && (e.name == wanted || (!target && FoldForWindows(e.name) == folded))) target = &e;
  if (!target) Fail(what, "names no file among the inputs");
  if (target->size == 0) Fail(what, "names an empty file, which the launcher does not start");

  Entry e;
  e.name = kStartFileName;
  e.origin = what;
  for (char c : target->name) e.content += c == '/' ? '\\' : c;
  // The launcher reads the file in the ANSI code page that goes with the
  // OEM one (UTF-8 is the path as it is); plain ASCII reads the same in
  // every code page.
  const unsigned ansi = rules.utf8Names ? 0 : rules.ansi;
  std::string encoded;
  if (ansi ? !Utf8ToCodePage(e.content, ansi, &encoded) : !rules.utf8Names && !IsAscii(e.content))
    Fail(what, "the path cannot be written in the ANSI code page " +
                   (ansi ? std::to_string(ansi) : "that goes with code page " +
                                                      std::to_string(options.oemCodePage)));
  if (ansi) e.content = encoded;
  e.size = e.content.size();
  // The time of the program it names: nothing of the packing itself.
  e.dosDateTime = target->dosDateTime;
  e.attributes = kAttrArchive;
  return e;
}

// Runs step(i) for every entry on up to threads threads, and throws what
// the lowest i threw: the failure a loop on one thread would meet first.
void ForEachEntry(size_t count, unsigned threads, const std::function<void(size_t)>& step) {
  std::mutex mutex;
  size_t failedAt = count;
  std::exception_ptr failure;
  ParallelRanges(count, 256, threads, [&](size_t begin, size_t end) {
    for (size_t i = begin; i < end; ++i) {
      try {
        step(i);
      } catch (...) {
        std::lock_guard<std::mutex> lock(mutex);
        if (i < failedAt) {
          failedAt = i;
          failure = std::current_exception();
        }
        return;
      }
    }
  });
  if (failure) std::rethrow_exception(failure);
}

}  // namespace

void PlanPackage(const Options& options, const LauncherRules& rules, unsigned threads, std::vector<Entry>* entries) {
  DropNeedlessDirectories(entries);
  ForEachEntry(entries->size(), threads, [&](size_t i) {
    const Entry& e = (*entries)[i];
    CheckName(e, rules);
    if (e.size > kMaxEntryBytes)
      Fail(DisplayOf(e), "is " + Thousands(e.size) + " bytes; an entry holds at most " +
                          Thousands(kMaxEntryBytes) + " bytes (4 GiB without ZIP64)");
  });
  if (options.hasStart) entries->push_back(StartEntry(options, rules, *entries));
  CheckCollisions(*entries, threads);
  ForEachEntry(entries->size(), threads, [&](size_t i) { EncodeName(&(*entries)[i], rules); });
  if (entries->size() > kMaxEntries)
    Fail(Printable(options.output), "the package would hold " + Thousands(entries->size()) +
                             " entries; a ZIP archive without ZIP64 holds at most " +
                             Thousands(kMaxEntries));
  SortByStoredName(entries, threads);
}

}  // namespace pack
