// From the collected entries to the archive's list: names checked for
// Windows and converted to the OEM code page, ProgStart.name added, the
// launcher's limits enforced, and the order fixed (byte order of the stored
// names), so that the same inputs always give the same archive.
#pragma once
#include <vector>

#include "tools/pack/options.h"
#include "tools/pack/rules/launcher_rules.h"
#include "tools/pack/write/entry.h"

namespace pack {

// For the launcher whose rules are given; the names are checked and
// converted on up to threads threads. Throws Failure naming the input at
// fault (the first a check on one thread would meet).
void PlanPackage(const Options& options, const LauncherRules& rules, unsigned threads, std::vector<Entry>* entries);

}  // namespace pack
