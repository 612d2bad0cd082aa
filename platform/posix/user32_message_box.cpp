// ============================================================================
// The stand-in's message box: there is no screen to show it on, so the box
// becomes one line "title: text" on standard error, in the locale's charset,
// and the user is taken to have pressed OK.
// ============================================================================
#include <stdio.h>

#include <atomic>
#include <string>

#include "platform/posix/standin.h"
#include "platform/posix/win_user.h"

namespace {
std::atomic<StandinMessageBoxHook> g_hook{nullptr};
}  // namespace

void StandinSetMessageBoxHook(StandinMessageBoxHook hook) { g_hook = hook; }

int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT style) {
  std::string line = StandinAnsiToLocale(caption ? caption : "");
  line += ": ";
  line += StandinAnsiToLocale(text ? text : "");
  line += '\n';
  // One write, so that boxes of several threads do not interleave.
  fwrite(line.data(), 1, line.size(), stderr);
  fflush(stderr);
  StandinMessageBoxHook hook = g_hook;
  return hook ? hook(owner, text, caption, style) : IDOK;
}
