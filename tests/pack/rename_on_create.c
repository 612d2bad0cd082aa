/* Preloaded into the Linux packer by test_pack_changed_stub: renames
 * ZS_RENAME_FROM over ZS_RENAME_TO just before the process first creates a
 * file exclusively. The packer's first such file is its temporary output,
 * made after the stub is checked and before the stub's bytes are copied
 * into it, so the rename lands at that moment on every run, whatever the
 * machine's load. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>

static int renamed;

static void RenameOnce(int flags) {
  if (renamed || (flags & (O_CREAT | O_EXCL)) != (O_CREAT | O_EXCL)) return;
  renamed = 1;
  const char* from = getenv("ZS_RENAME_FROM");
  const char* to = getenv("ZS_RENAME_TO");
  if (from && to && rename(from, to) != 0) perror("rename_on_create");
}

static mode_t ModeOf(int flags, va_list args) {
  return (flags & O_CREAT) ? (mode_t)va_arg(args, int) : 0;
}

int openat(int dir, const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = ModeOf(flags, args);
  va_end(args);
  RenameOnce(flags);
  int (*real)(int, const char*, int, ...) = (int (*)(int, const char*, int, ...))dlsym(RTLD_NEXT, "openat");
  return real(dir, path, flags, mode);
}

int openat64(int dir, const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = ModeOf(flags, args);
  va_end(args);
  RenameOnce(flags);
  int (*real)(int, const char*, int, ...) = (int (*)(int, const char*, int, ...))dlsym(RTLD_NEXT, "openat64");
  return real(dir, path, flags, mode);
}
