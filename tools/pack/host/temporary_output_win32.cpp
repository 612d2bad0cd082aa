// ============================================================================
// The packed file's temporary on Windows. CREATE_NEW makes it, or fails on
// any name that is there, a link included. The packer's handle shares
// reading and deletion but no writing: its own rename needs the deletion
// shared, and a leftover is opened sharing nothing, which fails while any
// live process holds the file. Leftovers are removed through that handle,
// after it shows a file of one link whose owner is this user.
// ============================================================================
#ifndef WIN32_LEAN_AND_MEAN
#  define WIN32_LEAN_AND_MEAN
#endif
#define _CRT_RAND_S
#include <windows.h>
#include <aclapi.h>
#include <fcntl.h>
#include <io.h>
#include <stdlib.h>

#include <vector>

#include "tools/pack/host/failure.h"
#include "tools/pack/host/temporary_name.h"
#include "tools/pack/host/temporary_output.h"
#include "tools/pack/host/windows_error.h"

namespace pack {

struct TemporaryOutput::State {
  HANDLE handle = INVALID_HANDLE_VALUE;  // closed with file
  FILE* file = nullptr;
  fs::path path, target;
  std::string display;
};

namespace {

// Marks the file of an open handle for deletion when its last handle
// closes. The handle must have DELETE access. Windows Vista and later; on
// older ones nothing is marked.
bool DeleteThroughHandle(HANDLE h) {
  typedef BOOL(WINAPI * SetInformation)(HANDLE, FILE_INFO_BY_HANDLE_CLASS, void*, DWORD);
  static const SetInformation set = reinterpret_cast<SetInformation>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "SetFileInformationByHandle")));
  FILE_DISPOSITION_INFO disposition = {TRUE};
  return set && set(h, FileDispositionInfo, &disposition, sizeof disposition);
}

// ---- Removal on Ctrl+C, Ctrl+Break and the console closing ----------------------
// The handler runs on a thread of its own, while the packer writes on. The
// rename over the output and the disarming are one step under the lock, so
// that a Ctrl+C at the end never marks the output itself for deletion.
CRITICAL_SECTION g_lock;
HANDLE g_armed = nullptr;

BOOL WINAPI OnConsoleEvent(DWORD) {
  EnterCriticalSection(&g_lock);
  const bool armed = g_armed != nullptr;
  // Deleted as the process ends and its handles close.
  if (armed) DeleteThroughHandle(g_armed);
  // Ended here, with the status Windows gives a process ended by Ctrl+C,
  // rather than by ExitProcess, which would flush the C library's files
  // while the writing threads it stopped may hold their locks.
  if (armed) TerminateProcess(GetCurrentProcess(), STATUS_CONTROL_C_EXIT);
  LeaveCriticalSection(&g_lock);
  return FALSE;
}

void InstallConsoleHandler() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  InitializeCriticalSection(&g_lock);
  SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

void Arm(HANDLE h) {
  EnterCriticalSection(&g_lock);
  g_armed = h;
  LeaveCriticalSection(&g_lock);
}

// ---- Leftovers ---------------------------------------------------------------------
// The owner that new files of this process get (the Administrators group
// for an elevated administrator) and the user: a file owned by either is
// this user's.
bool OwnedByThisUser(HANDLE file) {
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetSecurityInfo(file, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr, nullptr,
                      &descriptor) != ERROR_SUCCESS)
    return false;
  bool ours = false;
  HANDLE token;
  if (OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
    for (TOKEN_INFORMATION_CLASS which : {TokenUser, TokenOwner}) {
      DWORD size = 0;
      GetTokenInformation(token, which, nullptr, 0, &size);
      std::vector<unsigned char> buffer(size ? size : 1);
      if (!GetTokenInformation(token, which, buffer.data(), size, &size)) continue;
      PSID sid = which == TokenUser ? reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid
                                    : reinterpret_cast<TOKEN_OWNER*>(buffer.data())->Owner;
      ours = ours || EqualSid(owner, sid);
    }
    CloseHandle(token);
  }
  LocalFree(descriptor);
  return ours;
}

// Whether the handle holds the file of this very path. Wine opens the file
// that a Unix symbolic link names, FILE_FLAG_OPEN_REPARSE_POINT or not, and
// shows the link as a plain file: only the name the handle has tells. That
// name is the path without its drive ("\dir\file"), or without the first
// backslash of a UNC path; GetFinalPathNameByHandleW would do, but Wine's
// fails on paths past MAX_PATH. Windows before Vista has no file links, nor
// the call.
bool HoldsItself(HANDLE h, const fs::path& path) {
  typedef BOOL(WINAPI * InformationEx)(HANDLE, FILE_INFO_BY_HANDLE_CLASS, void*, DWORD);
  static const InformationEx information = reinterpret_cast<InformationEx>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "GetFileInformationByHandleEx")));
  if (!information) return true;
  std::vector<unsigned char> held(sizeof(FILE_NAME_INFO) + 2 * 32768);
  std::vector<wchar_t> full(32768);
  const DWORD m = GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
  if (!information(h, FileNameInfo, held.data(), static_cast<DWORD>(held.size())) || m == 0 || m >= full.size())
    return false;
  const FILE_NAME_INFO* name = reinterpret_cast<const FILE_NAME_INFO*>(held.data());
  const std::wstring named(name->FileName, name->FileNameLength / sizeof(wchar_t));
  std::wstring own(full.data(), m);
  if (own.size() >= 2 && own[1] == L':') own = own.substr(2);
  else if (own.compare(0, 2, L"\\\\") == 0) own = own.substr(1);
  return CompareStringW(LOCALE_INVARIANT, NORM_IGNORECASE, named.c_str(), static_cast<int>(named.size()), own.c_str(),
                        static_cast<int>(own.size())) == CSTR_EQUAL;
}

void RemoveIfLeftover(const fs::path& path) {
  // Sharing nothing: fails while any process holds the file. The link
  // itself, were it one, not what it names.
  HANDLE h = CreateFileW(path.c_str(), DELETE | READ_CONTROL | FILE_READ_ATTRIBUTES, 0, nullptr, OPEN_EXISTING,
                         FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) return;
  BY_HANDLE_FILE_INFORMATION info;
  if (GetFileType(h) == FILE_TYPE_DISK && GetFileInformationByHandle(h, &info) &&
      !(info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) &&
      info.nNumberOfLinks == 1 && HoldsItself(h, path) && OwnedByThisUser(h))
    DeleteThroughHandle(h);
  CloseHandle(h);
}

void RemoveLeftovers(const fs::path& directory, const fs::path& outputName) {
  // The pattern narrows the listing to temporaries of any output (a long
  // name is cut in theirs); the exact form is checked by name, for a
  // pattern also matches short 8.3 names.
  const fs::path pattern = directory / L".*.zipstub-*.tmp";
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW(pattern.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    if (IsTemporaryNameOf(outputName, fs::path(found.cFileName)) &&
        !(found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)))
      RemoveIfLeftover(directory / found.cFileName);
  } while (FindNextFileW(search, &found));
  FindClose(search);
}

uint64_t RandomNumber() {
  unsigned int high = 0, low = 0;
  rand_s(&high);
  rand_s(&low);
  return static_cast<uint64_t>(high) << 32 | low;
}

}  // namespace

// ---- The temporary ------------------------------------------------------------------
TemporaryOutput::TemporaryOutput() : state_(new State) {}

TemporaryOutput::~TemporaryOutput() {
  if (!state_->file) return;
  Arm(nullptr);
  if (!DeleteThroughHandle(state_->handle)) {
    fclose(state_->file);
    DeleteFileW(state_->path.c_str());
    return;
  }
  fclose(state_->file);
}

void TemporaryOutput::Create(const fs::path& target, const std::string& display) {
  State& s = *state_;
  s.display = display;
  s.target = target;
  fs::path directory = target.parent_path();
  if (directory.empty()) directory = L".";
  RemoveLeftovers(directory, target.filename());
  InstallConsoleHandler();
  // The console's handler waits for the lock until the file is made and
  // armed: a Ctrl+C between would end the packer with the file left.
  struct Held {
    Held() { EnterCriticalSection(&g_lock); }
    ~Held() { LeaveCriticalSection(&g_lock); }
  } held;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const fs::path path = directory / TemporaryName(target.filename(), RandomNumber());
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                           CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
      const DWORD code = GetLastError();
      if (code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS) continue;
      Fail(display, "cannot be created: " + WindowsErrorText(code));
    }
    s.path = path;
    s.handle = h;
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_BINARY | _O_WRONLY);
    s.file = fd < 0 ? nullptr : _fdopen(fd, "wb");
    if (!s.file) {
      DeleteThroughHandle(h);
      if (fd >= 0) _close(fd);
      else CloseHandle(h);
      DeleteFileW(path.c_str());
      Fail(display, "cannot be created: the C library takes no more files");
    }
    Arm(h);
    return;
  }
  Fail(display, "cannot be created: every temporary name tried beside it was taken");
}

FILE* TemporaryOutput::file() const { return state_->file; }

void TemporaryOutput::Commit(bool) {
  State& s = *state_;
  if (fflush(s.file) != 0 || ferror(s.file)) Fail(s.display, "cannot be written: " + WindowsErrorText(GetLastError()));
  // Renamed while still held: the handle shares deletion for this.
  EnterCriticalSection(&g_lock);
  const bool renamed =
      g_armed && MoveFileExW(s.path.c_str(), s.target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
  const DWORD code = GetLastError();
  if (renamed) g_armed = nullptr;
  LeaveCriticalSection(&g_lock);
  if (!renamed) Fail(s.display, "cannot be written: " + WindowsErrorText(code));
  fclose(s.file);
  s.file = nullptr;
}

}  // namespace pack
