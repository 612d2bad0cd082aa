// Start-up services that have no counterpart here: nothing to initialise.
#include "platform/posix/win_user.h"

void InitCommonControls() {}
HRESULT CoInitialize(LPVOID) { return 0; }
