// Windows attributes of what the file system holds, shared by the attribute
// calls and the directory search of the stand-in.
#pragma once
#include <sys/stat.h>

#include <string>

#include "platform/posix/win_types.h"

// The attributes of an item that lstat described as st, at nativePath (used
// only to see what a symbolic link points to): DIRECTORY for a directory,
// ARCHIVE for any other item (as a new file shows on Windows), READONLY when
// no write bit is set, REPARSE_POINT for a symbolic link (with DIRECTORY when
// it points to a directory). Hidden and system cannot be represented.
DWORD StandinAttributesOf(const struct stat& st, const char* nativePath);

// A native path without the separators at its end ("/" stays).
std::string StandinTrimSeparators(const std::string& nativePath);

// The facts of the item that a search reported last. The removal of a tree
// deletes (or first makes writable) each item right after the search names
// it; the calls that do so take its facts from here instead of looking
// again. StandinRecentLstat answers once, for that very path, and looks
// itself otherwise; every other change forgets.
void StandinRememberFacts(const std::string& nativePath, const struct stat& st);
int StandinRecentLstat(const std::string& nativePath, struct stat* st);
void StandinForgetFacts();
