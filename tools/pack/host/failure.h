// A failure that ends the packing: one line naming the file at fault. The
// packer is an ordinary program, so it unwinds with an exception to the one
// place that cleans up and reports (RunPacker, tools/pack/run.cpp).
#pragma once
#include <string>

namespace pack {

struct Failure {
  std::string message;
};

// "WHAT: REASON", where WHAT is the file (or option) at fault.
[[noreturn]] inline void Fail(const std::string& what, const std::string& reason) {
  throw Failure{what + ": " + reason};
}

}  // namespace pack
