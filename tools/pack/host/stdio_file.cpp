#include "tools/pack/host/stdio_file.h"

#include "tools/pack/host/failure.h"

namespace pack {

namespace {
constexpr size_t kChunk = 256 * 1024;
}  // namespace

bool CloseWritten(FilePtr& file) {
  FILE* f = file.release();
  if (!f) return false;
  bool flushed = fflush(f) == 0 && !ferror(f);
  return fclose(f) == 0 && flushed;
}

uint64_t ReadThrough(const fs::path& path, const std::string& display,
                     const std::function<void(const char* data, size_t size)>& chunk) {
  FilePtr in(OpenForReading(path));
  if (!in) Fail(display, "cannot be read: " + LastErrorText());
  std::unique_ptr<char[]> buf(new char[kChunk]);
  uint64_t total = 0;
  size_t n;
  while ((n = fread(buf.get(), 1, kChunk, in.get())) > 0) {
    chunk(buf.get(), n);
    total += n;
  }
  if (ferror(in.get())) Fail(display, "cannot be read: " + LastErrorText());
  return total;
}

}  // namespace pack
