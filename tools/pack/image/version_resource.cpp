// ============================================================================
// VS_VERSIONINFO is a tree of blocks: length, value length, type, a UTF-16
// key, the value, then the children, each part aligned to 4 bytes. The
// strings sit three levels down: StringFileInfo, a table per language and
// code page, the strings.
// ============================================================================
#include "tools/pack/image/version_resource.h"

#include "tools/pack/host/little_endian.h"
#include "tools/pack/text/utf.h"

namespace pack {

namespace {

constexpr uint32_t kFixedSignature = 0xFEEF04BD;

size_t Align4(size_t n) { return (n + 3) & ~static_cast<size_t>(3); }

// UTF-16 units at p, up to a NUL or the end; where the text ended.
std::string Utf16Text(const std::vector<unsigned char>& d, size_t p, size_t end, size_t* after) {
  std::u16string units;
  while (p + 2 <= end) {
    const char16_t c = static_cast<char16_t>(Le16(&d[p]));
    p += 2;
    if (c == 0) break;
    units.push_back(c);
  }
  if (after) *after = p;
  return Utf8FromUtf16(units);
}

struct Block {
  size_t end;         // past the block
  std::string key;
  size_t value;       // where the value starts
  size_t valueBytes;  // its length in bytes
  size_t children;    // where the first child starts
};

bool ReadBlock(const std::vector<unsigned char>& d, size_t at, size_t limit, Block* b) {
  if (at + 6 > limit) return false;
  size_t length = Le16(&d[at]);
  size_t valueLength = Le16(&d[at + 2]);
  bool text = Le16(&d[at + 4]) == 1;
  if (length < 6 || at + length > limit) return false;
  b->end = at + length;
  size_t afterKey;
  b->key = Utf16Text(d, at + 6, b->end, &afterKey);
  b->value = Align4(afterKey);
  b->valueBytes = text ? valueLength * 2 : valueLength;
  if (b->value > b->end) b->value = b->end;
  if (b->valueBytes > b->end - b->value) b->valueBytes = b->end - b->value;
  b->children = Align4(b->value + b->valueBytes);
  return true;
}

}  // namespace

bool ParseVersionResource(const std::vector<unsigned char>& d, VersionInfo* info) {
  Block root;
  if (!ReadBlock(d, 0, d.size(), &root) || root.key != "VS_VERSION_INFO") return false;
  auto version = [&](size_t at) {
    uint32_t ms = Le32(&d[at]), ls = Le32(&d[at + 4]);
    return std::to_string(ms >> 16) + "." + std::to_string(ms & 0xFFFF) + "." + std::to_string(ls >> 16) + "." +
           std::to_string(ls & 0xFFFF);
  };
  if (root.valueBytes >= 16 && Le32(&d[root.value]) == kFixedSignature) info->fileVersion = version(root.value + 8);
  if (root.valueBytes >= 24 && Le32(&d[root.value]) == kFixedSignature)
    info->productVersion = version(root.value + 16);
  for (size_t at = root.children; at < root.end;) {
    Block section;
    if (!ReadBlock(d, at, root.end, &section)) break;
    at = Align4(section.end);
    if (section.key != "StringFileInfo") continue;
    Block table;
    if (!ReadBlock(d, section.children, section.end, &table)) continue;
    if (info->table.empty()) info->table = table.key;
    for (size_t s = table.children; s < table.end;) {
      Block value;
      if (!ReadBlock(d, s, table.end, &value)) break;
      s = Align4(value.end);
      info->strings[value.key] = Utf16Text(d, value.value, value.value + value.valueBytes, nullptr);
    }
  }
  return true;
}

}  // namespace pack
