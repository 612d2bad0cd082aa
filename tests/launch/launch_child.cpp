// A program for the launch tests to start. It writes what it was started
// with to the file named by ZS_LAUNCH_RECORD, one "key=value" per line: its
// working directory, its arguments and (on Windows) its raw command line.
// With ZS_LAUNCH_SLEEP it then sleeps that many milliseconds, and last it
// adds "end", so a test can tell whether the launch waited for it.
#include <stdio.h>
#include <stdlib.h>

#if defined(_WIN32)
#  include <windows.h>
#else
#  include <time.h>
#  include <unistd.h>
#endif

namespace {
void SleepMs(long ms) {
#if defined(_WIN32)
  Sleep(static_cast<DWORD>(ms));
#else
  struct timespec ts = {ms / 1000, (ms % 1000) * 1000000L};
  while (nanosleep(&ts, &ts) != 0) {
  }
#endif
}
}  // namespace

int main(int argc, char** argv) {
  const char* record = getenv("ZS_LAUNCH_RECORD");
  if (!record || !*record) return 2;
  FILE* out = fopen(record, "wb");
  if (!out) return 2;
  char cwd[4096] = "";
#if defined(_WIN32)
  GetCurrentDirectoryA(sizeof cwd, cwd);
  fprintf(out, "line=%s\n", GetCommandLineA());
#else
  if (!getcwd(cwd, sizeof cwd)) cwd[0] = '\0';
#endif
  fprintf(out, "cwd=%s\n", cwd);
  fprintf(out, "argc=%d\n", argc);
  for (int i = 1; i < argc; ++i) fprintf(out, "arg=%s\n", argv[i]);
  fclose(out);

  const char* sleep = getenv("ZS_LAUNCH_SLEEP");
  if (sleep && *sleep) SleepMs(atol(sleep));

  out = fopen(record, "ab");
  if (!out) return 2;
  fputs("end\n", out);
  fclose(out);
  return 0;
}
