#include "support/stored_archive.h"

#include <zlib.h>

namespace {
void Put16(std::vector<unsigned char>& b, uint32_t v) {
  b.push_back(v & 0xFF);
  b.push_back((v >> 8) & 0xFF);
}
void Put32(std::vector<unsigned char>& b, uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}
constexpr uint32_t kTime = 9 << 11, kDate = (31 << 9) | (6 << 5) | 15;
}  // namespace

std::vector<unsigned char> StoredArchive(const std::vector<std::pair<std::string, std::string>>& entries,
                                         unsigned flags) {
  std::vector<unsigned char> local, central;
  for (const auto& [name, data] : entries) {
    uint32_t crc = static_cast<uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
    uint32_t offset = static_cast<uint32_t>(local.size());
    uint32_t size = static_cast<uint32_t>(data.size());
    uint32_t nameLength = static_cast<uint32_t>(name.size());
    Put32(local, 0x04034B50);
    Put16(local, 10);  // version needed
    Put16(local, flags);
    Put16(local, 0);   // stored
    Put16(local, kTime);
    Put16(local, kDate);
    Put32(local, crc);
    Put32(local, size);
    Put32(local, size);
    Put16(local, nameLength);
    Put16(local, 0);
    local.insert(local.end(), name.begin(), name.end());
    local.insert(local.end(), data.begin(), data.end());
    Put32(central, 0x02014B50);
    Put16(central, 20);  // made by MS-DOS
    Put16(central, 10);
    Put16(central, flags);
    Put16(central, 0);
    Put16(central, kTime);
    Put16(central, kDate);
    Put32(central, crc);
    Put32(central, size);
    Put32(central, size);
    Put16(central, nameLength);
    Put16(central, 0);  // extra
    Put16(central, 0);  // comment
    Put16(central, 0);  // disk
    Put16(central, 0);  // internal attributes
    Put32(central, 0x20);
    Put32(central, offset);
    central.insert(central.end(), name.begin(), name.end());
  }
  std::vector<unsigned char> zip = local;
  zip.insert(zip.end(), central.begin(), central.end());
  uint32_t count = static_cast<uint32_t>(entries.size());
  Put32(zip, 0x06054B50);
  Put16(zip, 0);
  Put16(zip, 0);
  Put16(zip, count);
  Put16(zip, count);
  Put32(zip, static_cast<uint32_t>(central.size()));
  Put32(zip, static_cast<uint32_t>(local.size()));
  Put16(zip, 0);
  return zip;
}
