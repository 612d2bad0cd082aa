// ============================================================================
// Owner-only access for the work directory. It holds the programs that the
// launcher starts; in a temporary directory that others may write (C:\Temp
// on older machines, a service's Temp, a TEMP set by an installer) another
// user could otherwise replace one between extraction and start and have it
// run as the person who started the packed file. The directory is therefore
// created with a DACL of its own that inherits nothing from the temporary
// directory and grants its user and SYSTEM alone, and everything below
// inherits that.
// ============================================================================
#include "launcher/owner_access.h"

#include <string.h>

#include "runtime/system_library.h"

namespace {
// The descriptor up to the user's SID, which follows it.
const unsigned char kHead[] = {
    // Revision 1; SE_DACL_PRESENT | SE_DACL_PROTECTED | SE_SELF_RELATIVE; no
    // owner, group or SACL; the DACL right behind these 20 bytes.
    1, 0, 0x04, 0x90, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 20, 0, 0, 0,
    // The DACL: revision 2, its size (set below), two entries.
    2, 0, 0, 0, 2, 0, 0, 0,
    // Allowed to SYSTEM (S-1-5-18), inherited by files (1) and directories
    // (2): FILE_ALL_ACCESS (0x001F01FF).
    0, 3, 20, 0, 0xFF, 0x01, 0x1F, 0x00, 1, 1, 0, 0, 0, 0, 0, 5, 18, 0, 0, 0,
    // Allowed to the user, the same; its size set below.
    0, 3, 0, 0, 0xFF, 0x01, 0x1F, 0x00};
constexpr size_t kAclSize = 22;
constexpr size_t kUserEntrySize = 50;
}  // namespace

size_t OwnerOnlyDescriptor(const unsigned char* sid, unsigned char* out) {
  // Revision 1, at most 15 sub-authorities.
  if (sid[0] != 1 || sid[1] > 15) return 0;
  size_t sidLength = 8 + 4u * sid[1];
  memcpy(out, kHead, sizeof kHead);
  memcpy(out + sizeof kHead, sid, sidLength);
  size_t length = sizeof kHead + sidLength;
  out[kAclSize] = static_cast<unsigned char>(length - 20);
  out[kUserEntrySize] = static_cast<unsigned char>(8 + sidLength);
  return length;
}

bool MakeOwnerOnlyAccess(OwnerOnlyAccess* access) {
  // Left loaded to the end, as imagehlp is.
  HMODULE advapi = LoadSystemLibrary("advapi32.dll");
  if (!advapi) return false;
  OpenProcessTokenFn openToken = reinterpret_cast<OpenProcessTokenFn>(
      reinterpret_cast<void*>(GetProcAddress(advapi, "OpenProcessToken")));
  GetTokenInformationFn tokenInformation = reinterpret_cast<GetTokenInformationFn>(
      reinterpret_cast<void*>(GetProcAddress(advapi, "GetTokenInformation")));
  HANDLE token;
  // TOKEN_USER: a pointer to the SID, which lies further on in the buffer.
  void* user[24];
  DWORD length = 0;
  bool made = false;
  if (openToken && tokenInformation && openToken(CurrentProcess(), TOKEN_QUERY, &token)) {
    made = tokenInformation(token, kTokenUser, user, sizeof user, &length) &&
           OwnerOnlyDescriptor(static_cast<const unsigned char*>(user[0]),
                               reinterpret_cast<unsigned char*>(access->descriptor)) != 0;
    CloseHandle(token);
  }
  access->attributes.nLength = sizeof access->attributes;
  access->attributes.lpSecurityDescriptor = access->descriptor;
  access->attributes.bInheritHandle = FALSE;
  return made;
}
