#include "support/scratch_dir.h"

#include <atomic>
#include <system_error>

#if defined(_WIN32)
#  include <process.h>
#  define getpid _getpid
#else
#  include <unistd.h>
#endif

namespace fs = std::filesystem;

fs::path MakeScratchDirectory(const std::string& tag) {
  static std::atomic<int> serial{0};
  fs::path dir = fs::temp_directory_path() /
                 ("zs_" + tag + "_" + std::to_string(getpid()) + "_" + std::to_string(++serial));
  fs::create_directories(dir);
  return dir;
}

void RemoveScratchDirectory(const fs::path& dir) {
  std::error_code ec;
  // Tests leave read-only files behind on purpose; they must go too.
  for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec))
    fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(dir, ec);
}
