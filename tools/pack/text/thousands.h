// Numbers for messages: 65535 as "65,535".
#pragma once
#include <stdint.h>

#include <string>

namespace pack {

std::string Thousands(uint64_t value);

}  // namespace pack
