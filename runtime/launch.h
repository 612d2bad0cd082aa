// Starting a program: as a process of its own, else through the shell's
// association for the file.
#pragma once
#include <stdint.h>

#include "runtime/text.h"

constexpr uint32_t kLaunchWait = 1;  // wait until the started process has ended

// 1 when the program was started one way or the other, 0 when both failed.
int LaunchProgram(const char* file, const char* parameters, const char* workingDirectory,
                  uint32_t flags);
// The quoted file (unchanged when it starts with a quote), then a space and
// the parameters when there are any.
String BuildCommandLine(const char* file, const char* parameters);
// Everything up to and including the last '\' after the first character;
// empty when there is none.
String DirectoryOfFile(const char* file);
