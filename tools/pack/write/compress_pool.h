// The workers that read, check and compress the pieces, on all cores, and
// hand them back in the package's order to the one thread that writes.
// Which worker takes which piece changes from run to run; what a piece
// becomes does not (see piece_compressor.h), so the output is the same
// bytes for any number of workers.
//
// Workers take consecutive pieces in batches and run ahead of the writer
// as far as memory allows: what waits to be written is bounded in bytes
// (a piece being compressed counts at the most it can become, a finished
// batch at what it holds), not in batches, so that one slow piece at the
// head holds up no worker while the pieces behind it fit. Memory: each
// worker holds a compressor and buffers for one piece, and the outputs on
// their way take at most kWaitingBytesPerWorker times the workers, whatever
// the sizes of the files.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tools/pack/write/entry.h"
#include "tools/pack/write/entry_pieces.h"
#include "tools/pack/write/piece_compressor.h"
#include "tools/pack/write/piece_reader.h"

namespace pack {

// -j: at most this many workers. A 32-bit packer must fit them all in its
// 2 GiB of address space.
constexpr unsigned kMaxWorkers = 32;
// --best on a 32-bit packer: at most this many workers, whose zopfli
// state must fit in its 2 GiB of address space with everything else.
constexpr unsigned kMaxBestWorkers = sizeof(void*) == 4 ? 10 : kMaxWorkers;
// The outputs on their way, per worker: two pieces' worth.
constexpr size_t kWaitingBytesPerWorker = 2 * (kPieceBytes + (64u << 10));
// What one worker holds at most: its compressors, its piece in (with the
// history before it) and out, and its share of the outputs on their way.
constexpr size_t WorkerBytes(Effort effort) {
  return CompressorBytes(effort) + 2 * (kPieceBytes + (64u << 10)) + kWaitingBytesPerWorker;
}
// The figures of --help, per thread.
static_assert(WorkerBytes(Effort::kDefault) <= (37u << 20), "the memory bound of --help");
static_assert(WorkerBytes(Effort::kBest) <= (165u << 20), "the memory bound of --help for --best");

// The machine's processors, 1 to kMaxWorkers: the default of -j.
unsigned DefaultWorkers();

// A piece as the archive holds it: its bytes stay valid until the next
// Take.
struct PieceOutput {
  const unsigned char* bytes = nullptr;
  size_t size = 0;
  uint32_t crc = 0;       // CRC-32 of the piece's data
  bool deflated = false;  // Deflate data (else the data itself)
};

class CompressPool {
 public:
  // A piece that is a whole entry is stored when Deflate would not make it
  // smaller (always with Effort::kStore); the pieces of a larger entry are
  // always Deflate data, joined into one stream.
  CompressPool(const std::vector<Entry>& entries, const std::vector<Piece>& pieces, Effort effort, unsigned workers);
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
  // What became of one piece of a batch.
  struct Done {
    size_t offset = 0;  // of its bytes in the batch's
    size_t size = 0;
    uint32_t crc = 0;
    bool deflated = false;
    std::string failure;  // set: packing ends with this message
  };
  // The outputs of a batch's pieces lie one after the other in one buffer:
  // a tree of small files would otherwise make and free a buffer for each,
  // on different threads.
  struct Batch {
    size_t reserved = 0;  // bytes of the budget it holds
    bool done = false;
    std::vector<Done> pieces;  // one per piece, up to a failed one
    std::vector<unsigned char> bytes;
  };
  void Work();
  // Appends the piece's bytes to its batch's, which hold at most reserved.
  Done Process(size_t index, PieceCompressor* compressor, std::vector<unsigned char>* in,
               std::vector<unsigned char>* out, size_t reserved, std::vector<unsigned char>* bytes);
  // The most that a piece's output can take.
  size_t Room(const Piece& piece) const;

  const std::vector<Entry>& entries_;
  const std::vector<Piece>& pieces_;
  const Effort effort_;
  const size_t budget_;  // bytes that the outputs on their way may hold
  PieceReader reader_;

  std::mutex mutex_;
  std::condition_variable wanted_;  // a worker may take a batch, or should stop
  std::condition_variable ready_;   // the batch that Take waits for is done
  size_t nextPiece_ = 0;            // the first piece of the next batch
  size_t takenBatch_ = 0;           // the number of the batch at batches_'s front
  size_t reserved_ = 0;             // of the budget, by the batches in batches_
  bool stopping_ = false;
  std::deque<Batch> batches_;       // taken by a worker and not yet by Take, in order
  Batch current_;      // the batch that Take hands out
  size_t cursor_ = 0;  // its next piece
  std::vector<std::thread> threads_;
};

}  // namespace pack
