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
