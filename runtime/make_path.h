// The directories on a path: every missing one is created, up to the last
// '\'; whatever follows it is not. imagehlp on Windows splits at '\' alone;
// the stand-in and the fallback take '/' as well.
#pragma once

// Nonzero when every directory of the path exists afterwards. Uses imagehlp's
// MakeSureDirectoryPathExists, loaded from the system directory at first use;
// without it, and in a double-byte ANSI code page, CreatePathDirectories.
int MakeSurePathExists(const char* path);
// The same contract, one CreateDirectoryA per missing directory.
int CreatePathDirectories(const char* path);
// Forgets what the first use found, so the next call looks for imagehlp
// again (for tests that hide it).
void ForgetPathLibrary();
