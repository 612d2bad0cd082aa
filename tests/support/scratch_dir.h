// A fresh directory under the system's temporary directory for one test,
// unique across the test programs that run side by side.
#pragma once
#include <filesystem>
#include <string>

// Makes and returns <temp>/zs_<tag>_<pid>_<serial>.
std::filesystem::path MakeScratchDirectory(const std::string& tag);
// Removes it with everything in it, read-only items included.
void RemoveScratchDirectory(const std::filesystem::path& dir);
