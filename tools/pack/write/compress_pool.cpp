#include "tools/pack/write/compress_pool.h"

#include <exception>

#include "tools/pack/host/failure.h"
#include "tools/pack/write/deflate_join.h"

namespace pack {

// What --help states per thread.
static_assert(kBytesPerWorker <= (27u << 20), "the memory bound of --help");

unsigned DefaultWorkers() {
  unsigned n = std::thread::hardware_concurrency();
  if (n == 0) n = 1;
  return n > kMaxWorkers ? kMaxWorkers : n;
}

CompressPool::CompressPool(const std::vector<Entry>& entries, const std::vector<Piece>& pieces, bool store,
                           unsigned workers)
    : entries_(entries), pieces_(pieces), store_(store), window_(kBatchesPerWorker * workers),
      slots_(window_) {
  for (unsigned i = 0; i < workers; ++i) threads_.emplace_back([this] { Work(); });
}

CompressPool::~CompressPool() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  wanted_.notify_all();
  for (std::thread& t : threads_) t.join();
}

PieceOutput CompressPool::Take() {
  if (cursor_ == current_.size()) {
    {
      std::unique_lock<std::mutex> lock(mutex_);
      Batch& slot = slots_[takenBatch_ % window_];
      ready_.wait(lock, [&] { return slot.done; });
      current_ = std::move(slot.outputs);
      slot = Batch();
      ++takenBatch_;
    }
    cursor_ = 0;
    // Its slot is free: one more batch may start.
    wanted_.notify_one();
  }
  // A batch ends at a failed piece, so this never runs past its end before
  // the failure is thrown.
  PieceOutput output = std::move(current_[cursor_++]);
  if (!output.failure.empty()) throw Failure{output.failure};
  return output;
}

void CompressPool::Work() {
  PieceCompressor compressor;
  std::vector<unsigned char> in, out;
  for (;;) {
    size_t batch, first, end;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      wanted_.wait(lock, [&] {
        return stopping_ || (nextPiece_ < pieces_.size() && nextBatch_ < takenBatch_ + window_);
      });
      if (stopping_) return;
      batch = nextBatch_++;
      first = end = nextPiece_;
      size_t bytes = 0;
      do {
        bytes += pieces_[end++].size;
      } while (end < pieces_.size() && end - first < kBatchPieces && bytes + pieces_[end].size <= kBatchBytes);
      nextPiece_ = end;
    }
    std::vector<PieceOutput> outputs;
    outputs.reserve(end - first);
    for (size_t i = first; i < end; ++i) {
      PieceOutput output;
      try {
        output = Process(i, &compressor, &in, &out);
      } catch (const Failure& f) {
        output = PieceOutput();
        output.failure = f.message;
      } catch (const std::exception& e) {
        output = PieceOutput();
        output.failure = entries_[pieces_[i].entry].display + ": cannot be packed: " + e.what();
      }
      bool failed = !output.failure.empty();
      outputs.push_back(std::move(output));
      if (failed) break;
    }
    bool waited;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      Batch& slot = slots_[batch % window_];
      slot.outputs = std::move(outputs);
      slot.done = true;
      waited = batch == takenBatch_;
    }
    if (waited) ready_.notify_one();
  }
}

PieceOutput CompressPool::Process(size_t index, PieceCompressor* compressor, std::vector<unsigned char>* in,
                                  std::vector<unsigned char>* out) {
  const Piece& piece = pieces_[index];
  const Entry& entry = entries_[piece.entry];
  if (in->size() < piece.size + 1u) in->resize(piece.size + 1u);
  ReadPiece(entry, piece, in->data());
  PieceOutput output;
  output.crc = Crc32(0, in->data(), piece.size);
  const bool whole = piece.first && piece.last;
  if (!store_ && piece.size > 0) {
    const size_t room = PieceCompressor::Bound(piece.size) + kContinueSlack;
    if (out->size() < room) out->resize(room);
    size_t n = compressor->Compress(in->data(), piece.size, out->data());
    if (n == 0) Fail(entry.display, "cannot be compressed: no memory for libdeflate's state");
    if (!piece.last) {
      std::string why;
      n = ContinueStream(out->data(), n, piece.size, output.crc, &why);
      if (n == 0) Fail(entry.display, "the compressed data came out wrong (" + why + ")");
    }
    if (!whole || n < piece.size) {
      output.bytes.assign(out->data(), out->data() + n);
      output.deflated = true;
      return output;
    }
  }
  output.bytes.assign(in->data(), in->data() + piece.size);
  return output;
}

}  // namespace pack
