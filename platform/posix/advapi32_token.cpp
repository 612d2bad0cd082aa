// ============================================================================
// advapi32's token calls, as the stand-in's advapi32.dll exports them: the
// process's token names its user by the SID that Unix users take where
// Windows meets them, S-1-22-1-<uid>.
// ============================================================================
#include <string.h>
#include <unistd.h>

#include "platform/posix/kernel32_handles.h"
#include "platform/posix/standin.h"
#include "platform/posix/win_files.h"

// A record of its own, as files and processes have, which CloseHandle
// frees: CloseHandle looks for a record's mark in the bytes in front of the
// value it is given, which a value that is no record (the address of a
// variable, as the token once was) does not have to read.
BOOL WINAPI StandinOpenProcessToken(HANDLE process, DWORD access, HANDLE* token) {
  if (!token || process != reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1))) return FALSE;
  *token = StandinNewHandle(StandinHandleKind::Token);
  return *token != INVALID_HANDLE_VALUE;
}

BOOL WINAPI StandinGetTokenInformation(HANDLE token, int infoClass, void* info, DWORD size, DWORD* length) {
  constexpr int kTokenUser = 1;
  // TOKEN_USER (the SID's address and its attributes), then the SID.
  struct User {
    void* sid;
    DWORD attributes;
    unsigned char sidBytes[16];
  };
  if (!StandinLookupHandle(token, StandinHandleKind::Token) || infoClass != kTokenUser || !length) return FALSE;
  *length = sizeof(User);
  if (!info || size < sizeof(User)) return FALSE;
  User* user = static_cast<User*>(info);
  const uint32_t uid = static_cast<uint32_t>(getuid());
  const unsigned char sid[16] = {1, 2, 0, 0, 0, 0, 0, 22, 1, 0, 0, 0,
                                 static_cast<unsigned char>(uid), static_cast<unsigned char>(uid >> 8),
                                 static_cast<unsigned char>(uid >> 16), static_cast<unsigned char>(uid >> 24)};
  memcpy(user->sidBytes, sid, sizeof sid);
  user->sid = user->sidBytes;
  user->attributes = 0;
  return TRUE;
}
