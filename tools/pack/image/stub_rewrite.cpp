// ============================================================================
// The resource section is the stub's last section (cmake/stub-sections.ld
// puts it there), so it can grow or shrink without moving anything the code
// refers to: only the headers that describe it change. They are the
// section's virtual and raw sizes, SizeOfImage, the resource directory
// entry, SizeOfInitializedData, the certificate table's offset behind it,
// and the checksum where the linker wrote one.
// ============================================================================
#include "tools/pack/image/stub_rewrite.h"

#include <stddef.h>

#include <algorithm>

#include "tools/pack/host/little_endian.h"
#include "tools/pack/image/icon_group.h"
#include "tools/pack/image/pe_checksum.h"
#include "tools/pack/image/resource_section.h"
#include "tools/pack/text/thousands.h"

namespace pack {

namespace {

constexpr uint32_t kResourceDirectory = 2, kSecurityDirectory = 4;
constexpr uint32_t kInitializedData = 0x00000040;  // IMAGE_SCN_CNT_INITIALIZED_DATA
constexpr size_t kSectionHeaderBytes = 40;

uint64_t AlignUp(uint64_t n, uint64_t a) { return (n + a - 1) / a * a; }

bool PowerOfTwo(uint32_t v) { return v && !(v & (v - 1)); }

// Where the PE's fields are, in the file.
struct PeLayout {
  size_t fileHeader = 0;  // "PE\0\0"
  size_t optional = 0;
  size_t directories = 0;
  uint32_t directoryCount = 0;
  size_t sectionTable = 0;
  uint32_t sectionCount = 0;
  uint32_t fileAlignment = 0, sectionAlignment = 0;
};

bool ReadLayout(const std::vector<unsigned char>& f, PeLayout* pe, std::string* problem) {
  if (f.size() < 64 || f[0] != 'M' || f[1] != 'Z') {
    *problem = "is not a PE program";
    return false;
  }
  pe->fileHeader = Le32(&f[0x3C]);
  if (pe->fileHeader > f.size() || f.size() - pe->fileHeader < 24 || Le32(&f[pe->fileHeader]) != 0x00004550) {
    *problem = "has no PE header";
    return false;
  }
  pe->sectionCount = Le16(&f[pe->fileHeader + 6]);
  const size_t optionalBytes = Le16(&f[pe->fileHeader + 20]);
  pe->optional = pe->fileHeader + 24;
  pe->sectionTable = pe->optional + optionalBytes;
  if (optionalBytes < 96 || pe->sectionTable + kSectionHeaderBytes * pe->sectionCount > f.size()) {
    *problem = "is cut short inside its PE headers";
    return false;
  }
  const uint32_t magic = Le16(&f[pe->optional]);
  if (magic != 0x10B && magic != 0x20B) {
    *problem = "has a PE header of an unknown kind";
    return false;
  }
  const size_t count = magic == 0x20B ? 108 : 92;
  pe->directories = pe->optional + count + 4;
  pe->directoryCount = count + 4 <= optionalBytes ? Le32(&f[pe->optional + count]) : 0;
  pe->directoryCount = static_cast<uint32_t>(
      std::min<uint64_t>(pe->directoryCount, (optionalBytes - std::min(optionalBytes, count + 4)) / 8));
  pe->sectionAlignment = Le32(&f[pe->optional + 32]);
  pe->fileAlignment = Le32(&f[pe->optional + 36]);
  if (!PowerOfTwo(pe->fileAlignment) || !PowerOfTwo(pe->sectionAlignment)) {
    *problem = "has PE section alignments that are no powers of two";
    return false;
  }
  return true;
}

size_t Directory(const PeLayout& pe, uint32_t index) { return pe.directories + 8 * index; }

}  // namespace

bool RewriteStub(const std::vector<unsigned char>& stub, const StubEdits& edits, std::vector<unsigned char>* out,
                 std::string* problem) {
  PeLayout pe;
  if (!ReadLayout(stub, &pe, problem)) return false;
  if (pe.directoryCount <= kResourceDirectory || Le32(&stub[Directory(pe, kResourceDirectory) + 4]) == 0) {
    *problem = "has no resources";
    return false;
  }
  const uint32_t rsrcRva = Le32(&stub[Directory(pe, kResourceDirectory)]);

  // The resource section: the one the directory starts, last in the table,
  // in memory and in the file.
  size_t rsrc = SIZE_MAX;
  uint64_t lastRaw = 0;
  for (uint32_t i = 0; i < pe.sectionCount; ++i) {
    const size_t s = pe.sectionTable + kSectionHeaderBytes * i;
    if (Le32(&stub[s + 12]) == rsrcRva) rsrc = s;
    if (Le32(&stub[s + 16])) lastRaw = std::max<uint64_t>(lastRaw, Le32(&stub[s + 20]));
  }
  const size_t lastHeader = pe.sectionTable + kSectionHeaderBytes * (pe.sectionCount - 1);
  if (rsrc != lastHeader || Le32(&stub[rsrc + 16]) == 0 || Le32(&stub[rsrc + 20]) != lastRaw) {
    *problem = "keeps its resources elsewhere than in its last section, so they cannot be rebuilt";
    return false;
  }
  const uint32_t virtualSize = Le32(&stub[rsrc + 8]), rawSize = Le32(&stub[rsrc + 16]);
  const uint32_t rawOffset = Le32(&stub[rsrc + 20]);
  const uint64_t rawEnd = uint64_t{rawOffset} + rawSize;
  if (rawEnd > stub.size()) {
    *problem = "is cut short inside its resource section";
    return false;
  }
  const uint64_t span = std::max(virtualSize, rawSize);
  for (uint32_t d = 0; d < pe.directoryCount; ++d) {
    const uint32_t rva = Le32(&stub[Directory(pe, d)]), size = Le32(&stub[Directory(pe, d) + 4]);
    if (d == kResourceDirectory || d == kSecurityDirectory || size == 0) continue;
    if (rva >= rsrcRva && rva - rsrcRva < span) {
      *problem = "keeps other data in its resource section, so it cannot be rebuilt";
      return false;
    }
  }
  // Behind the section only a certificate table may follow, which moves along.
  uint32_t certOffset = 0, certSize = 0;
  if (pe.directoryCount > kSecurityDirectory) {
    certOffset = Le32(&stub[Directory(pe, kSecurityDirectory)]);
    certSize = Le32(&stub[Directory(pe, kSecurityDirectory) + 4]);
  }
  const bool certificateBehind = certSize && certOffset >= rawEnd && certOffset - rawEnd < 8 &&
                                 uint64_t{certOffset} + certSize == stub.size();
  if (stub.size() > rawEnd && !certificateBehind) {
    *problem = "carries " + Thousands(stub.size() - rawEnd) +
               " bytes behind its sections (an appended package?), which a rebuilt resource section would move";
    return false;
  }

  std::vector<unsigned char> section(stub.begin() + rawOffset,
                                     stub.begin() + rawOffset + (virtualSize ? std::min(virtualSize, rawSize) : rawSize));
  std::vector<Resource> resources;
  std::string why;
  if (!ParseResourceSection(section, rsrcRva, &resources, &why)) {
    *problem = "has a damaged resource section: " + why;
    return false;
  }
  if (edits.hasIcon && !PutIconGroup(&resources, edits.icon, problem)) return false;
  if (edits.version.any()) {
    auto version = std::find_if(resources.begin(), resources.end(), [](const Resource& r) {
      return !r.type.named && r.type.id == kVersionType;
    });
    if (version == resources.end()) {
      *problem = "has no version resource to rewrite";
      return false;
    }
    std::vector<unsigned char> rewritten;
    if (!RewriteVersionResource(version->data, edits.version, &rewritten, problem)) return false;
    version->data = std::move(rewritten);
  }

  const std::vector<unsigned char> built = BuildResourceSection(resources, rsrcRva);
  const uint64_t newRaw = AlignUp(built.size(), pe.fileAlignment);
  const uint64_t imageSize = AlignUp(uint64_t{rsrcRva} + built.size(), pe.sectionAlignment);
  if (imageSize > 0x7FFFFFFF) {
    *problem = "would pass 2 GiB with these resources";
    return false;
  }
  out->assign(stub.begin(), stub.begin() + rawOffset);
  out->insert(out->end(), built.begin(), built.end());
  out->resize(rawOffset + newRaw, 0);
  out->insert(out->end(), stub.begin() + static_cast<ptrdiff_t>(rawEnd), stub.end());

  std::vector<unsigned char>& f = *out;
  const int64_t delta = static_cast<int64_t>(newRaw) - rawSize;
  PutLe32(&f[rsrc + 8], static_cast<uint32_t>(built.size()));
  PutLe32(&f[rsrc + 16], static_cast<uint32_t>(newRaw));
  PutLe32(&f[Directory(pe, kResourceDirectory) + 4], static_cast<uint32_t>(built.size()));
  PutLe32(&f[pe.optional + 56], static_cast<uint32_t>(imageSize));
  if (Le32(&stub[rsrc + 36]) & kInitializedData) {
    const int64_t initialized = static_cast<int64_t>(Le32(&stub[pe.optional + 8])) + delta;
    PutLe32(&f[pe.optional + 8], static_cast<uint32_t>(std::max<int64_t>(initialized, 0)));
  }
  if (certificateBehind) PutLe32(&f[Directory(pe, kSecurityDirectory)], static_cast<uint32_t>(certOffset + delta));
  if (Le32(&stub[pe.optional + 64])) PutLe32(&f[pe.optional + 64], PeChecksum(f, pe.optional + 64));
  return true;
}

}  // namespace pack
