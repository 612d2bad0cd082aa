// The work directory and the random numbers behind its name.
#pragma once
#include <stdint.h>

#include "runtime/text.h"

// temp directory + "$NokTemp" + number + "$" + "\", freshly created; empty
// when 10,000 tries failed.
String CreateWorkDirectory();
// A pseudo-random number from 0 to maximum, both included (RANROT-W).
uint32_t RandomNumber(uint32_t maximum);
// Seeds the generator with s (as the first RandomNumber does with thread id
// XOR tick count) and discards the first 31 steps.
void RandomSeed(uint32_t s);
