// ============================================================================
// Entry extraction: the current entry of the open archive becomes a file (or
// a directory) below the destination, with the entry's time and attributes.
//
// The names and the data come from the package, so both are checked: a name
// that would lead out of the destination or onto a device is refused before
// anything is written, and a file whose data does not arrive whole (a failed
// read, damaged Deflate data, a CRC-32 or length mismatch, a short write) is
// deleted again, so that no damaged file stands under the entry's name.
// ============================================================================
#include "package/extract.h"

#include <string.h>

#include "package/archive.h"
#include "package/entry_name.h"
#include "package/extract_cache.h"
#include "platform/platform.h"
#include "runtime/files.h"
#include "runtime/heap.h"
#include "runtime/make_path.h"
#include "runtime/paths.h"
#include "runtime/text.h"

namespace {
// minizip copies at most this many bytes of the stored name and terminates
// it only when it is shorter: 499 bytes is the longest usable name.
constexpr uLong kNameBufferSize = 500;
constexpr unsigned kCopyBufferSize = 102400;

bool EndsWithSeparator(const String& s) {
  if (s.empty()) return false;
  char last = s[s.length() - 1];
  return last == '\\' || last == '/';
}

// Everything up to and including the first ":\" is a drive part and goes.
String DropDrivePart(const String& name) {
  size_t p = TextFind(name.c_str(), ":\\", 1);
  if (p == 0) return name;
  return TextRight(name.c_str(), static_cast<int64_t>(name.length() - p - 1));
}

// The stored name in the ANSI code page with '\' as its only separator.
String ConvertName(const char* stored) {
  size_t n = TextLength(stored);
  String converted;
  if (!converted.Reserve(2 * n + 1)) return converted;
  OemToCharA(stored, converted.Buffer());
  converted.SetLength(TextLength(converted.Buffer()));
  TextReplaceSame(converted, "/", "\\");
  return converted;
}

// The time of an entry as a DateValue: its seconds are not used, the time is
// cut to the whole minute. Negative when it does not compose.
DateValue EntryDate(const unz_file_info& info) {
  return ComposeDate(static_cast<int32_t>(info.tmu_date.tm_year),
                     static_cast<int32_t>(info.tmu_date.tm_mon + 1),
                     static_cast<int32_t>(info.tmu_date.tm_mday),
                     static_cast<int32_t>(info.tmu_date.tm_hour),
                     static_cast<int32_t>(info.tmu_date.tm_min), 0);
}

// The entry's wall-clock time on an open file, as last-write time. Nothing
// for a date that does not compose: the file keeps the time of its writing.
void SetHandleDate(HANDLE file, DateValue date) {
  if (date < 0) return;
  SYSTEMTIME wall = {};
  wall.wYear = static_cast<WORD>(DateYear(date));
  wall.wMonth = static_cast<WORD>(DateMonth(date));
  wall.wDayOfWeek = static_cast<WORD>(DateDayOfWeek(date));
  wall.wDay = static_cast<WORD>(DateDay(date));
  wall.wHour = static_cast<WORD>(DateHour(date));
  wall.wMinute = static_cast<WORD>(DateMinute(date));
  wall.wSecond = static_cast<WORD>(DateSecond(date));
  // The entry's time is a wall-clock reading of the zone the launcher runs
  // in; the file system keeps universal time.
  FILETIME local, utc;
  if (SystemTimeToFileTime(&wall, &local) && LocalFileTimeToFileTime(&local, &utc))
    SetFileTime(file, nullptr, nullptr, &utc);
}

// Copies the open entry's data into a new file at path and gives it the
// entry's time and attributes. 0 when all of it arrived and was written, else
// the status that tells what went wrong; the file is then deleted again. A
// file that could not be created is not touched: it may be an earlier entry's.
int CopyEntryData(unzFile archive, const char* path, const unz_file_info& info) {
  void* buffer = ExtractCacheBuffer(kCopyBufferSize);
  if (!buffer) return UNZ_ERRNO;
  int fresh = 0;
  FileId out = CreateOutputFile(kNewFile, path, &fresh);
  if (!out) return UNZ_ERRNO;
  uint64_t total = 0;
  int result = unzReadCurrentFile(archive, buffer, kCopyBufferSize);
  while (result > 0) {
    uint32_t n = static_cast<uint32_t>(result);
    if (WriteFileBlock(out, buffer, n) != n) {
      result = UNZ_ERRNO;  // the disk is full or the file went away
      break;
    }
    total += n;
    result = unzReadCurrentFile(archive, buffer, kCopyBufferSize);
  }
  // Closing the entry's data compares its CRC-32 once all of it was read. A
  // Deflate stream that ends early is no read error to minizip, which then
  // skips the CRC-32: the length tells instead.
  int closed = unzCloseCurrentFile(archive);
  if (result == UNZ_OK && closed != UNZ_OK) result = closed;
  if (result == UNZ_OK && total != static_cast<uint64_t>(info.uncompressed_size)) result = UNZ_CRCERROR;
  // The time goes on the handle the data was written with, once the last of
  // the data is out, instead of on a second opening of the file.
  if (result == UNZ_OK) SetHandleDate(FlushFileObject(out), EntryDate(info));
  if (!CloseFileObject(out) && result == UNZ_OK) result = UNZ_ERRNO;
  if (result != UNZ_OK) {
    DeleteFileA(path);
    return result;
  }
  // After the date: a read-only file could not have been written. A new file
  // has the archive attribute already, which is what most entries carry.
  if (!fresh || info.external_fa != FILE_ATTRIBUTE_ARCHIVE)
    SetFileAttributesA(path, static_cast<DWORD>(info.external_fa));
  return UNZ_OK;
}

// The canonical full form of composed, as Windows itself will read it, when
// it lies inside root (the canonical form of the destination, ending with
// '\'), what it adds to root passes the name rules, and the removal can
// still reach it: a directory (ending with '\') with the "*.*" of its search
// behind it, a file as it is, within MAX_PATH - 1 characters. Empty
// otherwise. Every path that extraction creates is taken from here, so what
// is checked is exactly what the file system gets.
String PathInside(const String& root, const String& composed, unsigned ansiCodePage) {
  String full = GetFullPath(composed.c_str());
  size_t reach = full.length() + (EndsWithSeparator(full) ? 3 : 0);
  if (full.empty() || reach > MAX_PATH - 1 || full.length() < root.length() ||
      memcmp(full.c_str(), root.c_str(), root.length()) != 0 ||
      !EntryNameIsSafe(full.c_str() + root.length(), ansiCodePage))
    return String();
  return full;
}

// The entry under the cursor, its stored name in the buffer given.
int ExtractCurrent(unzFile archive, const String& target, int keepPaths, char* stored) {
  unz_file_info info;
  int result = unzGetCurrentFileInfo(archive, &info, stored, kNameBufferSize, nullptr, 0,
                                     nullptr, 0);
  if (result != UNZ_OK) return result;
  // A longer name fills the buffer unterminated, and would be cut anyway.
  if (info.size_filename >= kNameBufferSize) return UNZ_BADZIPFILE;

  String name = ConvertName(stored);
  if (name.empty() && stored[0]) return UNZ_INTERNALERROR;  // memory ran out
  const bool isDirectory = EndsWithSeparator(name) && keepPaths == 1;
  name = keepPaths ? DropDrivePart(name) : GetFileNamePart(name.c_str());
  // Checked before the data is opened: a refused name writes nothing. The
  // stored name first, then each path made from it.
  const unsigned ansiCodePage = GetACP();
  if (!EntryNameIsSafe(name.c_str(), ansiCodePage)) return UNZ_BADZIPFILE;
  String root = GetFullPath(target.c_str());
  if (root.empty()) return UNZ_ERRNO;
  String directory = keepPaths ? target + GetDirectoryPart(name.c_str()) : target;
  directory = PathInside(root, directory, ansiCodePage);
  if (directory.empty()) return UNZ_BADZIPFILE;
  String path;
  if (!isDirectory) {
    path = PathInside(root, target + name, ansiCodePage);
    if (path.empty()) return UNZ_BADZIPFILE;
  }
  // The walk of a package meets one directory for many entries in a row;
  // it is made once.
  const bool madeAlready = ExtractCacheHasDirectory(directory.c_str());

  // Only stored and Deflate data can be checked and inflated. Some minizip
  // builds accept method 12 (bzip2) without the means to decompress it and
  // hand out the compressed bytes unchecked, as if they were the file.
  if (info.compression_method != 0 && info.compression_method != Z_DEFLATED)
    return UNZ_BADZIPFILE;
  result = unzOpenCurrentFile(archive);
  if (result != UNZ_OK) return result;
  if (isDirectory) {
    // A directory gets neither date nor attributes; data it might carry is
    // not looked at. One that cannot be made (a file of that name is in the
    // way) fails the entry.
    unzCloseCurrentFile(archive);
    if (!madeAlready &&
        (!MakeSurePathExists(directory.c_str()) || QueryFileSize(directory.c_str()) != kIsDirectory))
      return UNZ_ERRNO;
    ExtractCacheAddDirectory(directory.c_str());
    return UNZ_OK;
  }
  // A directory that cannot be made shows as the file that cannot be created.
  if (keepPaths && !madeAlready && MakeSurePathExists(directory.c_str()))
    ExtractCacheAddDirectory(directory.c_str());
  return CopyEntryData(archive, path.c_str(), info);
}
}  // namespace

int ArchiveExtractEntry(const char* destination, int keepPaths) {
  unzFile archive = ArchiveHandle();
  if (!archive) return UNZ_ERRNO;
  char* stored = static_cast<char*>(MemAlloc(kNameBufferSize));
  if (!stored) return UNZ_ERRNO;
  String target(destination);
  if (!EndsWithSeparator(target)) target.Append('\\');
  // The destination exists before the entry is looked at.
  if (!ExtractCacheHasDirectory(target.c_str()) && MakeSurePathExists(target.c_str()))
    ExtractCacheAddDirectory(target.c_str());
  int result = ExtractCurrent(archive, target, keepPaths, stored);
  MemFree(stored);
  return result;
}

int ArchiveSetFileDate(const char* path, DateValue date) {
  if (date < 0) return 0;
  HANDLE file = CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 0;
  SetHandleDate(file, date);
  CloseHandle(file);
  return 0;
}
