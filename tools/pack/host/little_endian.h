// Little-endian numbers in bytes, the order of every format the packer
// reads and writes: ZIP and the trailer, PE and ELF headers, ICO, the
// resource directory and the version resource.
#pragma once
#include <stdint.h>

namespace pack {

inline uint32_t Le16(const unsigned char* p) { return p[0] | static_cast<uint32_t>(p[1]) << 8; }
inline uint32_t Le32(const unsigned char* p) { return Le16(p) | Le16(p + 2) << 16; }
inline uint64_t Le64(const unsigned char* p) { return Le32(p) | static_cast<uint64_t>(Le32(p + 4)) << 32; }

// Written over bytes that are there already.
inline void PutLe16(unsigned char* p, uint32_t v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
}
inline void PutLe32(unsigned char* p, uint32_t v) {
  PutLe16(p, v & 0xFFFF);
  PutLe16(p + 2, v >> 16);
}

// Appended to a byte container: std::string or std::vector<unsigned char>.
template <class Bytes>
void AppendLe16(Bytes* out, uint32_t v) {
  using Byte = typename Bytes::value_type;
  out->push_back(static_cast<Byte>(v & 0xFF));
  out->push_back(static_cast<Byte>(v >> 8 & 0xFF));
}
template <class Bytes>
void AppendLe32(Bytes* out, uint32_t v) {
  AppendLe16(out, v & 0xFFFF);
  AppendLe16(out, v >> 16);
}

}  // namespace pack
