#include "tools/pack/rules/launcher_rules.h"

#include "platform/posix/standin_codepage_tables.h"
#include "tools/pack/rules/entry_names.h"
#include "tools/pack/rules/launcher_codepages.h"

namespace pack {

LauncherRules WindowsRules(unsigned oem) {
  LauncherRules r;
  r.oem = oem;
  r.ansi = AnsiCodePageForOem(oem);
  r.bestFit = BestFitKnown(r.ansi);
  return r;
}

LauncherRules RulesFor(ImageKind stub, unsigned oem) {
  LauncherRules r = WindowsRules(oem);
  if (stub != ImageKind::kElf) return r;
  r.linuxLauncher = true;
  r.caseSensitive = true;
  bool held = false;
  std::string pages;
  for (size_t i = 0; i < kStandinOemPageCount; ++i) {
    const StandinOemPage& p = kStandinOemPages[i];
    pages += (i ? i + 1 == kStandinOemPageCount ? " or " : ", " : "") + std::to_string(p.page);
    if (p.page == oem) held = true, r.ansi = p.ansi;
  }
  if (!held)
    r.problem = "the Linux launcher in front of the archive reads names in OEM code page " + pages +
                ", as the locale's language chooses, never in code page " + std::to_string(oem);
  r.bestFit = BestFitKnown(r.ansi);
  return r;
}

std::vector<std::string> LinuxLanguagesOf(unsigned oem) {
  std::vector<std::string> out;
  for (size_t i = 0; i < kStandinLanguageCount; ++i)
    if (kStandinLanguages[i].oem == oem) out.push_back(kStandinLanguages[i].language);
  return out;
}

std::string RulesText(const LauncherRules& r) {
  const std::string ansi = r.ansi ? "ANSI " + std::to_string(r.ansi) : "no known ANSI code page";
  std::string names = "names from OEM " + std::to_string(r.oem) + " (UTF-8 where flag bit 11 says so) into " + ansi;
  names += r.bestFit ? " with Windows' best fit" : ", exactly (the best fit of this code page is not known here)";
  if (!r.linuxLauncher)
    return "Windows' (a PE stub): " + names + "; files found without regard to case";
  std::string text = "the Linux launcher's (an ELF stub): " + names;
  std::vector<std::string> languages = LinuxLanguagesOf(r.oem);
  if (!r.problem.empty()) {
    text += "; " + r.problem;
  } else {
    text += ", as in a locale of ";
    for (size_t i = 0; i < languages.size() && i < 6; ++i) text += (i ? ", " : "") + languages[i];
    if (languages.size() > 6) text += ", ...";
    if (r.oem == kStandinFallbackOem) text += " (and any language not listed for another pair)";
  }
  return text + "; files found with their case, ProgStart.name so spelled";
}

std::string ComparedForm(const LauncherRules& r, const std::string& path) {
  return r.caseSensitive ? path : FoldForWindows(path);
}

}  // namespace pack
