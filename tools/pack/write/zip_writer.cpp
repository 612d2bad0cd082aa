#include "tools/pack/write/zip_writer.h"

#include "tools/pack/host/failure.h"
#include "tools/pack/host/host.h"
#include "tools/pack/host/stdio_file.h"
#include "tools/pack/write/compress_pool.h"
#include "tools/pack/write/entry_pieces.h"
#include "tools/pack/write/progress.h"
#include "tools/pack/write/work_queue.h"
#include "tools/pack/write/zip_records.h"

namespace pack {

namespace {

// Counts the archive's length itself in position_, without base. The FILE* is borrowed and must
// already stand at base, as no seek comes before the first Write.
class ArchiveOutput {
 public:
  ArchiveOutput(FILE* file, uint64_t base, const ArchiveSettings& settings)
      : file_(file), base_(base), settings_(settings) {}

  uint64_t position() const { return position_; }

  void Write(const void* data, size_t size) {
    if (size && fwrite(data, 1, size, file_) != size) WriteFailed();
    position_ += size;
    // Checked after the bytes are written: a Write that returns leaves position_ at or below
    // maxBytes, which the 32-bit casts in WriteArchive rely on. If maxBytes stays 0, the first
    // non-empty write fails.
    if (position_ > settings_.maxBytes)
      Fail(settings_.outputName, "the packed file would be larger than 2 GiB - 1 bytes, which the launcher cannot read");
  }
  void Write(const std::string& bytes) { Write(bytes.data(), bytes.size()); }

  // Writes bytes at an earlier position of the archive, then goes on at its end.
  void Patch(uint64_t at, const std::string& bytes) {
    if (!SeekFile(file_, base_ + at, SEEK_SET) || fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size() ||
        !SeekFile(file_, base_ + position_, SEEK_SET))
      WriteFailed();
  }

 private:
  [[noreturn]] void WriteFailed() { Fail(settings_.outputName, "cannot be written: " + LastErrorText()); }

  FILE* file_;
  const uint64_t base_;
  const ArchiveSettings& settings_;
  uint64_t position_ = 0;
};

}  // namespace

uint64_t WriteArchive(const std::vector<Entry>& entries, FILE* out, uint64_t base, const ArchiveSettings& settings) {
  uint64_t totalBytes = 0;
  for (const Entry& e : entries) totalBytes += e.size;
  Progress progress(totalBytes, entries.size());
  ArchiveOutput archive(out, base, settings);
  const std::vector<Piece> pieces = CutIntoPieces(entries);
  std::vector<RecordFacts> records(entries.size());
#if defined(__i386__)
  // zopfli is compiled for SSE2 there (cmake/zopfli.cmake), which a
  // processor before the Pentium 4 lacks.
  __builtin_cpu_init();
  if (settings.effort == Effort::kBest && !__builtin_cpu_supports("sse2"))
    Fail(settings.outputName, "--best needs a processor with SSE2, which this one lacks");
#endif
  unsigned workers = settings.workers ? settings.workers : DefaultWorkers();
  if (settings.effort == Effort::kBest && workers > kMaxBestWorkers) workers = kMaxBestWorkers;
  CompressPool pool(entries, pieces, settings.effort, workers);
  uint64_t compressed = 0;
  std::string header;  // one entry's local header, its room kept from entry to entry
  for (const Piece& piece : pieces) {
    PieceOutput data = pool.Take();
    const Entry& e = entries[piece.entry];
    RecordFacts& r = records[piece.entry];
    if (piece.first) {
      r.zipName = &e.zipName;
      r.utf8Name = e.utf8Name;
      r.deflated = data.deflated;
      r.dosDateTime = e.dosDateTime;
      r.size = static_cast<uint32_t>(e.directory ? 0 : e.size);
      r.attributes = e.attributes;
      r.localOffset = static_cast<uint32_t>(archive.position());
      r.crc = data.crc;
      r.compressedSize = static_cast<uint32_t>(data.size);
      compressed = 0;
      // An entry of several pieces gets its CRC-32 and compressed size
      // once its last piece is written; until then they stand as zeros.
      RecordFacts facts = r;
      if (!piece.last) facts.crc = facts.compressedSize = 0;
      header.clear();
      AppendLocalHeader(facts, &header);
      archive.Write(header);
    } else {
      r.crc = Crc32Combine(r.crc, data.crc, piece.size);
    }
    compressed += data.size;
    archive.Write(data.bytes, data.size);
    progress.AddBytes(piece.size);
    if (!piece.last) continue;
    if (!piece.first) {
      // Below the packed file's limit of 2 GiB, as Write has checked.
      r.compressedSize = static_cast<uint32_t>(compressed);
      std::string bytes;
      AppendCrcAndSizes(r, &bytes);
      archive.Patch(r.localOffset + kLocalCrcOffset, bytes);
    }
    progress.EntryDone();
  }
  const uint64_t centralOffset = archive.position();
  // The central directory, made in parts on all threads and written in
  // their order.
  constexpr size_t kRecordsPerPart = 1024;
  std::vector<std::string> parts((records.size() + kRecordsPerPart - 1) / kRecordsPerPart);
  ParallelRanges(records.size(), kRecordsPerPart, workers, [&](size_t begin, size_t end) {
    std::string& part = parts[begin / kRecordsPerPart];
    size_t bytes = 0;
    for (size_t i = begin; i < end; ++i) bytes += kCentralHeaderBytes + records[i].zipName->size();
    part.reserve(bytes);
    for (size_t i = begin; i < end; ++i) AppendCentralHeader(records[i], &part);
  });
  uint64_t centralSize = 0;
  for (const std::string& part : parts) {
    archive.Write(part);
    centralSize += part.size();
  }
  std::string end;
  AppendEndRecord(static_cast<uint32_t>(records.size()), static_cast<uint32_t>(centralSize),
                  static_cast<uint32_t>(centralOffset), &end);
  archive.Write(end);
  progress.Finish();
  return archive.position();
}

void WriteArchive(const std::vector<Entry>& entries, const fs::path& path, const ArchiveSettings& settings) {
  FilePtr file(OpenForWriting(path));
  if (!file) Fail(settings.outputName, "cannot be created: " + LastErrorText());
  WriteArchive(entries, file.get(), 0, settings);
  // Buffered bytes may fail to reach the disk only at the close, so its result is checked like a
  // write.
  if (!CloseWritten(file)) Fail(settings.outputName, "cannot be written: " + LastErrorText());
}

}  // namespace pack
