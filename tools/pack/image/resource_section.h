// A PE's resource section as a list of resources, and back: the three
// levels of the resource directory (type, name, language) read into one
// flat list, and a list laid out again as a section at a given address.
// The packer rebuilds a copy's section from it when it changes the icon or
// the version resource.
#pragma once
#include <stdint.h>

#include <string>
#include <vector>

namespace pack {

// A type or a name: a number, or a string (UTF-16).
struct ResourceId {
  bool named = false;
  uint32_t id = 0;
  std::u16string name;
  bool operator==(const ResourceId& o) const {
    return named == o.named && (named ? name == o.name : id == o.id);
  }
};

inline ResourceId NumberedResource(uint32_t id) {
  ResourceId r;
  r.id = id;
  return r;
}

struct Resource {
  ResourceId type, name;
  uint32_t language = 0;
  uint32_t codePage = 0;
  std::vector<unsigned char> data;
};

constexpr uint32_t kIconType = 3;        // RT_ICON
constexpr uint32_t kIconGroupType = 14;  // RT_GROUP_ICON
constexpr uint32_t kVersionType = 16;    // RT_VERSION

// The resources of a section whose bytes start at sectionRva, in the
// directory's order. False, with the reason, when the directory does not
// hold together within the section (every table, string and data block
// must lie inside it) or is not of the three levels.
bool ParseResourceSection(const std::vector<unsigned char>& section, uint32_t sectionRva,
                          std::vector<Resource>* resources, std::string* problem);

// The section that holds these resources at sectionRva: the directory
// tables, the data entries, the names, then the data, each block aligned to
// 8 bytes. In each table, names come first in the order given, then numbers
// in ascending order, as Windows' look-up expects. A length that is a
// multiple of 8.
std::vector<unsigned char> BuildResourceSection(const std::vector<Resource>& resources, uint32_t sectionRva);

}  // namespace pack
