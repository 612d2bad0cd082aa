#include "tools/pack/host/stdio_file.h"

#include "tools/pack/host/failure.h"

namespace pack {

bool CloseWritten(FilePtr& file) {
  FILE* f = file.release();
  if (!f) return false;
  bool flushed = fflush(f) == 0 && !ferror(f);
  return fclose(f) == 0 && flushed;
}

}  // namespace pack
