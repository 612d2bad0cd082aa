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

// Code pages (posix/kernel32_codepages.cpp): the OEM and ANSI code pages pair
// as Windows pairs them for the locale's language (866/1251, 437/1252,
// 850/1252, 852/1250; 437/1252 for any other), with Windows' best fit.
BOOL OemToCharA(LPCSTR source, LPSTR target);
// CP_ACP, CP_OEMCP or a code page of the stand-in's tables into UTF-16, no
// flags looked at; CP_UTF8 with MB_ERR_INVALID_CHARS and a length of -1 only,
// refusing what is no UTF-8 (platform/utf8_decode.h).
int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR source, int sourceLength, LPWSTR target,
                        int targetLength);
// UTF-16 into the ANSI code page (CP_ACP), with best fit, one byte per unit;
// no flags are looked at.
int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR source, int sourceLength, LPSTR target,
                        int targetLength, LPCSTR defaultChar, LPBOOL usedDefault);
UINT GetOEMCP();
UINT GetACP();
// Characters of the ANSI code page: whether a byte begins one of two bytes
// (never, in the stand-in's code pages), the next one, and the one before
// current.
BOOL IsDBCSLeadByte(BYTE b);
LPSTR CharNextA(LPCSTR text);
LPSTR CharPrevA(LPCSTR start, LPCSTR current);

// Start-up services that have nothing to do here (posix/comctl32_ole32_startup.cpp).
void InitCommonControls();
HRESULT CoInitialize(LPVOID reserved);
