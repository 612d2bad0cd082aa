#include "tools/pack/write/piece_compressor.h"

#include <libdeflate.h>
#include <zlib.h>


namespace pack {

PieceCompressor::~PieceCompressor() {
  if (large_) libdeflate_free_compressor(large_);
  if (small_) libdeflate_free_compressor(small_);
}

// libdeflate's bound without a compressor holds for every level.
size_t PieceCompressor::Bound(size_t size) { return libdeflate_deflate_compress_bound(nullptr, size); }

size_t PieceCompressor::Compress(const unsigned char* in, size_t size, unsigned char* out) {
  const bool small = size < kSmallPieceBytes;
  libdeflate_compressor*& c = small ? small_ : large_;
  if (!c) c = libdeflate_alloc_compressor(small ? kSmallPieceLevel : kDeflateLevel);
  // Within the bound libdeflate always succeeds.
  return c ? libdeflate_deflate_compress(c, in, size, out, Bound(size)) : 0;
}

uint32_t Crc32(uint32_t crc, const unsigned char* data, size_t size) { return libdeflate_crc32(crc, data, size); }

uint32_t Crc32Combine(uint32_t crcA, uint32_t crcB, uint32_t lengthB) {
  // A piece's length always fits zlib's z_off_t, 32 bits in the Windows build.
  return static_cast<uint32_t>(crc32_combine(crcA, crcB, static_cast<z_off_t>(lengthB)));
}

}  // namespace pack
