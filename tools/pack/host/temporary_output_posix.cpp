// ============================================================================
// The packed file's temporary on POSIX. Every step is taken relative to
// the output's directory, opened once, so that a directory renamed or
// replaced by a link meanwhile cannot send a step elsewhere. The lock is
// flock(2), which belongs to the open file and goes with the process,
// whatever way it ends: a file of the temporary's form that can be locked
// is held by no live packer.
// ============================================================================
#include "tools/pack/host/temporary_output.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <string.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <fstream>

#include "tools/pack/host/failure.h"
#include "tools/pack/host/temporary_name.h"

namespace pack {

struct TemporaryOutput::State {
  int dir = -1;
  int fd = -1;  // the file's own descriptor, closed with file
  FILE* file = nullptr;
  std::string name, targetName, display;
};

namespace {

// ---- Removal on signals --------------------------------------------------------
// What the handler needs, written before the file is armed and not touched
// while it is: the directory's descriptor and the temporary's name.
int g_signalDir = -1;
char g_signalName[256];
std::atomic<bool> g_armed{false};

void OnSignal(int sig) {
  if (g_armed.load()) unlinkat(g_signalDir, g_signalName, 0);
  // The handler was reset on entry (SA_RESETHAND) and the signal is blocked
  // until it returns: then it ends the process as it would have.
  raise(sig);
}

void InstallSignalHandlers() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction old;
    // nohup and a shell's background jobs ignore some of them: that stays.
    if (sigaction(sig, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) continue;
    struct sigaction action = {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND;
    sigaction(sig, &action, nullptr);
  }
}

void Arm(const TemporaryOutput::State& s) {
  g_signalDir = s.dir;
  memcpy(g_signalName, s.name.c_str(), s.name.size() + 1);
  g_armed.store(true);
}

void Disarm() { g_armed.store(false); }

// The signals held back from the creation of the temporary until it is
// armed: one that came between would end the packer with the file made and
// not yet known to the handler. The packer is one thread then; the threads
// it starts later begin with the mask restored.
class SignalsHeld {
 public:
  SignalsHeld() {
    sigset_t held;
    sigemptyset(&held);
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&held, sig);
    pthread_sigmask(SIG_BLOCK, &held, &old_);
  }
  ~SignalsHeld() { pthread_sigmask(SIG_SETMASK, &old_, nullptr); }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t old_;
};

// ---- Small helpers -------------------------------------------------------------
uint64_t RandomNumber() {
  uint64_t value = 0;
  ssize_t n;
  do n = getrandom(&value, sizeof value, 0);
  while (n < 0 && errno == EINTR);
  if (n == static_cast<ssize_t>(sizeof value)) return value;
  std::ifstream urandom("/dev/urandom", std::ios::binary);
  urandom.read(reinterpret_cast<char*>(&value), sizeof value);
  return value;
}

// The umask, read without setting it (umask(2) can only be read by
// changing it, which another thread creating a file would feel).
mode_t CurrentUmask() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.compare(0, 6, "Umask:") == 0) return static_cast<mode_t>(strtoul(line.c_str() + 6, nullptr, 8) & 0777);
  const mode_t mask = umask(022);
  umask(mask);
  return mask;
}

bool SameInode(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Whether name still names the file open as fd: a packer that removed it as
// a leftover in the moment between its creation and its lock leaves the
// descriptor holding a file of no name.
bool StillNamed(int dir, const std::string& name, int fd) {
  struct stat byName, held;
  return fstatat(dir, name.c_str(), &byName, AT_SYMLINK_NOFOLLOW) == 0 && fstat(fd, &held) == 0 &&
         SameInode(byName, held);
}

// ---- Leftovers -----------------------------------------------------------------
bool OwnPlainFile(const struct stat& st) {
  return S_ISREG(st.st_mode) && st.st_uid == geteuid() && st.st_nlink == 1;
}

// Removes the file named name in dir when it is a leftover: looked at
// without following a link, opened the same way and found to be the same
// file, locked without waiting (a live packer holds its lock), and still
// named so when it goes.
void RemoveIfLeftover(int dir, const char* name) {
  struct stat seen;
  if (fstatat(dir, name, &seen, AT_SYMLINK_NOFOLLOW) != 0 || !OwnPlainFile(seen)) return;
  // O_NONBLOCK: should a FIFO take its place meanwhile, no open waits on it.
  const int flags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  // Read-write where it may be: on NFS an exclusive lock needs it.
  int fd = openat(dir, name, O_RDWR | flags);
  if (fd < 0 && errno == EACCES) fd = openat(dir, name, O_RDONLY | flags);
  if (fd < 0) return;
  struct stat held;
  if (fstat(fd, &held) == 0 && SameInode(seen, held) && OwnPlainFile(held) && flock(fd, LOCK_EX | LOCK_NB) == 0 &&
      StillNamed(dir, name, fd))
    unlinkat(dir, name, 0);
  close(fd);
}

void RemoveLeftovers(int dir, const fs::path& outputName) {
  const int listing = dup(dir);
  if (listing < 0) return;
  DIR* d = fdopendir(listing);
  if (!d) {
    close(listing);
    return;
  }
  while (const struct dirent* entry = readdir(d))
    if (IsTemporaryNameOf(outputName, fs::path(entry->d_name))) RemoveIfLeftover(dir, entry->d_name);
  closedir(d);
}

}  // namespace

// ---- The temporary ----------------------------------------------------------------
TemporaryOutput::TemporaryOutput() : state_(new State) {}

TemporaryOutput::~TemporaryOutput() {
  if (state_->file) {
    unlinkat(state_->dir, state_->name.c_str(), 0);
    Disarm();
    fclose(state_->file);
  }
  if (state_->dir >= 0) close(state_->dir);
}

void TemporaryOutput::Create(const fs::path& target, const std::string& display) {
  State& s = *state_;
  s.display = display;
  s.targetName = target.filename().native();
  fs::path directory = target.parent_path();
  if (directory.empty()) directory = ".";
  s.dir = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (s.dir < 0) Fail(display, std::string("cannot be created: its directory cannot be opened: ") + strerror(errno));
  RemoveLeftovers(s.dir, target.filename());
  InstallSignalHandlers();
  const SignalsHeld held;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string name = TemporaryName(target.filename(), RandomNumber()).native();
    const int fd = openat(s.dir, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) Fail(display, std::string("cannot be created: ") + strerror(errno));
    // A file system without locks leaves the file unlocked; another packer
    // cannot lock it either, and so never takes it for a leftover.
    const bool taken = flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    if (taken || !StillNamed(s.dir, name, fd)) {
      close(fd);
      continue;
    }
    s.name = name;
    s.fd = fd;
    Arm(s);
    s.file = fdopen(fd, "wb");
    if (!s.file) {
      const int error = errno;
      unlinkat(s.dir, name.c_str(), 0);
      Disarm();
      close(fd);
      Fail(display, std::string("cannot be created: ") + strerror(error));
    }
    return;
  }
  Fail(display, "cannot be created: every temporary name tried beside it was taken");
}

FILE* TemporaryOutput::file() const { return state_->file; }

void TemporaryOutput::Commit(bool runnable) {
  State& s = *state_;
  auto failed = [&](int error) { Fail(s.display, std::string("cannot be written: ") + strerror(error)); };
  if (fflush(s.file) != 0 || ferror(s.file)) failed(errno ? errno : EIO);
  // What a network file system reports only when a file is closed, seen
  // before the rename, while the lock (which stays with the file's last
  // descriptor) still holds.
  const int probe = dup(s.fd);
  if (probe < 0 || close(probe) != 0) failed(errno);
  mode_t mode = 0666 & ~CurrentUmask();
  struct stat replaced;
  if (fstatat(s.dir, s.targetName.c_str(), &replaced, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(replaced.st_mode) &&
      replaced.st_uid == geteuid())
    mode = replaced.st_mode & 0777;
  if (runnable) mode |= (mode & 0444) >> 2;
  if (fchmod(s.fd, mode) != 0) failed(errno);
  if (renameat(s.dir, s.name.c_str(), s.dir, s.targetName.c_str()) != 0) failed(errno);
  Disarm();
  fclose(s.file);
  s.file = nullptr;
}

}  // namespace pack
