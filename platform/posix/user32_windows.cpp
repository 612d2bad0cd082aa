// ============================================================================
// The stand-in's desktop: a table of top-level windows that tests fill, with
// the few facts the message box asks about them (creator thread and process,
// visible, enabled) and one foreground window. The launcher itself finds the
// table empty. Tests may create windows on one thread and call the message box
// on another, so the table is guarded.
// ============================================================================
#include <stdint.h>

#include <mutex>
#include <vector>

#include "platform/posix/standin.h"
#include "platform/posix/win_user.h"

namespace {
struct Window {
  HWND handle;
  DWORD threadId;
  DWORD processId;
  bool visible;
  bool enabled;
};

struct Desktop {
  std::mutex lock;
  std::vector<Window> windows;  // creation order, which is EnumWindows' order
  std::vector<StandinEnableCall> enableCalls;
  HWND foreground = nullptr;
  // Handles are never reused, so a handle kept past StandinClearWindows names
  // nothing, like a destroyed window's.
  uintptr_t lastHandle = 0x10000;
};

// At namespace scope rather than a function's static: the core is built
// without thread-safe statics, and every member is constant-initialised.
Desktop g_desktop;

Desktop& TheDesktop() { return g_desktop; }

// Callers hold the lock.
Window* Find(Desktop& d, HWND handle) {
  for (Window& w : d.windows)
    if (w.handle == handle) return &w;
  return nullptr;
}
}  // namespace

// ---- Hooks for tests -------------------------------------------------------------

HWND StandinCreateWindow(DWORD threadId, DWORD processId, bool visible, bool enabled) {
  Desktop& d = TheDesktop();
  std::lock_guard<std::mutex> guard(d.lock);
  d.lastHandle += 4;
  HWND handle = reinterpret_cast<HWND>(d.lastHandle);
  d.windows.push_back(Window{handle, threadId, processId, visible, enabled});
  return handle;
}

void StandinSetForeground(HWND window) {
  Desktop& d = TheDesktop();
  std::lock_guard<std::mutex> guard(d.lock);
  d.foreground = window;
}

void StandinDestroyWindow(HWND window) {
  Desktop& d = TheDesktop();
  std::lock_guard<std::mutex> guard(d.lock);
  for (auto it = d.windows.begin(); it != d.windows.end(); ++it) {
    if (it->handle == window) {
      d.windows.erase(it);
      break;
    }
  }
  if (d.foreground == window) d.foreground = nullptr;
}

void StandinClearWindows() {
  Desktop& d = TheDesktop();
  std::lock_guard<std::mutex> guard(d.lock);
  d.windows.clear();
  d.foreground = nullptr;
}

const StandinEnableCall* StandinEnableCalls(size_t* count) {
  Desktop& d = TheDesktop();
  std::lock_guard<std::mutex> guard(d.lock);
  if (count) *count = d.enableCalls.size();
  return d.enableCalls.empty() ? nullptr : d.enableCalls.data();
}

void StandinClearEnableCalls() {
  Desktop& d = TheDesktop();
  std::lock_guard<std::mutex> guard(d.lock);
  d.enableCalls.clear();
}

// ---- The Windows calls -----------------------------------------------------------

BOOL EnumWindows(WNDENUMPROC callback, LPARAM extra) {
  if (!callback) return FALSE;
  // A snapshot: the callback may call back into the table (EnableWindow).
  std::vector<HWND> handles;
  {
    Desktop& d = TheDesktop();
    std::lock_guard<std::mutex> guard(d.lock);
    for (const Window& w : d.windows) handles.push_back(w.handle);
  }
  for (HWND h : handles)
    if (!callback(h, extra)) break;
  return TRUE;
}

DWORD GetWindowThreadProcessId(HWND window, LPDWORD processId) {
  Desktop& d = TheDesktop();
  std::lock_guard<std::mutex> guard(d.lock);
  const Window* w = Find(d, window);
  if (processId) *processId = w ? w->processId : 0;
  return w ? w->threadId : 0;
}

BOOL IsWindowVisible(HWND window) {
  Desktop& d = TheDesktop();
  std::lock_guard<std::mutex> guard(d.lock);
  const Window* w = Find(d, window);
  return w && w->visible;
}

BOOL IsWindowEnabled(HWND window) {
  Desktop& d = TheDesktop();
  std::lock_guard<std::mutex> guard(d.lock);
  const Window* w = Find(d, window);
  return w && w->enabled;
}

HWND GetForegroundWindow() {
  Desktop& d = TheDesktop();
  std::lock_guard<std::mutex> guard(d.lock);
  // A foreground window that has left the table is no longer there to work with.
  return Find(d, d.foreground) ? d.foreground : nullptr;
}

BOOL EnableWindow(HWND window, BOOL enable) {
  Desktop& d = TheDesktop();
  std::lock_guard<std::mutex> guard(d.lock);
  d.enableCalls.push_back(StandinEnableCall{window, enable ? TRUE : FALSE});
  Window* w = Find(d, window);
  if (!w) return FALSE;
  // As on Windows: nonzero when the window was disabled before the call.
  BOOL wasDisabled = !w->enabled;
  w->enabled = enable != FALSE;
  return wasDisabled;
}
