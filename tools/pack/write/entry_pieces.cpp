#include "tools/pack/write/entry_pieces.h"

namespace pack {

std::vector<Piece> CutIntoPieces(const std::vector<Entry>& entries) {
  std::vector<Piece> pieces;
  size_t count = 0;
  for (const Entry& e : entries)
    count += e.directory || e.size == 0 ? 1 : static_cast<size_t>((e.size + kPieceBytes - 1) / kPieceBytes);
  pieces.reserve(count);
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

}  // namespace pack
