// ============================================================================
// The message box. Around MessageBoxA the calling thread's own visible,
// enabled top-level windows are disabled, so that the user answers the box
// before anything else of this thread, and exactly those windows are enabled
// again afterwards. The launcher itself has no windows; the rule still holds
// for any thread that calls here.
// ============================================================================
#include "runtime/message.h"

#include "runtime/heap.h"

namespace {
// One window that DisableThreadWindows disabled, and the thread whose call did
// it: the list is shared by the whole process and has no lock, so each thread
// restores only its own records.
struct DisabledWindow {
  DWORD threadId;
  HWND window;
  DisabledWindow* next;
};

// Newest first, so that walking from the front enables in reverse order.
DisabledWindow* g_disabledWindows = nullptr;

BOOL CALLBACK DisableIfOwnWindow(HWND window, LPARAM /*unused, always 1*/) {
  // The facts are asked in the order of the decision and only as far as
  // needed: the foreground window is asked afresh for every candidate.
  WindowFacts facts = {};
  facts.ofCallingThread = GetWindowThreadProcessId(window, nullptr) == GetCurrentThreadId();
  facts.visible = facts.ofCallingThread && IsWindowVisible(window);
  facts.enabled = facts.visible && IsWindowEnabled(window);
  facts.foreground = facts.enabled && GetForegroundWindow() == window;
  if (!IsWindowToDisable(facts)) return TRUE;

  // The record is made before the window is disabled: without memory for it
  // the window stays enabled, so that nothing is left disabled for good.
  DisabledWindow* record = static_cast<DisabledWindow*>(MemAlloc(sizeof(DisabledWindow)));
  if (!record) return TRUE;
  EnableWindow(window, FALSE);
  record->threadId = GetCurrentThreadId();
  record->window = window;
  record->next = g_disabledWindows;
  g_disabledWindows = record;
  return TRUE;
}
}  // namespace

// ---- Decisions ----------------------------------------------------------------

bool IsWindowToDisable(const WindowFacts& facts) {
  return facts.ofCallingThread && facts.visible && facts.enabled && !facts.foreground;
}

HWND ChooseMessageOwner(HWND foreground, DWORD foregroundProcess, DWORD callingProcess) {
  if (!foreground || foregroundProcess != callingProcess) return nullptr;
  return foreground;
}

// ---- The box and its steps -------------------------------------------------------

void DisableThreadWindows() {
  // EnumWindows' own result tells nothing the callback did not see.
  EnumWindows(DisableIfOwnWindow, 1);
}

HWND GetMessageOwner() {
  HWND foreground = GetForegroundWindow();
  if (!foreground) return nullptr;
  DWORD process = 0;
  GetWindowThreadProcessId(foreground, &process);
  return ChooseMessageOwner(foreground, process, GetCurrentProcessId());
}

void RestoreThreadWindows() {
  DWORD self = GetCurrentThreadId();
  DisabledWindow** link = &g_disabledWindows;
  while (DisabledWindow* record = *link) {
    if (record->threadId != self) {
      link = &record->next;
      continue;
    }
    // A window destroyed while the box was up leaves a stale handle here;
    // enabling it does nothing, and its record goes like any other.
    EnableWindow(record->window, TRUE);
    *link = record->next;
    MemFree(record);
  }
}

int ShowMessage(const char* title, const char* text, unsigned style) {
  DisableThreadWindows();
  // Asked after the disabling, which never touches the foreground window:
  // an owner of this thread is still enabled.
  HWND owner = GetMessageOwner();
  // MessageBoxA takes the text before the caption.
  int result = MessageBoxA(owner, text, title, style);
  RestoreThreadWindows();
  return result;
}
