// An input file as the packer reads it: opened once, read at any offset by
// any thread through that one handle, and asked at the end whether it is
// still the file that was looked at, implemented once for POSIX
// (input_file_posix.cpp) and once for Windows (input_file_win32.cpp).
// Reading a file by name again for each of its pieces would splice the
// pieces of two files into one entry when the file is renamed over while
// it is packed.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include <string>

#include "tools/pack/host/host.h"

namespace pack {

// What tells one state of a file from another: which file it is, its size
// and its last-write time at the resolution the file system keeps.
struct FileStamp {
  FileIdentity identity;  // not known where it would cost an open (Windows, by path)
  uint64_t size = 0;
  uint64_t modified = 0;  // POSIX: nanoseconds since 1970; Windows: FILETIME
};

// Why two stamps of one input differ, for the message: "" when they agree.
// The identities are compared only where both are known.
const char* StampChange(const FileStamp& then, const FileStamp& now);

// The stamp of what path names now (links followed); false with error set
// (a reason for "NAME: REASON") when it cannot be looked at or is no
// regular file.
bool ReadFileStamp(const fs::path& path, FileStamp* stamp, std::string* error);

class InputFile;

// After the last read: the open file is still the one found (found, its
// stamp then) and as it was, and path still leads to it; false with error
// a reason.
bool StillAsFound(InputFile& file, const FileStamp& found, const fs::path& path, std::string* error);

// Gives the calling thread a table of open files of its own, for a thread
// whose open files no other thread uses. On Linux the threads of one
// process take turns at their shared table's lock to open and close: on
// 50,000 small files on 15 threads that lock let the opens and closes run
// only about a third faster than on one. Nothing on Windows, where handles
// are the process's; where the system refuses, the shared table stays.
void UseOwnFileTable();

class InputFile {
 public:
  InputFile() = default;
  ~InputFile() { Close(); }
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  // Opens path for reading; false with error set (a reason, as above). A
  // FIFO put in the file's place is never waited on.
  bool Open(const fs::path& path, std::string* error);
  bool IsOpen() const;
  // Reads size bytes at offset into buffer, all of them unless the file
  // ends first: got says how many; error is the system's text alone. Safe
  // from several threads at once.
  bool ReadAt(uint64_t offset, void* buffer, size_t size, size_t* got, std::string* error);
  // The open file's stamp, identity included; false (error a reason) when
  // it is no regular file.
  bool Stamp(FileStamp* stamp, std::string* error);
  // Whether the open file is a program its owner may run (POSIX: the
  // owner's execute bit); never on Windows, where nothing says so.
  bool OwnerMayRun();
  void Close();

 private:
#ifdef _WIN32
  void* handle_ = nullptr;
#else
  int fd_ = -1;
#endif
};

}  // namespace pack
