// A ZIP archive of stored entries, written byte by byte: for tests that need
// names, counts or lengths no tool would write.
#pragma once
#include <string>
#include <utility>
#include <vector>

// The archive of (name, data) entries, each stored with the same time
// (2011-06-15 09:00), the archive attribute and the general-purpose flags
// given (bit 11: the names are UTF-8); names as given, byte for byte. The
// end record counts them all.
std::vector<unsigned char> StoredArchive(const std::vector<std::pair<std::string, std::string>>& entries,
                                         unsigned flags = 0);
