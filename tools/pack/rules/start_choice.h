// Which program the launcher starts once the package is extracted: the
// first line of ProgStart.name when it names a non-empty file of the work
// directory, else the file that bears the packed file's own name. The
// work directory is known from the entries alone, as the launcher's file
// system will see it: names compared without regard to case on Windows,
// as they are on Linux; directories made on the way.
#pragma once
#include <stdint.h>

#include <string>
#include <vector>

#include "tools/pack/rules/launcher_names.h"
#include "tools/pack/rules/launcher_rules.h"

namespace pack {

// One path of the extracted tree: a file with its size, or a directory.
struct TreeItem {
  LauncherName name;
  bool directory = false;
  uint64_t size = 0;
};

struct StartChoice {
  bool startFile = false;     // ProgStart.name is in the package
  std::string line;           // its first line, UTF-8
  bool byLine = false;        // the line names the program
  std::string program;        // the file started, below the work directory (UTF-8, '\'), as spelled there
  bool programFound = false;  // a file of that name is in the package
  uint64_t programSize = 0;
  std::string problem;        // what keeps the launcher from starting a program (its box), or ""
  std::string note;           // the default rule in force, and why the line gave way to it, or ""
};

// The start-name entry's path as the launcher's file system compares it.
std::string StartFileFolded(const LauncherRules& rules);

// items: the tree in extraction order (a later item replaces an earlier
// one of the same folded path). startData: the start file's bytes (the
// last one extracted). ownName: the packed file's name (UTF-8).
StartChoice ChooseStartProgram(const std::vector<TreeItem>& items, const std::string& startData,
                               const std::string& ownName, const LauncherRules& rules);

// The first line as the launcher reads it: up to CR, LF, NUL or the end.
std::string FirstLine(const std::string& data);

}  // namespace pack
