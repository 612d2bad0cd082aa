// ============================================================================
// The stand-in's message box: there is no screen to show it on, so the box
// becomes one line "title: text" on standard error, in the locale's charset,
// and the user is taken to have pressed OK.
//
// Windows reads both strings in the ANSI code page. The title is the
// launcher's file name, which is in that code page; the text is one of the
// launcher's own, which are Windows-1251 bytes whatever the code page, and
// which a Windows of another language shows as other letters. A line on a
// terminal serves no one that way, so the text is read as 1251: it reads as
// written in every locale, and the name in the title stays the file's own.
// ============================================================================
#include <stdio.h>

#include <atomic>
#include <string>

#include "platform/posix/standin.h"
#include "platform/posix/win_user.h"

namespace {
constexpr unsigned kLauncherTextCodePage = 1251;
std::atomic<StandinMessageBoxHook> g_hook{nullptr};
}  // namespace

void StandinSetMessageBoxHook(StandinMessageBoxHook hook) { g_hook = hook; }

int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT style) {
  std::string line = StandinTextToLocale(caption ? caption : "", StandinAnsiCodePage());
  line += ": ";
  line += StandinTextToLocale(text ? text : "", kLauncherTextCodePage);
  line += '\n';
  // One write, so that boxes of several threads do not interleave.
  fwrite(line.data(), 1, line.size(), stderr);
  fflush(stderr);
  StandinMessageBoxHook hook = g_hook;
  return hook ? hook(owner, text, caption, style) : IDOK;
}
