// Who may touch the work directory on Windows: its user and SYSTEM, and no
// one else, whatever the temporary directory around it grants.
#pragma once
#include <stddef.h>

#include "platform/platform.h"

// The longest descriptor: its header, the DACL's header, the entry for
// SYSTEM and the entry for a SID of the most sub-authorities there are (15).
constexpr size_t kOwnerOnlyLongest = 20 + 8 + 20 + 8 + 68;

// A self-relative security descriptor whose protected DACL grants full
// control to userSid and to SYSTEM alone, inherited by every file and
// directory below: no owner, group or SACL of its own, so those come from
// the token as with the default. Its length; 0 for a SID that is no SID.
size_t OwnerOnlyDescriptor(const unsigned char* userSid, unsigned char* out);

struct OwnerOnlyAccess {
  SECURITY_ATTRIBUTES attributes;
  DWORD descriptor[(kOwnerOnlyLongest + 3) / 4];
};
// Owner-only access for the user of the process, from advapi32 loaded from
// the system directory at run time (a static import would keep the launcher
// from loading on Windows 95, 98 and NT 4 to tell that it needs a newer
// system). False when the library or its calls are missing or fail: then
// the directory is made with default security, as it always could be.
bool MakeOwnerOnlyAccess(OwnerOnlyAccess* access);
