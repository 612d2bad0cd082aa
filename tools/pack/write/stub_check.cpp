#include "tools/pack/write/stub_check.h"

#include <algorithm>

#include "package/end_record.h"
#include "tools/pack/host/little_endian.h"
#include "tools/pack/host/failure.h"
#include "tools/pack/rules/limits.h"

namespace pack {

namespace {

const char kPacked[] = "is already a packed file; give the stub as built";

// Whether the launcher would find an archive in the file, by its own rule.
bool HoldsEndRecord(const ByteSource& file) {
  if (file.size() > 0xFFFFFFFFu) return false;
  const uint32_t size = static_cast<uint32_t>(file.size());
  const uint32_t tailLength = std::min(size, kEndSearchWindow);
  std::vector<unsigned char> tail = file.Read(size - tailLength, tailLength);
  ArchiveLayout layout;
  return tail.size() == tailLength && FindEndRecord(tail.data(), tailLength, size, &layout);
}

// Whether the four bytes before end hold the length of an archive that
// ends there: its end record (with its comment) right before them, its
// central directory right before that record.
bool TrailerAgreesAt(const ByteSource& file, uint64_t end) {
  if (end < kTrailerBytes + kEndRecordSize) return false;
  std::vector<unsigned char> t = file.Read(end - kTrailerBytes, 4);
  if (t.size() != 4) return false;
  const uint64_t length = Le32(t.data());
  const uint64_t archiveEnd = end - kTrailerBytes;
  if (length < kEndRecordSize || length > archiveEnd) return false;
  const uint64_t start = archiveEnd - length;
  const uint64_t span = std::min<uint64_t>(length, kEndRecordSize + 0xFFFF);
  std::vector<unsigned char> tail = file.Read(archiveEnd - span, static_cast<size_t>(span));
  if (tail.size() != span) return false;
  for (size_t i = tail.size() - kEndRecordSize + 1; i-- > 0;) {
    const unsigned char* r = &tail[i];
    if (r[0] != 0x50 || r[1] != 0x4B || r[2] != 5 || r[3] != 6) continue;
    const uint64_t at = archiveEnd - span + i;
    if (at + kEndRecordSize + Le16(r + 20) != archiveEnd) continue;
    if (uint64_t{Le32(r + 16)} + Le32(r + 12) == at - start) return true;
  }
  return false;
}

// The trailer at the end of the file, or, in a packed file signed since,
// before the certificate table and the zeros that align it.
bool TrailerAgrees(const ByteSource& file, const ImageFacts& image) {
  if (TrailerAgreesAt(file, file.size())) return true;
  if (!image.certificateSize || image.certificateOffset > file.size()) return false;
  const uint64_t padding = std::min<uint64_t>(image.certificateOffset, 7);
  std::vector<unsigned char> gap = file.Read(image.certificateOffset - padding, static_cast<size_t>(padding));
  for (size_t zeros = 0; zeros <= gap.size(); ++zeros) {
    if (zeros && gap[gap.size() - zeros] != 0) break;
    if (TrailerAgreesAt(file, image.certificateOffset - zeros)) return true;
  }
  return false;
}

}  // namespace

void CheckStubLeavesRoom(const fs::path& stub, uint64_t size) {
  if (size + kEndRecordSize + kTrailerBytes > kMaxPackedBytes)
    Fail(DisplayPath(stub), "the stub leaves no room below 2 GiB, the most the launcher can read");
}

StubFacts CheckStub(HeldFile& stub) {
  if (stub.size() == 0) Fail(stub.name(), "the stub is empty");
  CheckStubLeavesRoom(stub.path(), stub.size());
  const ByteSource file = stub.Source();
  StubFacts out;
  out.size = stub.size();
  out.image = ReadImageFacts(file, stub.name(), ImageRole::kStub);
  // --verify would fail every package made of it.
  if (!out.image.headerDamage.empty()) Fail(stub.name(), "the stub's PE headers do not hold: " + out.image.headerDamage);
  if (HoldsEndRecord(file) || TrailerAgrees(file, out.image)) Fail(stub.name(), kPacked);
  return out;
}

}  // namespace pack
