#include <errno.h>
#include <stdlib.h>
#include <string.h>

#include "tools/pack/host/real_path.h"

namespace pack {

bool ResolvePath(const fs::path& path, fs::path* resolved, std::string* error) {
  char* real = realpath(path.c_str(), nullptr);
  if (!real) {
    *error = strerror(errno);
    return false;
  }
  *resolved = fs::path(real);
  free(real);
  return true;
}

}  // namespace pack
