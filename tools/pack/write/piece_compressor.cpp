#include "tools/pack/write/piece_compressor.h"

#include <libdeflate.h>
#include <stdlib.h>
#include <string.h>
#include <zlib.h>

#include "tools/pack/write/libdeflate_tuned.h"
#include "zopfli/deflate.h"

namespace pack {

namespace {

// Deflate's window: how far back a match may reach.
constexpr size_t kWindowBytes = 32768;

// zopfli's passes over each block, each one parsing it anew with the
// costs the last one found: its own default, where its gains level off.
constexpr int kBestIterations = 15;

// The kinds of compressor a worker keeps, made when first needed.
enum Kind { kQuick, kSmall, kRepetitive, kFull, kKinds };

libdeflate_compressor* Make(Kind kind) {
  switch (kind) {
    case kQuick: return libdeflate_alloc_compressor(1);
    case kSmall: return libdeflate_alloc_compressor(kSmallPieceLevel);
    case kRepetitive: return AllocTunedCompressor(kRepetitiveTuning);
    case kFull: return libdeflate_alloc_compressor(12);
    case kKinds: break;
  }
  return nullptr;
}

}  // namespace

PieceClass ClassifyPiece(size_t size, size_t quickSize) {
  if (size < kSmallPieceBytes) return PieceClass::kSmall;
  // quickSize / size against the thresholds, in integers.
  const uint64_t q = uint64_t{quickSize} * 1000;
  if (q >= uint64_t{size} * kIncompressiblePerMille) return PieceClass::kIncompressible;
  if (q < uint64_t{size} * kRepetitivePerMille) return PieceClass::kRepetitive;
  return PieceClass::kFull;
}

PieceCompressor::PieceCompressor(Effort effort) : effort_(effort) {}

PieceCompressor::~PieceCompressor() {
  for (libdeflate_compressor* c : compressors_)
    if (c) libdeflate_free_compressor(c);
}

libdeflate_compressor* PieceCompressor::Get(int kind) {
  libdeflate_compressor*& c = compressors_[kind];
  if (!c) c = Make(static_cast<Kind>(kind));
  return c;
}

// libdeflate's bound without a compressor holds for every level; zopfli's
// output is kept only within it.
size_t PieceCompressor::Bound(size_t size) { return libdeflate_deflate_compress_bound(nullptr, size); }

size_t PieceCompressor::History() const { return effort_ == Effort::kBest ? kWindowBytes : 0; }

size_t PieceCompressor::Compress(const unsigned char* in, size_t history, size_t size, unsigned char* out) {
  const unsigned char* data = in + history;
  PieceClass kind = PieceClass::kSmall;
  size_t quick = 0;
  if (size >= kSmallPieceBytes) {
    // A quick pass first tells what kind of data this is.
    libdeflate_compressor* c = Get(kQuick);
    if (!c) return 0;
    quick = libdeflate_deflate_compress(c, data, size, out, Bound(size));
    kind = ClassifyPiece(size, quick);
    // Nothing does much better on data that this one could not shrink.
    if (kind == PieceClass::kIncompressible) return quick;
  }
  if (effort_ == Effort::kBest && kind != PieceClass::kRepetitive) return CompressBest(in, history, size, out);
  // Highly repetitive data gets level 12 with --best: zopfli takes ten
  // times as long there and comes out no smaller.
  const int use = kind == PieceClass::kSmall ? kSmall
                  : kind == PieceClass::kRepetitive && effort_ != Effort::kBest ? kRepetitive
                                                                              : kFull;
  libdeflate_compressor* c = Get(use);
  // Within the bound libdeflate always succeeds.
  return c ? libdeflate_deflate_compress(c, data, size, out, Bound(size)) : 0;
}

size_t PieceCompressor::CompressBest(const unsigned char* in, size_t history, size_t size, unsigned char* out) {
  ZopfliOptions options;
  ZopfliInitOptions(&options);
  options.numiterations = kBestIterations;
  // As many blocks as pay: with zopfli's default of at most 15 a chunk, a
  // megabyte whose kind changes often (objects in a static library, code
  // and tables in a program) kept one set of codes across each change.
  // Without the limit the compiler's binaries came out 0.36 % smaller and
  // the Python library 0.79 %, at about twice the time.
  options.blocksplittingmax = 0;
  unsigned char* data = nullptr;
  size_t length = 0;
  unsigned char bit = 0;
  const size_t end = history + size;
  for (size_t at = history; at < end;) {
    const size_t next = end - at > kBestChunkBytes ? at + kBestChunkBytes : end;
    ZopfliDeflatePart(&options, 2, next == end, in, at, next, &bit, &data, &length);
    at = next;
  }
  // Level 12 as well (a twentieth of zopfli's time), and the smaller of the
  // two: --best is then never larger than level 12 on a piece.
  libdeflate_compressor* c = Get(kFull);
  const size_t full = c ? libdeflate_deflate_compress(c, in + history, size, out, Bound(size)) : 0;
  const bool zopfli = data && length <= Bound(size) && (!full || length <= full);
  if (zopfli) memcpy(out, data, length);
  free(data);
  return zopfli ? length : full;
}

uint32_t Crc32(uint32_t crc, const unsigned char* data, size_t size) { return libdeflate_crc32(crc, data, size); }

uint32_t Crc32Combine(uint32_t crcA, uint32_t crcB, uint32_t lengthB) {
  // A piece's length always fits zlib's z_off_t, 32 bits in the Windows build.
  return static_cast<uint32_t>(crc32_combine(crcA, crcB, static_cast<z_off_t>(lengthB)));
}

}  // namespace pack
