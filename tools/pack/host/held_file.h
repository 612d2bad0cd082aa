// A file the packer reads for more than one purpose, which must be one file
// throughout: the stub (checked, rewritten, copied in front of the archive,
// its execute bit passed on) and the icon file. Users pack in shared
// directories on trees that change under the packer; a stub looked up by
// name for each purpose could be checked as one file and copied as another
// renamed into its place. So it is opened once, every read goes through
// that one handle, and before anything is made of it the open file must be
// as it was opened (the same file, size and last-write time) and its name
// must still lead to it.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include <functional>
#include <string>
#include <vector>

#include "tools/pack/host/byte_source.h"
#include "tools/pack/host/host.h"
#include "tools/pack/host/input_file.h"

namespace pack {

class HeldFile {
 public:
  // Throws Failure naming the path: missing, no regular file (what it
  // should have been is what: "stub", "icon file"), unreadable.
  HeldFile(const fs::path& path, const char* what);
  HeldFile(const HeldFile&) = delete;
  HeldFile& operator=(const HeldFile&) = delete;

  // The size as the open file had it when it was opened; no read goes past it.
  uint64_t size() const { return stamp_.size; }
  const fs::path& path() const { return path_; }
  // The path for messages.
  const std::string& name() const { return name_; }
  const FileIdentity& identity() const { return stamp_.identity; }

  // The file as the format readers take it; this must outlive it. Throws
  // Failure when a read fails, or comes short of size() (it shrank).
  ByteSource Source();
  // All size() bytes. Throws as Source does.
  std::vector<unsigned char> ReadWhole();
  // All size() bytes, a piece at a time, to chunk. Throws as Source does.
  void CopyTo(const std::function<void(const unsigned char* data, size_t size)>& chunk);
  // Throws Failure when the file changed since it was opened, or its name
  // leads elsewhere now.
  void CheckUnchanged();
  // Whether the open file is a program its owner may run.
  bool Runnable();

 private:
  void ReadAt(uint64_t offset, unsigned char* out, size_t count);

  fs::path path_;
  std::string name_;
  InputFile file_;
  FileStamp stamp_;
};

}  // namespace pack
