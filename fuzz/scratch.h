// The fuzz targets' scratch directories. In memory where there is a tmpfs:
// every run makes and removes files and directories, which on a disk file
// system costs more than the run itself. Named after the process and taken
// away at its exit; the fork mode starts hundreds of processes, and those
// that die (a finding, a time-out, running out of memory) cannot clean up,
// so each new process takes away the directories of dead ones.
#pragma once
#include <dirent.h>
#include <errno.h>
#include <ftw.h>
#include <limits.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

namespace scratch {

inline int RemoveOne(const char* path, const struct stat*, int, struct FTW*) {
  remove(path);
  return 0;
}

// Without following links: nothing outside the tree is touched.
inline void RemoveTree(const std::string& path) {
  nftw(path.c_str(), RemoveOne, 16, FTW_DEPTH | FTW_PHYS);
}

inline std::string& Current() {
  static std::string path;
  return path;
}

inline void RemoveCurrent() {
  if (!Current().empty()) RemoveTree(Current());
}

// A fresh directory BASE/PREFIX-PID-XXXXXX, resolved (no link in its path),
// removed at exit.
inline std::string Make(const char* prefix) {
  const char* base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
  const std::string lead = std::string(prefix) + "-";
  if (DIR* d = opendir(base)) {
    while (dirent* e = readdir(d)) {
      if (strncmp(e->d_name, lead.c_str(), lead.size()) != 0) continue;
      const char* digits = e->d_name + lead.size();
      char* end = nullptr;
      long pid = strtol(digits, &end, 10);
      if (end == digits || *end != '-' || pid <= 0) continue;
      if (kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
      RemoveTree(std::string(base) + "/" + e->d_name);
    }
    closedir(d);
  }
  std::string tmpl = std::string(base) + "/" + lead + std::to_string(getpid()) + "-XXXXXX";
  if (!mkdtemp(&tmpl[0])) abort();
  char resolved[PATH_MAX];
  if (!realpath(tmpl.c_str(), resolved)) abort();
  Current() = resolved;
  atexit(RemoveCurrent);
  return Current();
}

}  // namespace scratch
