// The launcher state: what the main sequence learns on its way, alive until
// the end sequence. It lives in LauncherMain's frame (there is no CRT to
// construct globals); the rest of the launcher reaches it through here.
#pragma once
#include "runtime/text.h"

struct LauncherState {
  String ownPath;        // full path of the running executable (also the package)
  String title;          // its file name: every box's title, the default program
  String workDirectory;  // with a trailing '\'; empty until made, or when none could be
  String programPath;    // the program to start
  String startLine;      // first line of ProgStart.name
};

void SetLauncherState(LauncherState* state);
LauncherState& Launcher();
