// Handles of the stand-in: one small record per open file, process or
// process token, so that CloseHandle and WaitForSingleObject can tell them
// apart.
#pragma once
#include <stdint.h>
#include <sys/types.h>

#include "platform/posix/win_types.h"

enum class StandinHandleKind { File, Process, Token };

struct StandinHandle {
  StandinHandleKind kind;
  int fd;          // File: the descriptor
  pid_t pid;       // Process: the child, until it is reaped (or, opened, any process)
  bool reaped;     // Process: waitpid has collected it
  int exitStatus;  // Process: as waitpid gave it
  bool opened;     // Process: by OpenProcess, not a child of ours
  uint64_t start;  // Process: when it started, in clock ticks after boot; 0 unknown
};

// When the process started, in clock ticks after boot (field 22 of
// /proc/PID/stat), and whether it has ended but is not yet collected (a
// zombie). False when it cannot be read: errno tells why.
bool StandinProcessStart(pid_t pid, uint64_t* start, bool* ended);

HANDLE StandinNewHandle(StandinHandleKind kind);
// The record behind a handle of the given kind, or null for any other value.
StandinHandle* StandinLookupHandle(HANDLE handle, StandinHandleKind kind);
