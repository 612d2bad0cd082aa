// The version resource of a PE (VS_VERSIONINFO): its fixed file version and
// the strings of its first string table.
#pragma once
#include <map>
#include <string>
#include <vector>

namespace pack {

// The stub as built names itself by its ProductName. Where the packer
// rewrites the version resource of one of ours, it keeps this string of its
// own in the table, holding the stub's ProductVersion, so that the stub is
// still known after the user's ProductName.
constexpr char kLauncherProduct[] = "zipstub";
constexpr char kLauncherMark[] = "ZipstubLauncher";

struct VersionInfo {
  std::string fileVersion;                    // "1.1.0.0", from the fixed part
  std::string productVersion;                 // the same, the product's
  std::string table;                          // the string table's key, "041904B0": language, code page
  std::map<std::string, std::string> strings;  // "ProductName" -> "zipstub", UTF-8
};

// False when the bytes are no version resource.
bool ParseVersionResource(const std::vector<unsigned char>& data, VersionInfo* info);

}  // namespace pack
