// The three modes that look inside a packed file. Each returns the exit
// status (0, or 1 for a problem) and throws Failure for input that is no
// packed file at all.
#pragma once
#include "tools/pack/options.h"

namespace pack {

int ListPackage(const Options& options);
int VerifyPackage(const Options& options);
int ExtractPackage(const Options& options);

}  // namespace pack
