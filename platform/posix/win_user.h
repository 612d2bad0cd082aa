// User interface, code pages and start-up services of the stand-in.
#pragma once
#include "platform/posix/win_types.h"

// Windows (posix/user32_windows.cpp). The stand-in's desktop is a small table that
// tests fill (platform/posix/standin.h); the launcher itself finds it empty.
BOOL EnumWindows(WNDENUMPROC callback, LPARAM extra);
DWORD GetWindowThreadProcessId(HWND window, LPDWORD processId);
BOOL IsWindowVisible(HWND window);
BOOL IsWindowEnabled(HWND window);
HWND GetForegroundWindow();
BOOL EnableWindow(HWND window, BOOL enable);

// The message box writes "title: text" and a line end to standard error, in
// the locale's charset (posix/user32_message_box.cpp).
int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT style);

// Code pages (posix/kernel32_codepages.cpp): the OEM code page follows the locale as on
// Windows (866 for Russian, Ukrainian, Belarusian; else 437), ANSI is 1251.
BOOL OemToCharA(LPCSTR source, LPSTR target);
// CP_ACP (1251) or CP_OEMCP into UTF-16; no flags are looked at.
int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR source, int sourceLength, LPWSTR target,
                        int targetLength);
UINT GetOEMCP();
UINT GetACP();

// Start-up services that have nothing to do here (posix/comctl32_ole32_startup.cpp).
void InitCommonControls();
HRESULT CoInitialize(LPVOID reserved);
