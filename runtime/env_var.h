// One variable of the process's environment.
#pragma once
#include "runtime/text.h"

// The variable's value in the ANSI code page, or the empty string when it
// does not exist.
String GetEnvVar(const char* name);
