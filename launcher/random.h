// The random numbers behind the work directory's name.
#pragma once
#include <stdint.h>

// A pseudo-random number from 0 to maximum, both included (RANROT-W).
uint32_t RandomNumber(uint32_t maximum);
// Seeds the generator with s (as the first RandomNumber does with thread id
// XOR tick count) and discards the first 31 steps.
void RandomSeed(uint32_t s);
