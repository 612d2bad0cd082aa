// The message box: the launcher's only way of telling the user anything.
#pragma once
#include "platform/platform.h"

// Shows a modal box; returns what MessageBoxA returned. While it is up, the
// calling thread's visible, enabled top-level windows (except the foreground
// one) are disabled.
int ShowMessage(const char* title, const char* text, unsigned style);
void DisableThreadWindows();
// The foreground window when it belongs to this process, else none.
HWND GetMessageOwner();
void RestoreThreadWindows();

// ---- The decisions, apart from the calls that gather their facts --------------
// What the box asks about one top-level window, in this order; a fact that was
// not asked because an earlier one already settled the matter stays false.
struct WindowFacts {
  bool ofCallingThread;
  bool visible;
  bool enabled;
  bool foreground;
};
// Whether the box disables this window while it is up.
bool IsWindowToDisable(const WindowFacts& facts);
// The box's owner: the foreground window when its process is the caller's.
HWND ChooseMessageOwner(HWND foreground, DWORD foregroundProcess, DWORD callingProcess);
