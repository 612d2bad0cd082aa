// Paths and directories: the executable's own path, the halves of a path,
// what a path names, one new directory, the removal of a tree, and the
// user's temporary directory.
#pragma once
#include <stdint.h>

#include "runtime/delete_tree.h"
#include "runtime/text.h"

// The module handle that GetProgramPath asks about, taken once at start-up
// (GetModuleHandleA with no name).
void SetProgramInstance(void* instance);

// Full path of the running executable, without a leading "\\?\".
String GetProgramPath();
// The part behind the last '\' or '/'; quotation marks are dropped.
String GetFileNamePart(const char* path);
// The part up to and including the last '\' or '/' before any '|'.
String GetDirectoryPart(const char* path);

// Size of the file a path names; -1 when it names nothing, -2 when it names a
// directory, a drive's root or a network share.
constexpr int64_t kNoSuchPath = -1;
constexpr int64_t kIsDirectory = -2;
int64_t QueryFileSize(const char* path);

// Creates the last directory of the path (its parent must exist). With
// security attributes, it is made with those, or with default security
// where the file system refuses them; without, with default security.
// Nonzero on success.
struct _SECURITY_ATTRIBUTES;
int MakeDirectory(const char* path, _SECURITY_ATTRIBUTES* security = nullptr);

// The user's temporary directory in its long form, ending with '\'; empty
// when it cannot be found.
String GetTempDirectory();
