// The environment gate as a Windows program runs it, for version_case.sh:
// it prints the version code, the gate's decision and, when a box came up,
// the box's text; then it runs CheckEnvironment, which either ends the
// process (exit code 0) or returns, and then the probe ends with 3.
// Usage: gate_probe WINDIR
//
// While the gate's box is up, a second thread reads and closes it, so the
// probe never waits for a user, with or without a display (without one the
// box fails at once and nothing is read).
#include <stdio.h>
#include <string.h>

#include <windows.h>

#include "launcher/environment.h"
#include "launcher/messages.h"
#include "launcher/state.h"
#include "runtime/heap.h"

namespace {
constexpr char kTitle[] = "gate_probe.exe";

const char* NameOf(const char* refusal) {
  if (!refusal) return "none";
  if (strcmp(refusal, kTextOldWindows) == 0) return "old";
  if (strcmp(refusal, kTextNoDotNet) == 0) return "dotnet";
  return "other";
}

// Probes of other cases may have boxes up at the same time: only a dialog
// of this process counts.
BOOL CALLBACK FindOwnBox(HWND window, LPARAM found) {
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  char className[16] = "";
  GetClassNameA(window, className, sizeof className);
  if (process != GetCurrentProcessId() || strcmp(className, "#32770") != 0) return TRUE;
  *reinterpret_cast<HWND*>(found) = window;
  return FALSE;
}

// Set once the gate has returned: the box-closing thread then ends, so that
// the process never ends beside a thread that is inside the window calls
// (which under Wine now and then crashes the exit).
volatile LONG g_stop = 0;

DWORD WINAPI CloseBoxes(LPVOID) {
  while (!g_stop) {
    HWND box = nullptr;
    EnumWindows(FindOwnBox, reinterpret_cast<LPARAM>(&box));
    if (box && IsWindowVisible(box)) {
      char title[64] = "";
      GetWindowTextA(box, title, sizeof title);
      if (strcmp(title, kTitle) != 0) printf("title=%s\n", title);
      char text[512] = "";
      GetDlgItemTextA(box, 0xFFFF, text, sizeof text);
      // The box is ours, so its icon is one of the shared system icons
      // that this process can load too.
      // Windows numbers the icon control 0x14, Wine 0x440.
      HICON icon = reinterpret_cast<HICON>(SendDlgItemMessageA(box, 0x14, STM_GETICON, 0, 0));
      if (!icon)
        icon = reinterpret_cast<HICON>(SendDlgItemMessageA(box, 0x440, STM_GETICON, 0, 0));
      const char* style = icon == LoadIconA(nullptr, IDI_EXCLAMATION) ? "warning"
                          : icon == LoadIconA(nullptr, IDI_HAND)      ? "error"
                                                                      : "other";
      printf("box=%s icon=%s\n", NameOf(text), style);
      fflush(stdout);
      PostMessageA(box, WM_COMMAND, IDOK, 0);
      Sleep(200);  // not the same box twice
    }
    Sleep(10);
  }
  return 0;
}
}  // namespace

int main(int argc, char** argv) {
  // The gate ends the process with ExitProcess, which flushes nothing.
  setvbuf(stdout, nullptr, _IONBF, 0);
  if (argc != 2 || !HeapStartup()) return 2;
  SetEnvironmentVariableA("WINDIR", argv[1]);

  OSVERSIONINFOA info;
  memset(&info, 0, sizeof info);
  info.dwOSVersionInfoSize = sizeof info;
  GetVersionExA(&info);
  OSVERSIONINFOEXA extended;
  memset(&extended, 0, sizeof extended);
  extended.dwOSVersionInfoSize = sizeof extended;
  GetVersionExA(reinterpret_cast<OSVERSIONINFOA*>(&extended));
  printf("reported=%lu.%lu platform %lu product type %u\n", info.dwMajorVersion,
         info.dwMinorVersion, info.dwPlatformId, extended.wProductType);
  printf("code=%d\n", GetOSVersionCode());
  printf("refusal=%s\n", NameOf(EnvironmentRefusal()));

  LauncherState state;
  state.title = kTitle;
  SetLauncherState(&state);
  HANDLE closer = CreateThread(nullptr, 0, CloseBoxes, nullptr, 0, nullptr);
  CheckEnvironment();
  printf("past the gate\n");
  InterlockedExchange(&g_stop, 1);
  WaitForSingleObject(closer, INFINITE);
  CloseHandle(closer);
  return 3;
}
