/* The program that the benchmark packages start: it ends at once, so that a
 * launcher's time is its own work plus one process start. GUI subsystem (no
 * console opens), no C run-time, kernel32 only. */
#include <windows.h>

void __stdcall NoopMain(void) { ExitProcess(0); }
