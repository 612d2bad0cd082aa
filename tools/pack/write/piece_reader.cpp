#include "tools/pack/write/piece_reader.h"

#include <string.h>

#include "tools/pack/host/failure.h"

namespace pack {

namespace {

void Open(const Entry& entry, const fs::path& source, InputFile* file) {
  std::string error;
  if (!file->Open(source, &error)) Fail(DisplayOf(entry), error);
}

// Reads [offset, offset + size). A file that grew shows in its stamp.
void ReadSpan(const Entry& entry, InputFile* file, uint64_t offset, size_t size, unsigned char* buffer) {
  size_t got = 0;
  std::string error;
  if (!file->ReadAt(offset, buffer, size, &got, &error)) Fail(DisplayOf(entry), "cannot be read: " + error);
  if (got < size) Fail(DisplayOf(entry), "shrank while it was being packed");
}

// After the last read: the file read is the one found, as it was then, and
// its name still leads to it.
void CheckUnchanged(const Entry& entry, const fs::path& source, InputFile* file) {
  std::string error;
  if (!StillAsFound(*file, entry.stamp, source, &error)) Fail(DisplayOf(entry), error);
}

}  // namespace

PieceReader::PieceReader(const std::vector<Entry>& entries, const std::vector<Piece>& pieces)
    : entries_(entries), shared_(entries.size()) {
  for (const Piece& p : pieces) {
    if (p.first && p.last) continue;
    std::unique_ptr<Shared>& s = shared_[p.entry];
    if (!s) s.reset(new Shared);
    ++s->piecesLeft;
    sharesFiles_ = true;
  }
}

PieceReader::~PieceReader() = default;

void PieceReader::Read(const Piece& piece, size_t history, unsigned char* buffer) {
  const Entry& entry = entries_[piece.entry];
  if (entry.directory) return;
  if (entry.source.empty()) {
    memcpy(buffer, entry.content.data() + piece.offset - history, history + piece.size);
    return;
  }
  const uint64_t offset = piece.offset - history;
  const size_t size = history + piece.size;
  Shared* shared = shared_[piece.entry].get();
  // Made once for the open and the look by name after the reads.
  const fs::path source(entry.source);
  if (!shared) {
    InputFile file;
    Open(entry, source, &file);
    ReadSpan(entry, &file, offset, size, buffer);
    CheckUnchanged(entry, source, &file);
    return;
  }
  {
    std::lock_guard<std::mutex> lock(shared->mutex);
    // A failed open is told by every piece of the file: the first one
    // written out may be any of them.
    if (!shared->failure.empty()) throw Failure{shared->failure};
    if (!shared->opened) {
      shared->opened = true;
      try {
        Open(entry, source, &shared->file);
      } catch (const Failure& f) {
        shared->failure = f.message;
        throw;
      }
    }
  }
  ReadSpan(entry, &shared->file, offset, size, buffer);
  std::lock_guard<std::mutex> lock(shared->mutex);
  if (--shared->piecesLeft > 0) return;
  CheckUnchanged(entry, source, &shared->file);
  shared->file.Close();
}

}  // namespace pack
