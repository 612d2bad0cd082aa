// FILETIME (100 ns from 1601-01-01) and POSIX time, one conversion for every
// part of the stand-in (filetime.cpp).
#pragma once
#include <time.h>

#include "platform/posix/win_types.h"

timespec StandinTimespecOf(const FILETIME& ft);
FILETIME StandinFiletimeOf(const timespec& ts);
