#include "tools/pack/write/packed_file.h"

#include <memory>
#include <string>

#include "tools/pack/host/failure.h"
#include "tools/pack/host/little_endian.h"
#include "tools/pack/host/temporary_output.h"
#include "tools/pack/rules/limits.h"

namespace pack {

void TrailerBytes(uint32_t archiveLength, unsigned char out[4]) {
  PutLe32(out, archiveLength);
}

namespace {

// Many small entries make many small writes; stdio gathers them.
constexpr size_t kWriteBuffer = 1u << 20;

}  // namespace

void WritePackedFile(HeldFile& stub, uint64_t stubSize, const std::vector<Entry>& entries,
                     const ArchiveSettings& settings, const fs::path& output,
                     const std::vector<unsigned char>* stubCopy) {
  // Before the file, so that it outlives the file's last flush on every way out.
  std::unique_ptr<char[]> buffer(new char[kWriteBuffer]);
  TemporaryOutput temporary;
  temporary.Create(output, DisplayPath(output));
  FILE* out = temporary.file();
  setvbuf(out, buffer.get(), _IOFBF, kWriteBuffer);
  if (stubCopy) {
    if (fwrite(stubCopy->data(), 1, stubCopy->size(), out) != stubCopy->size())
      Fail(DisplayPath(output), "cannot be written: " + LastErrorText());
  } else {
    stub.CopyTo([&](const unsigned char* data, size_t n) {
      if (fwrite(data, 1, n, out) != n) Fail(DisplayPath(output), "cannot be written: " + LastErrorText());
    });
  }
  // The archive refuses to grow past what leaves room for the trailer.
  ArchiveSettings archiveSettings = settings;
  archiveSettings.maxBytes = kMaxPackedBytes - kTrailerBytes - stubSize;
  uint64_t archiveLength = WriteArchive(entries, out, stubSize, archiveSettings);
  unsigned char trailer[4];
  TrailerBytes(static_cast<uint32_t>(archiveLength), trailer);
  if (fwrite(trailer, 1, 4, out) != 4) Fail(DisplayPath(output), "cannot be written: " + LastErrorText());
  // What was checked, rewritten and copied is one file, as it was when it
  // was opened: the stub given.
  stub.CheckUnchanged();
  // A stub that is a program (the Linux launcher) makes a packed file that is one.
  temporary.Commit(stub.Runnable());
}

}  // namespace pack
