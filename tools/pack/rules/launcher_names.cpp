#include "tools/pack/rules/launcher_names.h"

#include <vector>

#include "package/entry_name.h"
#include "package/entry_path.h"
#include "package/vietnamese_1258.h"
#include "platform/canonical_path.h"
#include "platform/path_separator.h"
#include "tools/pack/host/host.h"
#include "tools/pack/rules/entry_names.h"
#include "tools/pack/rules/launcher_codepages.h"
#include "tools/pack/write/zip_records.h"

namespace pack {

namespace {

constexpr size_t kMaxStoredName = 499;  // the launcher's buffer holds 500 with the NUL
// The launcher's steps split text of this code page a byte at a time: UTF-8
// holds no '\\' but the separator itself.
constexpr unsigned kUtf8CodePage = 65001;

std::string VerdictText(EntryNameVerdict v) {
  switch (v) {
    case kNameFits: return "";
    case kNameClimbs: return "leads out of the work directory";
    case kNameColon: return "holds a ':' (a drive, or a stream of a file)";
    case kNameForbidden: return "holds a character that Windows file names cannot";
    case kNameDevice: return "names a Windows device";
  }
  return "is refused";
}

size_t Separators(const std::string& s, unsigned codePage) {
  return CountCharacter(s, '\\', codePage) + CountCharacter(s, '/', codePage);
}

}  // namespace

bool CanonicalRelative(const std::string& utf8, std::string* canonical) {
  std::vector<std::string> parts;
  if (!AppendCanonicalComponents(utf8, &parts)) return false;
  canonical->clear();
  for (const std::string& p : parts) *canonical += (canonical->empty() ? "" : "\\") + p;
  if (!canonical->empty() && !utf8.empty() && IsPathSeparator(utf8.back())) *canonical += '\\';
  return true;
}

LauncherName ResolveLauncherName(const std::string& stored, unsigned oemCodePage) {
  return ResolveLauncherName(stored, 0, WindowsRules(oemCodePage));
}

LauncherName ResolveLauncherName(const std::string& stored, uint32_t flags, const LauncherRules& rules) {
  LauncherName n;
  if (stored.size() > kMaxStoredName) {
    n.problem = "has a name of " + std::to_string(stored.size()) + " bytes; the launcher reads at most " +
                std::to_string(kMaxStoredName);
    return n;
  }
  // The launcher stops at a NUL in the stored name, as C strings do.
  const std::string bytes = stored.substr(0, stored.find('\0'));
  const bool utf8Flag = (flags & kUtf8NameFlag) != 0;
  const unsigned ansi = rules.ansi;
  const bool known = StoredNameText(bytes, utf8Flag, rules.oem, &n.stored);
  if (!known && !utf8Flag) {
    n.problem = "has a name that is no text in code page " + std::to_string(rules.oem);
    return n;
  }
  std::string ansiName;
  switch (NameToAnsi(bytes, utf8Flag, rules.oem, ansi, &ansiName)) {
    case NameConversion::kDone: break;
    case NameConversion::kNoUtf8:
      n.problem = "has a name flagged UTF-8 (flag bit 11) that is no UTF-8 (a stray byte, an overlong form or a "
                  "surrogate), which the launcher refuses";
      return n;
    case NameConversion::kUnknownFit:
      n.converted = n.stored;
      n.problem = ansi ? "has a name with a character that code page " + std::to_string(ansi) +
                             " lacks; the launcher writes Windows' best fit for it, which is not known here for "
                             "that code page"
                       : "has a name that is not plain ASCII, and no ANSI code page is known to go with code page " +
                             std::to_string(rules.oem);
      return n;
  }
  std::string utf8;
  if (!(ansi ? CodePageToUtf8(ansiName, ansi, &utf8) : (utf8 = ansiName, true))) {
    n.problem = "has a name that is no text in code page " + std::to_string(ansi);
    return n;
  }
  // The launcher's own steps from the converted name to what it names.
  std::string split = utf8;
  const EntryPath entry = SplitEntryName(&split[0], 1, kUtf8CodePage);
  n.converted = split;
  // A Vietnamese letter that 1258 writes as its base letter and tone mark
  // is the same text, not a best fit.
  std::string storedSplit = ansi == kVietnameseCodePage ? VietnameseLettersSplit(n.stored) : n.stored;
  for (char& c : storedSplit)
    if (c == '/') c = '\\';
  n.bestFit = storedSplit != split;
  // As the launcher reads it, a character at a time: a character that the
  // conversion turns into a separator splits the name where the packer saw
  // none.
  if (Separators(ansiName, ansi) != Separators(utf8, kUtf8CodePage)) {
    n.problem = "has a name with a byte that the launcher takes for a path separator";
    return n;
  }
  n.directory = entry.isDirectory;
  std::string name(entry.name, entry.length);
  std::string ansiView;
  if (!ansi || !Utf8ToCodePage(name, ansi, &ansiView)) ansiView = name;
  EntryNameVerdict verdict = EntryNameCheck(ansiView.c_str(), ansi);
  std::string canonical;
  if (verdict == kNameFits && !CanonicalRelative(name, &canonical)) verdict = kNameClimbs;
  if (verdict == kNameFits) {
    std::string ansiCanonical;
    if (!ansi || !Utf8ToCodePage(canonical, ansi, &ansiCanonical)) ansiCanonical = canonical;
    verdict = EntryNameCheck(ansiCanonical.c_str(), ansi);
    n.ansiPath = ansiCanonical;
  }
  if (verdict != kNameFits) {
    n.problem = VerdictText(verdict);
    return n;
  }
  if (canonical.empty() && n.directory) {
    // "./", "/", "\\", "C:\\": the launcher makes the work directory, which
    // is there already.
    n.workDirectory = true;
    return n;
  }
  if (canonical.empty() || (!n.directory && canonical.back() == '\\')) {
    n.problem = "names the work directory itself, which no file can be";
    return n;
  }
  if (n.directory && canonical.back() != '\\') canonical += '\\', n.ansiPath += '\\';
  n.path = canonical;
  n.folded = ComparedForm(rules, canonical);
  if (PathReach(n, kShortestWorkDirectory) > kPathReach)
    n.problem = "has a path of " + std::to_string(n.ansiPath.size()) +
                " characters, too long below any work directory (Windows paths end at " +
                std::to_string(kPathReach) + ")";
  return n;
}

size_t PathReach(const LauncherName& name, size_t rootLength) {
  // A file's directory is checked too, with the "*.*" of its search.
  size_t slash = name.ansiPath.rfind('\\', name.directory ? name.ansiPath.size() - 2 : std::string::npos);
  size_t directory = (slash == std::string::npos ? 0 : slash + 1) + 3;
  size_t own = name.ansiPath.size() + (name.directory ? 3 : 0);
  return rootLength + (own > directory ? own : directory);
}

}  // namespace pack
