// The workers that read, check and compress the pieces, on all cores, and
// hand them back in the package's order to the one thread that writes.
// Which worker takes which piece changes from run to run; what a piece
// becomes does not (see piece_compressor.h), so the output is the same
// bytes for any number of workers.
//
// Memory: each worker holds a compressor and buffers for one piece, and at
// most two batches per worker are on their way (read, compressed or waiting
// to be written), each one piece or pieces of 256 KiB together, so the
// packer's memory is bounded by kBytesPerWorker times the workers, whatever
// the sizes of the files.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tools/pack/write/entry.h"
#include "tools/pack/write/entry_pieces.h"
#include "tools/pack/write/piece_compressor.h"

namespace pack {

// -j: at most this many workers. A 32-bit packer must fit them all in its
// 2 GiB of address space.
constexpr unsigned kMaxWorkers = 32;
// A worker's compressor, its input and output buffers, and its share of the
// batches on their way (kBatchesPerWorker, at most kPieceBytes and a little
// each).
constexpr size_t kBatchesPerWorker = 2;
constexpr size_t kBytesPerWorker = kCompressorBytes + (2 + kBatchesPerWorker) * (kPieceBytes + (64u << 10));

// The machine's processors, 1 to kMaxWorkers: the default of -j.
unsigned DefaultWorkers();

struct PieceOutput {
  std::vector<unsigned char> bytes;  // what the archive holds of the piece
  uint32_t crc = 0;                  // CRC-32 of the piece's data
  bool deflated = false;             // Deflate data (else the data itself)
  std::string failure;               // set: packing ends with this message
};

class CompressPool {
 public:
  // store: every piece goes in as it is. Otherwise a piece that is a whole
  // entry is stored when Deflate would not make it smaller, and the pieces
  // of a larger entry are always Deflate data, joined into one stream.
  CompressPool(const std::vector<Entry>& entries, const std::vector<Piece>& pieces, bool store, unsigned workers);
  ~CompressPool();
  CompressPool(const CompressPool&) = delete;
  CompressPool& operator=(const CompressPool&) = delete;

  // The next piece's output, in the order of the pieces. Throws Failure
  // with the message of a piece that failed.
  PieceOutput Take();

 private:
  // A worker takes consecutive pieces in a batch of up to kBatchPieces and
  // kBatchBytes (or one larger piece): a tree of small files would
  // otherwise spend more on waking threads than on its data. Small enough
  // that a tree of a few MiB still keeps every worker busy.
  static constexpr size_t kBatchBytes = 256u << 10;
  static constexpr size_t kBatchPieces = 64;
  struct Batch {
    bool done = false;
    std::vector<PieceOutput> outputs;  // one per piece, up to a failed one
  };
  void Work();
  PieceOutput Process(size_t index, PieceCompressor* compressor, std::vector<unsigned char>* in,
                      std::vector<unsigned char>* out);

  const std::vector<Entry>& entries_;
  const std::vector<Piece>& pieces_;
  const bool store_;
  const size_t window_;  // batches on their way at most

  std::mutex mutex_;
  std::condition_variable wanted_;  // a worker may take a batch, or should stop
  std::condition_variable ready_;   // the batch that Take waits for is done
  size_t nextPiece_ = 0;            // the first piece of the next batch
  size_t nextBatch_ = 0;            // the next batch for a worker
  size_t takenBatch_ = 0;           // the next batch for Take
  bool stopping_ = false;
  std::vector<Batch> slots_;        // batch i lives in slot i % window_
  std::vector<PieceOutput> current_;  // the batch that Take hands out
  size_t cursor_ = 0;                 // its next piece
  std::vector<std::thread> threads_;
};

}  // namespace pack
