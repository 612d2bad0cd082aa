// Links to directories for the tests of the removal and of the path calls,
// made and taken away without following them, on either build. Linux makes
// symbolic links. Windows makes a junction, which any user may. Wine 8 can
// make neither (the junction request is refused with ERROR_NOT_SUPPORTED, and
// CreateSymbolicLinkA claims success without making anything), but it
// reports a Unix symbolic link to a directory as a directory reparse point,
// so under Wine a link is made with the Unix ln (and so is one to a file).
#pragma once
#include <string>

#include "support/scratch_dir.h"

enum class LinkKind { None, Symlink, Junction, WineUnixLink };

// A link in a scratch directory to a directory there ('/' in the names), and
// its removal (nothing for LinkKind::None).
LinkKind MakeDirectoryLink(const ScratchDir& d, const std::string& link, const std::string& target);
// The same to a file. Windows lets only the privileged make symbolic links
// (None then); under Wine it is a Unix link, which Windows programs there see
// as the file itself.
LinkKind MakeFileLink(const ScratchDir& d, const std::string& link, const std::string& target);
void RemoveLink(const ScratchDir& d, const std::string& link, LinkKind kind);

#if defined(_WIN32)
// Takes the directory link at an absolute path away without following it.
void RemoveLinkAt(const std::string& path);
#endif
