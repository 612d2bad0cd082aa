// ============================================================================
// What the views show of a PE stub: its headers, and from its resources
// the version resource and the first icon group with the images it names,
// each read by the same reader as the rewrite of a stub's copy uses. What a
// reader refuses is kept as the stub's damage, and nothing behind it is
// read: the views say what the rewrite would refuse.
// ============================================================================
#include "tools/pack/image/pe_facts.h"

#include <algorithm>
#include <unordered_map>

#include "tools/pack/host/failure.h"
#include "tools/pack/image/ico_file.h"
#include "tools/pack/image/icon_group.h"
#include "tools/pack/image/pe_headers.h"
#include "tools/pack/image/resource_section.h"
#include "tools/pack/image/version_resource.h"

namespace pack {

namespace {

constexpr size_t kMaxGroupBytes = 6 + 14 * 65535;

const Resource* FirstOfType(const std::vector<Resource>& resources, uint32_t type) {
  for (const Resource& r : resources)
    if (!r.type.named && r.type.id == type) return &r;
  return nullptr;
}

// The version resource: type 16, its first name, its first language.
void ReadVersion(const ByteSource& section, const std::vector<Resource>& resources, ImageFacts* facts) {
  const Resource* r = FirstOfType(resources, kVersionType);
  if (!r) return;
  const std::vector<unsigned char> data = section.Read(r->offset, std::min<size_t>(r->size, kMaxVersionBytes));
  VersionInfo info;
  if (!ParseVersionResource(SpanOf(data), &info, &facts->versionDamage)) return;
  // Looked up without adding: the strings shown are the table's own.
  auto text = [&](const char* key, const std::string& otherwise) {
    auto found = info.strings.find(key);
    return found == info.strings.end() ? otherwise : found->second;
  };
  facts->hasVersion = true;
  facts->fileVersion = text("FileVersion", info.fileVersion);
  facts->productName = text("ProductName", "");
  facts->productVersion = text("ProductVersion", "");
  facts->fixedFileVersion = info.fileVersion;
  facts->fixedProductVersion = info.productVersion;
  facts->versionTable = info.table;
  facts->versionStrings = info.strings;
  facts->marked = info.strings.count(kLauncherMark) != 0;
  facts->ours = facts->productName == kLauncherProduct || facts->marked;
  facts->launcherVersion = facts->marked ? text(kLauncherMark, "") : facts->productVersion;
}

// The first icon group (the icon Explorer shows) and the images it names,
// each judged against the group's entry as --icon judges an icon file's.
void ReadIcons(const ByteSource& section, const std::vector<Resource>& resources, ImageFacts* facts) {
  const Resource* group = FirstOfType(resources, kIconGroupType);
  if (!group) return;
  // The images by number, in their first language.
  std::unordered_map<uint32_t, const Resource*> images;
  for (const Resource& r : resources)
    if (!r.type.named && r.type.id == kIconType && !r.name.named) images.emplace(r.name.id, &r);
  const std::vector<unsigned char> bytes = section.Read(group->offset, std::min<size_t>(group->size, kMaxGroupBytes));
  for (const IconGroupEntry& e : ReadIconGroup(SpanOf(bytes))) {
    IconFacts icon;
    icon.width = IconPixels(e.width);
    icon.height = IconPixels(e.height);
    icon.bitCount = e.bitCount;
    icon.colorCount = e.colorCount;
    icon.bytes = e.bytes;
    auto found = images.find(e.id);
    if (found != images.end() && found->second->size == e.bytes) {
      const ByteSource image = section.Slice(found->second->offset, found->second->size);
      icon.found = true;
      IconImageFacts own;
      if (JudgeIconImage(image, {e.width, e.height, e.planes, e.bitCount}, &own, &icon.problem))
        icon.png = own.png;
      else
        icon.png = image.Read(0, 4) == std::vector<unsigned char>{0x89, 'P', 'N', 'G'};
      icon.crc = Crc32Of(image, 0, image.size());
    }
    facts->icons.push_back(icon);
  }
}

std::string MachineName(uint32_t machine) {
  switch (machine) {
    case 0x14C: return "i386";
    case 0x8664: return "x86-64";
    case 0x1C4: return "ARM";
    case 0xAA64: return "ARM64";
  }
  return "machine " + std::to_string(machine);
}

}  // namespace

ImageFacts ReadPeFacts(const ByteSource& file, const std::string& name, const std::string& notOne) {
  PeHeaders pe;
  std::string why;
  switch (ReadPeHeaders(file, &pe, &why)) {
    case PeRead::kRead: break;
    case PeRead::kNoPeHeader: Fail(name, notOne + ": it " + why);
    case PeRead::kCut: Fail(name, why);
  }
  ImageFacts facts;
  facts.kind = ImageKind::kPe;
  facts.imageEnd = pe.imageEnd;
  facts.description = std::string(pe.plus ? "PE32+" : "PE32") + " for " + MachineName(pe.machine) +
                      (pe.subsystem == 2 ? ", GUI" : pe.subsystem == 3 ? ", console" : "");
  const PeDirectory cert = pe.Directory(kSecurityDirectory);
  if (cert.size) {
    facts.certificateOffset = cert.address;
    facts.certificateSize = cert.size;
  }
  facts.headerDamage = pe.damage;
  const PeDirectory dir = pe.Directory(kResourceDirectory);
  if (!pe.damage.empty() || dir.size == 0) return facts;
  // The directory's bytes up to the end of its section's data, where the
  // data of its resources lies too.
  const PeSection* s = pe.SectionHolding(dir.address, std::min<uint32_t>(dir.size, 16));
  const uint32_t into = dir.address - s->virtualAddress;
  const ByteSource section = file.Slice(uint64_t{s->rawOffset} + into, s->FileSpan() - into);
  std::vector<Resource> resources;
  if (!ReadResourceDirectory(section, dir.address, &resources, &facts.resourceDamage)) return facts;
  ReadVersion(section, resources, &facts);
  ReadIcons(section, resources, &facts);
  return facts;
}

}  // namespace pack
