#include "tools/pack/rules/start_choice.h"

#include <algorithm>
#include <map>

#include "tools/pack/host/host.h"
#include "tools/pack/rules/entry_names.h"
#include "tools/pack/rules/launcher_codepages.h"
#include "tools/pack/text/printable.h"

namespace pack {

namespace {

const char kStartFile[] = "ProgStart.name";

struct Found {
  bool exists = false, directory = false;
  uint64_t size = 0;
  // As the file system spells it: the first entry's spelling of each
  // component stays, whatever case later entries give it.
  std::string path;
};

// What QueryFileSize would find at a folded path of the tree.
Found Look(const std::map<std::string, Found>& tree, const std::string& folded) {
  auto it = tree.find(folded);
  return it == tree.end() ? Found() : it->second;
}

}  // namespace

std::string StartFileFolded(const LauncherRules& rules) { return ComparedForm(rules, kStartFile); }

std::string FirstLine(const std::string& data) {
  size_t end = data.find_first_of(std::string("\r\n\0", 3));
  return end == std::string::npos ? data : data.substr(0, end);
}

StartChoice ChooseStartProgram(const std::vector<TreeItem>& items, const std::string& startData,
                               const std::string& ownName, const LauncherRules& rules) {
  // The tree as the file system holds it after extraction.
  std::map<std::string, Found> tree;
  for (const TreeItem& item : items) {
    const std::string& path = item.name.path;
    const std::string bare = item.directory ? path.substr(0, path.size() - 1) : path;
    std::string spelled;
    for (size_t i = 0; i <= bare.size();) {
      size_t j = std::min(bare.find('\\', i), bare.size());
      Found& here = tree[ComparedForm(rules, bare.substr(0, j))];
      if (here.path.empty()) here.path = (spelled.empty() ? "" : spelled + "\\") + bare.substr(i, j - i);
      spelled = here.path;
      here.exists = true;
      if (j < bare.size()) {
        here.directory = true;
      } else {
        here.directory = item.directory;
        here.size = item.size;
      }
      i = j + 1;
    }
  }

  StartChoice c;
  // Why the first line names no program to start, where it names none.
  std::string line;
  Found start = Look(tree, StartFileFolded(rules));
  c.startFile = start.exists && !start.directory;
  if (c.startFile) {
    std::string raw = FirstLine(startData);
    if (!CodePageToUtf8(raw, rules.ansi ? rules.ansi : 1252, &c.line)) c.line = raw;
    std::string canonical;
    if (c.line.empty()) {
      line = "the first line of ProgStart.name is empty";
    } else if (!CanonicalRelative(c.line, &canonical) || c.line.find(':') != std::string::npos) {
      line = "ProgStart.name names " + Quoted(c.line) + ", which lies outside the work directory";
    } else {
      Found f = Look(tree, ComparedForm(rules, canonical));
      if (f.exists && !f.directory && f.size > 0) {
        c.byLine = true;
        c.program = f.path;
        c.programFound = true;
        c.programSize = f.size;
        return c;
      }
      line = "ProgStart.name names " + Quoted(c.line) + ", " +
             (!f.exists ? "which is not in the package" : f.directory ? "a directory" : "an empty file");
    }
  }
  // The default: the file that bears the packed file's own name. The
  // launcher starts it whatever the line said, so a line that names nothing
  // is a surprise, not a failure, where that file is there.
  Found own = Look(tree, ComparedForm(rules, ownName));
  c.program = own.exists ? own.path : ownName;
  c.programFound = own.exists && !own.directory;
  c.programSize = own.size;
  const std::string why = line.empty() ? "" : line + ", and ";
  if (!own.exists)
    c.problem = why + "the package holds no " + Quoted(ownName) +
                " to start (the launcher shows its wrong-program-path box)";
  else if (own.directory)
    c.problem = why + Quoted(ownName) + " is a directory in the package (the launcher shows its "
                "wrong-program-path box)";
  else if (own.size == 0)
    c.problem = why + "the program to start, " + Quoted(ownName) + ", is empty";
  else
    c.note = (line.empty() ? "" : line + ", so ") + "the launcher starts " + Quoted(ownName) +
             " because the packed file bears that name; renamed, it starts another file or none";
  return c;
}

}  // namespace pack
