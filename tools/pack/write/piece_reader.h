// The pieces' data as the workers read it. Each input file is opened once,
// when the first of its pieces is read, and every piece of it is read
// through that handle, whichever worker reads it; after the last one the
// file must still be the one that was found (the same file, size and
// last-write time through the handle), and its name must still lead to it.
// Otherwise packing ends with one line naming the file: an entry is never
// made of the pieces of two files, nor of a file caught half-written.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "tools/pack/host/input_file.h"
#include "tools/pack/write/entry.h"
#include "tools/pack/write/entry_pieces.h"

namespace pack {

class PieceReader {
 public:
  PieceReader(const std::vector<Entry>& entries, const std::vector<Piece>& pieces);
  ~PieceReader();
  PieceReader(const PieceReader&) = delete;
  PieceReader& operator=(const PieceReader&) = delete;

  // Reads the piece's data, and the history bytes of its entry before it,
  // into buffer (room for history + piece.size bytes; history at most
  // piece.offset). Safe from several threads at once. Throws Failure naming
  // the input: unreadable, or changed since it was found (the limits were
  // checked against what it was then).
  void Read(const Piece& piece, size_t history, unsigned char* buffer);
  // Some input has several pieces, which several workers may read through
  // its one handle.
  bool SharesFiles() const { return sharesFiles_; }

 private:
  // An input of several pieces: its one handle, open from its first read
  // to its last.
  struct Shared {
    std::mutex mutex;
    InputFile file;
    bool opened = false;
    std::string failure;  // why it could not be opened
    size_t piecesLeft = 0;
  };

  const std::vector<Entry>& entries_;
  std::vector<std::unique_ptr<Shared>> shared_;  // by entry; only inputs of several pieces
  bool sharesFiles_ = false;
};

}  // namespace pack
