// The version resource of a PE (VS_VERSIONINFO): its fixed file version and
// the strings of its first string table.
#pragma once
#include <map>
#include <string>
#include <vector>

namespace pack {

struct VersionInfo {
  std::string fileVersion;                    // "1.1.0.0", from the fixed part
  std::map<std::string, std::string> strings;  // "ProductName" -> "zipstub", UTF-8
};

// False when the bytes are no version resource.
bool ParseVersionResource(const std::vector<unsigned char>& data, VersionInfo* info);

}  // namespace pack
