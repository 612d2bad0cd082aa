#include "packed_file.h"

#include <string>

#include "failure.h"
#include "limits.h"
#include "stdio_file.h"

namespace pack {

void TrailerBytes(uint32_t archiveLength, unsigned char out[4]) {
  for (int i = 0; i < 4; ++i) out[i] = static_cast<unsigned char>(archiveLength >> (8 * i));
}

namespace {

// Copies all of from into to; the number of bytes copied.
uint64_t Append(FILE* to, const fs::path& from, const fs::path& output) {
  return ReadThrough(from, DisplayPath(from), [&](const char* data, size_t n) {
    if (fwrite(data, 1, n, to) != n) Fail(DisplayPath(output), "cannot be written: " + LastErrorText());
  });
}

}  // namespace

void WritePackedFile(const fs::path& stub, uint64_t stubSize, const fs::path& archive,
                     const fs::path& temporary, const fs::path& output,
                     const std::vector<unsigned char>* stubCopy) {
  FilePtr out(OpenForWriting(temporary));
  if (!out) Fail(DisplayPath(output), "cannot be created: " + LastErrorText());
  if (stubCopy) {
    if (fwrite(stubCopy->data(), 1, stubCopy->size(), out.get()) != stubCopy->size())
      Fail(DisplayPath(output), "cannot be written: " + LastErrorText());
  } else if (Append(out.get(), stub, output) != stubSize) {
    Fail(DisplayPath(stub), "changed while packing");
  }
  uint64_t archiveLength = Append(out.get(), archive, output);
  if (stubSize + archiveLength + kTrailerBytes > kMaxPackedBytes)
    Fail(DisplayPath(output), "the packed file would be larger than 2 GiB - 1 bytes, which the launcher cannot read");
  unsigned char trailer[4];
  TrailerBytes(static_cast<uint32_t>(archiveLength), trailer);
  if (fwrite(trailer, 1, 4, out.get()) != 4) Fail(DisplayPath(output), "cannot be written: " + LastErrorText());
  if (!CloseWritten(out)) Fail(DisplayPath(output), "cannot be written: " + LastErrorText());
  CopyPermissions(stub, temporary);
  std::string error;
  if (!RenameOver(temporary, output, &error)) Fail(DisplayPath(output), "cannot be written: " + error);
}

}  // namespace pack
