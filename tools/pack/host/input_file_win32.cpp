// Input files on Windows: one handle, read at explicit offsets.
#ifndef WIN32_LEAN_AND_MEAN
#  define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include "tools/pack/host/input_file.h"
#include "tools/pack/host/windows_error.h"

namespace pack {

namespace {

std::string ErrorText(DWORD code) {
  if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) return "was removed while it was being packed";
  return "cannot be read: " + WindowsErrorText(code);
}

uint64_t Join(DWORD high, DWORD low) { return static_cast<uint64_t>(high) << 32 | low; }

}  // namespace

void UseOwnFileTable() {}

bool ReadFileStamp(const fs::path& path, FileStamp* stamp, std::string* error) {
  // By path, without an open: the identity would cost one (see
  // ReadFileIdentity), so only size and time are compared this way.
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) {
    *error = ErrorText(GetLastError());
    return false;
  }
  if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
    *error = "was replaced by something that is no regular file while it was being packed";
    return false;
  }
  *stamp = FileStamp();
  stamp->size = Join(data.nFileSizeHigh, data.nFileSizeLow);
  stamp->modified = Join(data.ftLastWriteTime.dwHighDateTime, data.ftLastWriteTime.dwLowDateTime);
  return true;
}

bool InputFile::Open(const fs::path& path, std::string* error) {
  Close();
  // Others may go on reading, writing, renaming and deleting it, as with
  // any file the C library opens; what they change is found at the end.
  HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    *error = ErrorText(GetLastError());
    return false;
  }
  if (GetFileType(h) != FILE_TYPE_DISK) {
    *error = "was replaced by something that is no regular file while it was being packed";
    CloseHandle(h);
    return false;
  }
  handle_ = h;
  return true;
}

bool InputFile::IsOpen() const { return handle_ != nullptr; }

bool InputFile::ReadAt(uint64_t offset, void* buffer, size_t size, size_t* got, std::string* error) {
  size_t done = 0;
  while (done < size) {
    // A synchronous handle reads at the offset the OVERLAPPED gives, and
    // Windows keeps reads of one handle from several threads apart.
    OVERLAPPED at = {};
    const uint64_t where = offset + done;
    at.Offset = static_cast<DWORD>(where);
    at.OffsetHigh = static_cast<DWORD>(where >> 32);
    const DWORD want = size - done > (1u << 30) ? (1u << 30) : static_cast<DWORD>(size - done);
    DWORD n = 0;
    if (!ReadFile(static_cast<HANDLE>(handle_), static_cast<char*>(buffer) + done, want, &n, &at)) {
      const DWORD code = GetLastError();
      if (code == ERROR_HANDLE_EOF) break;
      *error = WindowsErrorText(code);
      return false;
    }
    if (n == 0) break;
    done += n;
  }
  *got = done;
  return true;
}

bool InputFile::Stamp(FileStamp* stamp, std::string* error) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(static_cast<HANDLE>(handle_), &info)) {
    *error = ErrorText(GetLastError());
    return false;
  }
  stamp->identity.volume = info.dwVolumeSerialNumber;
  stamp->identity.index = Join(info.nFileIndexHigh, info.nFileIndexLow);
  stamp->identity.known = true;
  stamp->size = Join(info.nFileSizeHigh, info.nFileSizeLow);
  stamp->modified = Join(info.ftLastWriteTime.dwHighDateTime, info.ftLastWriteTime.dwLowDateTime);
  return true;
}

bool InputFile::OwnerMayRun() { return false; }

void InputFile::Close() {
  if (handle_) CloseHandle(static_cast<HANDLE>(handle_));
  handle_ = nullptr;
}

}  // namespace pack
