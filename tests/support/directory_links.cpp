#include "support/directory_links.h"

#include <string.h>

#include <filesystem>
#include <system_error>

#if defined(_WIN32)
#  include <windows.h>
#  include <winioctl.h>

#  include "support/wine_unix.h"
#endif

namespace fs = std::filesystem;

#if defined(_WIN32)
namespace {

bool MakeJunction(const std::string& link, const std::string& target) {
  if (!CreateDirectoryA(link.c_str(), nullptr)) return false;
  HANDLE h = CreateFileA(link.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                         FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  bool ok = false;
  if (h != INVALID_HANDLE_VALUE) {
    std::wstring substitute = L"\\??\\" + std::wstring(target.begin(), target.end());
    std::wstring print(target.begin(), target.end());
    struct {
      DWORD tag;
      WORD dataLength, reserved;
      WORD substituteOffset, substituteLength, printOffset, printLength;
      WCHAR path[1024];
    } b = {};
    WORD sl = static_cast<WORD>(substitute.size() * 2), pl = static_cast<WORD>(print.size() * 2);
    b.tag = IO_REPARSE_TAG_MOUNT_POINT;
    b.substituteLength = sl;
    b.printOffset = static_cast<WORD>(sl + 2);
    b.printLength = pl;
    memcpy(b.path, substitute.c_str(), sl + 2);
    memcpy(reinterpret_cast<char*>(b.path) + sl + 2, print.c_str(), pl + 2);
    b.dataLength = static_cast<WORD>(8 + sl + 2 + pl + 2);
    DWORD unused = 0;
    ok = DeviceIoControl(h, FSCTL_SET_REPARSE_POINT, &b, 8 + b.dataLength, nullptr, 0, &unused, nullptr) != 0;
    CloseHandle(h);
  }
  if (!ok) RemoveDirectoryA(link.c_str());  // still a plain, empty directory
  return ok;
}

}  // namespace

// Wine's RemoveDirectoryA would act on the target, so there the Unix rm
// does it. A marker file tells when rm is done; the link itself may be
// dangling by now, and Wine does not see a dangling link.
void RemoveLinkAt(const std::string& path) {
  std::string unixName = UnixName(path);
  if (unixName.empty()) {
    RemoveDirectoryA(path.c_str());  // a junction
    return;
  }
  std::string marker = path + ".removed";
  std::string script = "rm -f '" + unixName + "'; touch '" + unixName + ".removed'";
  if (RunUnix("sh", {"-c", script}) && AwaitAttributes(marker, true) != INVALID_FILE_ATTRIBUTES)
    DeleteFileA(marker.c_str());
}
#endif

namespace {

// A link at linkPath to the directory at targetPath (both absolute).
LinkKind MakeDirectoryLinkAt(const std::string& linkPath, const std::string& targetPath) {
#if defined(_WIN32)
  if (MakeJunction(linkPath, targetPath)) return LinkKind::Junction;
  std::string unixTarget = UnixName(targetPath), unixLink = UnixName(linkPath);
  // -n: should the link exist already, fail rather than put one inside it.
  if (unixTarget.empty() || unixLink.empty() || !RunUnix("ln", {"-sn", unixTarget, unixLink}))
    return LinkKind::None;
  DWORD a = AwaitAttributes(linkPath, true);
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_REPARSE_POINT) ? LinkKind::WineUnixLink : LinkKind::None;
#else
  std::error_code ec;
  fs::create_directory_symlink(targetPath, linkPath, ec);
  return ec ? LinkKind::None : LinkKind::Symlink;
#endif
}

}  // namespace

LinkKind MakeDirectoryLink(const ScratchDir& d, const std::string& link, const std::string& target) {
  return MakeDirectoryLinkAt(d.Path(link), d.Path(target));
}

LinkKind MakeFileLink(const ScratchDir& d, const std::string& link, const std::string& target) {
#if defined(_WIN32)
  std::string unixTarget = UnixName(d.Path(target)), unixLink = UnixName(d.Path(link));
  if (unixTarget.empty() || unixLink.empty() || !RunUnix("ln", {"-s", unixTarget, unixLink}))
    return LinkKind::None;
  // Wine shows it as the file it points to: wait for the name to appear.
  return AwaitAttributes(d.Path(link), true) != INVALID_FILE_ATTRIBUTES ? LinkKind::WineUnixLink : LinkKind::None;
#else
  std::error_code ec;
  fs::create_symlink(d.Native(target), d.Native(link), ec);
  return ec ? LinkKind::None : LinkKind::Symlink;
#endif
}

void RemoveLink(const ScratchDir& d, const std::string& link, LinkKind kind) {
  if (kind == LinkKind::None) return;
#if defined(_WIN32)
  RemoveLinkAt(d.Path(link));
#else
  std::error_code ec;
  fs::remove(d.Native(link), ec);
#endif
}
