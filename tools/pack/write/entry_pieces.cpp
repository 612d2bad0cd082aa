#include "tools/pack/write/entry_pieces.h"

#include <string.h>

#include "tools/pack/host/failure.h"
#include "tools/pack/host/stdio_file.h"

namespace pack {

std::vector<Piece> CutIntoPieces(const std::vector<Entry>& entries) {
  std::vector<Piece> pieces;
  for (size_t i = 0; i < entries.size(); ++i) {
    const uint64_t size = entries[i].directory ? 0 : entries[i].size;
    uint64_t offset = 0;
    do {
      Piece p;
      p.entry = i;
      p.offset = offset;
      p.size = static_cast<uint32_t>(size - offset < kPieceBytes ? size - offset : kPieceBytes);
      p.first = offset == 0;
      offset += p.size;
      p.last = offset == size;
      pieces.push_back(p);
    } while (offset < size);
  }
  return pieces;
}

void ReadPiece(const Entry& entry, const Piece& piece, unsigned char* buffer) {
  if (entry.directory) return;
  if (entry.source.empty()) {
    memcpy(buffer, entry.content.data() + piece.offset, piece.size);
    return;
  }
  FilePtr in(OpenForReading(entry.source));
  if (!in) Fail(entry.display, "cannot be read: " + LastErrorText());
  // The piece goes straight into the buffer: stdio's own would only be
  // one more copy.
  setvbuf(in.get(), nullptr, _IONBF, 0);
  if (piece.offset && !SeekFile(in.get(), piece.offset, SEEK_SET))
    Fail(entry.display, "cannot be read: " + LastErrorText());
  // One byte more at the end tells a file that grew. fread goes on until
  // it has them all or meets the end.
  const size_t got = fread(buffer, 1, piece.size + (piece.last ? 1 : 0), in.get());
  if (ferror(in.get())) Fail(entry.display, "cannot be read: " + LastErrorText());
  if (got > piece.size) Fail(entry.display, "grew while it was being packed");
  if (got < piece.size) Fail(entry.display, "shrank while it was being packed");
}

}  // namespace pack
