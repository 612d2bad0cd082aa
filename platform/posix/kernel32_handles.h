// Handles of the stand-in: one small record per open file or process, so that
// CloseHandle and WaitForSingleObject can tell them apart.
#pragma once
#include <sys/types.h>

#include "platform/posix/win_types.h"

enum class StandinHandleKind { File, Process };

struct StandinHandle {
  StandinHandleKind kind;
  int fd;          // File: the descriptor
  pid_t pid;       // Process: the child, until it is reaped
  bool reaped;     // Process: waitpid has collected it
  int exitStatus;  // Process: as waitpid gave it
};

HANDLE StandinNewHandle(StandinHandleKind kind);
// The record behind a handle of the given kind, or null for any other value.
StandinHandle* StandinLookupHandle(HANDLE handle, StandinHandleKind kind);
