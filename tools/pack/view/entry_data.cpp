// ============================================================================
// Entry data. minizip compares the local header with the central one
// (method, name length, and CRC-32 and sizes unless bit 3 defers them to a
// data descriptor), inflates at most the compressed size and delivers at
// most the uncompressed size; the launcher then requires exactly that many
// bytes and minizip's CRC-32 to match. The same rules here, with words.
// ============================================================================
#include "tools/pack/view/entry_data.h"

#include <zlib.h>

#include <stdio.h>

#include <algorithm>
#include <memory>

#include "tools/pack/host/little_endian.h"
#include "tools/pack/write/zip_records.h"

namespace pack {

namespace {

constexpr uint32_t kDataDescriptorFlag = 8;
constexpr uint32_t kEncryptedFlag = 1;
constexpr size_t kChunk = 64 * 1024;

uint64_t LocalHeaderAt(const ArchiveLayout& layout, const StoredEntry& e) {
  return uint64_t{layout.archiveStart} + e.localOffset;
}

std::string MethodProblem(uint32_t method) {
  return "is compressed with method " + std::to_string(method) + "; the launcher reads stored and Deflate data only";
}

// Reads the local header into h, which ReadEntryData then takes the data's
// start from.
std::string OpenProblem(ByteFile& file, const ArchiveLayout& layout, const StoredEntry& e,
                        unsigned char (&h)[kLocalHeaderBytes]) {
  // Whatever stands under the flag is not the file: the launcher has no
  // password, and refuses the entry before it looks further, a directory too.
  if (e.flags & kEncryptedFlag) return "is encrypted; the launcher has no password";
  if (e.method != 0 && e.method != Z_DEFLATED) return MethodProblem(e.method);
  const uint64_t at = LocalHeaderAt(layout, e);
  if (!file.ReadExact(at, h, sizeof h)) return "has its local header past the end of the file";
  if (Le32(h) != kLocalSignature) return "has no local header where the directory puts it (offset " + Thousands(at) + ")";
  if (Le16(h + 8) != e.method)
    return "has a local header that gives method " + std::to_string(Le16(h + 8)) + ", the directory " +
           std::to_string(e.method);
  // minizip takes the flags from the local header for this test.
  const bool deferred = (Le16(h + 6) & kDataDescriptorFlag) != 0;
  if (!deferred && Le32(h + kLocalCrcOffset) != e.crc)
    return "has a local header whose CRC-32 differs from the directory's";
  if (!deferred && Le32(h + 18) != 0xFFFFFFFFu && Le32(h + 18) != e.packedSize)
    return "has a local header whose packed size differs from the directory's";
  if (!deferred && Le32(h + 22) != 0xFFFFFFFFu && Le32(h + 22) != e.size)
    return "has a local header whose size differs from the directory's";
  if (Le16(h + 26) != e.name.size()) return "has a local header whose name length differs from the directory's";
  return "";
}

}  // namespace

std::string EntryOpenProblem(ByteFile& file, const ArchiveLayout& layout, const StoredEntry& e) {
  unsigned char h[kLocalHeaderBytes];
  return OpenProblem(file, layout, e, h);
}

DataCheck ReadEntryData(ByteFile& file, const ArchiveLayout& layout, const StoredEntry& e, const DataSink& sink) {
  DataCheck check;
  check.crc = static_cast<uint32_t>(crc32(0L, Z_NULL, 0));
  unsigned char h[kLocalHeaderBytes];
  check.problem = OpenProblem(file, layout, e, h);
  if (!check.problem.empty()) return check;
  uint64_t in = LocalHeaderAt(layout, e) + kLocalHeaderBytes + Le16(h + 26) + Le16(h + 28);
  uint64_t packedLeft = e.packedSize, wanted = e.size;

  std::unique_ptr<unsigned char[]> input(new unsigned char[kChunk]), output(new unsigned char[kChunk]);
  z_stream z = {};
  const bool deflated = e.method == Z_DEFLATED;
  if (deflated && inflateInit2(&z, -MAX_WBITS) != Z_OK) {
    check.problem = "cannot be inflated: out of memory";
    return check;
  }
  std::unique_ptr<z_stream, int (*)(z_stream*)> guard(deflated ? &z : nullptr, inflateEnd);
  auto deliver = [&](const unsigned char* data, size_t n) {
    check.crc = static_cast<uint32_t>(crc32(check.crc, data, static_cast<uInt>(n)));
    check.length += n;
    return !sink || sink(data, n);
  };
  bool streamEnded = false;
  // minizip stops delivering once the declared size has come.
  while (check.length < wanted && !streamEnded) {
    size_t n = static_cast<size_t>(std::min<uint64_t>(packedLeft, kChunk));
    // With all input taken, inflate may still hold the rest of a match to
    // give (up to 258 bytes), as minizip asks it for.
    if (n == 0 && !deflated) break;
    if (!deflated) {
      n = static_cast<size_t>(std::min<uint64_t>(n, wanted - check.length));
      if (!file.ReadExact(in, input.get(), n)) {
        check.problem = "has its data cut short by the end of the file";
        return check;
      }
      in += n;
      packedLeft -= n;
      if (!deliver(input.get(), n)) return check;
      continue;
    }
    if (z.avail_in == 0 && n > 0) {
      if (!file.ReadExact(in, input.get(), n)) {
        check.problem = "has its data cut short by the end of the file";
        return check;
      }
      in += n;
      packedLeft -= n;
      z.next_in = input.get();
      z.avail_in = static_cast<uInt>(n);
    }
    z.next_out = output.get();
    z.avail_out = static_cast<uInt>(std::min<uint64_t>(kChunk, wanted - check.length));
    int r = inflate(&z, Z_SYNC_FLUSH);
    size_t produced = z.next_out - output.get();
    // Nothing more to give from what there was: the data ends short.
    if (r == Z_BUF_ERROR && !produced && z.avail_in == 0 && packedLeft == 0) break;
    if (r != Z_OK && r != Z_STREAM_END && !(r == Z_BUF_ERROR && produced)) {
      check.problem = "has damaged Deflate data (zlib status " + std::to_string(r) + ")";
      return check;
    }
    if (produced && !deliver(output.get(), produced)) return check;
    streamEnded = r == Z_STREAM_END;
    if (!produced && z.avail_in == 0 && packedLeft == 0 && !streamEnded) break;
  }
  if (check.length != wanted) {
    check.problem = "gives " + Thousands(check.length) + " bytes of data, not the " + Thousands(wanted) +
                    " its header declares";
    return check;
  }
  if (check.crc != e.crc) {
    char hex[40];
    snprintf(hex, sizeof hex, "%08x, not the %08x", check.crc, e.crc);
    check.problem = std::string("fails its CRC-32 check: the data gives ") + hex + " its header declares";
    return check;
  }
  check.ok = true;
  return check;
}

}  // namespace pack
