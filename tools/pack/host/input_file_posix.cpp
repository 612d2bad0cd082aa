// Input files on POSIX: one descriptor, pread at any offset.
#include <errno.h>
#include <fcntl.h>
#include <sched.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tools/pack/host/input_file.h"

namespace pack {

namespace {

// Why a file could not be opened or looked at, from errno.
std::string OpenError(int error) {
  return error == ENOENT ? "was removed while it was being packed" : std::string("cannot be read: ") + strerror(error);
}

// The stamp of what stat or fstat saw: a regular file's, else false.
bool StampOf(const struct stat& st, FileStamp* stamp, std::string* error) {
  if (!S_ISREG(st.st_mode)) {
    *error = "was replaced by something that is no regular file while it was being packed";
    return false;
  }
  stamp->identity.volume = static_cast<uint64_t>(st.st_dev);
  stamp->identity.index = static_cast<uint64_t>(st.st_ino);
  stamp->identity.known = true;
  stamp->size = static_cast<uint64_t>(st.st_size);
  stamp->modified = static_cast<uint64_t>(st.st_mtim.tv_sec) * 1000000000u + static_cast<uint64_t>(st.st_mtim.tv_nsec);
  return true;
}

}  // namespace

void UseOwnFileTable() {
#ifdef CLONE_FILES
  (void)unshare(CLONE_FILES);
#endif
}

bool ReadFileStamp(const fs::path& path, FileStamp* stamp, std::string* error) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) {
    *error = OpenError(errno);
    return false;
  }
  return StampOf(st, stamp, error);
}

bool InputFile::Open(const fs::path& path, std::string* error) {
  Close();
  // Non-blocking, so that a FIFO put in the file's place is never waited
  // on (reads of a regular file are not affected): what was opened is
  // judged by its stamp after the reads.
  int fd;
  do fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    *error = OpenError(errno);
    return false;
  }
  fd_ = fd;
  return true;
}

bool InputFile::IsOpen() const { return fd_ >= 0; }

bool InputFile::ReadAt(uint64_t offset, void* buffer, size_t size, size_t* got, std::string* error) {
  size_t done = 0;
  while (done < size) {
    ssize_t n = pread(fd_, static_cast<char*>(buffer) + done, size - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    // Not a regular file any more (a FIFO without a writer): what it is
    // shows in its stamp.
    if (n < 0 && errno == EAGAIN) break;
    if (n < 0) {
      *error = strerror(errno);
      return false;
    }
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  *got = done;
  return true;
}

bool InputFile::Stamp(FileStamp* stamp, std::string* error) {
  struct stat st;
  if (fstat(fd_, &st) != 0) {
    *error = std::string("cannot be read: ") + strerror(errno);
    return false;
  }
  return StampOf(st, stamp, error);
}

bool InputFile::OwnerMayRun() {
  struct stat st;
  return fstat(fd_, &st) == 0 && (st.st_mode & S_IXUSR);
}

void InputFile::Close() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

}  // namespace pack
