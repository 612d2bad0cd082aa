#include "tools/pack/write/compress_pool.h"

#include <algorithm>
#include <exception>

#include "tools/pack/host/failure.h"
#include "tools/pack/host/input_file.h"
#include "tools/pack/write/deflate_join.h"

namespace pack {

unsigned DefaultWorkers() {
  unsigned n = std::thread::hardware_concurrency();
  if (n == 0) n = 1;
  return n > kMaxWorkers ? kMaxWorkers : n;
}

CompressPool::CompressPool(const std::vector<Entry>& entries, const std::vector<Piece>& pieces, Effort effort,
                           unsigned workers)
    : entries_(entries), pieces_(pieces), effort_(effort), budget_(kWaitingBytesPerWorker * workers),
      reader_(entries, pieces) {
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

size_t CompressPool::Room(const Piece& piece) const {
  return piece.size + (effort_ == Effort::kStore ? 0 : PieceCompressor::Bound(piece.size) - piece.size + kContinueSlack);
}

PieceOutput CompressPool::Take() {
  if (cursor_ == current_.pieces.size()) {
    bool left;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      ready_.wait(lock, [&] { return !batches_.empty() && batches_.front().done; });
      current_ = std::move(batches_.front());
      reserved_ -= current_.reserved;
      batches_.pop_front();
      ++takenBatch_;
      left = nextPiece_ < pieces_.size();
    }
    cursor_ = 0;
    // Its bytes are out of the budget: batches may start, if any are left
    // (once all are taken, the idle workers would wake for nothing at every
    // batch written).
    if (left) wanted_.notify_all();
  }
  // A batch ends at a failed piece, so this never runs past its end before
  // the failure is thrown.
  const Done& done = current_.pieces[cursor_++];
  if (!done.failure.empty()) throw Failure{done.failure};
  PieceOutput output;
  output.bytes = current_.bytes.data() + done.offset;
  output.size = done.size;
  output.crc = done.crc;
  output.deflated = done.deflated;
  return output;
}

void CompressPool::Work() {
  // A worker opens and closes each file it reads, unless a file is read
  // by several: then they must share the handles.
  if (!reader_.SharesFiles()) UseOwnFileTable();
  PieceCompressor compressor(effort_);
  std::vector<unsigned char> in, out;
  for (;;) {
    size_t batch, first, end, reserved;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      // The batch that would be next, and what it may take of the budget.
      auto nextBatch = [&] {
        first = end = nextPiece_;
        reserved = 0;
        if (first == pieces_.size()) return;
        size_t bytes = 0;
        do {
          bytes += pieces_[end].size;
          reserved += Room(pieces_[end++]);
        } while (end < pieces_.size() && end - first < kBatchPieces && bytes + pieces_[end].size <= kBatchBytes);
      };
      wanted_.wait(lock, [&] {
        if (stopping_) return true;
        nextBatch();
        // With nothing on its way a batch may always start: the budget
        // holds any one.
        return first < end && (batches_.empty() || reserved_ + reserved <= budget_);
      });
      if (stopping_) return;
      batch = takenBatch_ + batches_.size();
      batches_.emplace_back();
      batches_.back().reserved = reserved;
      reserved_ += reserved;
      nextPiece_ = end;
    }
    std::vector<Done> done;
    done.reserve(end - first);
    std::vector<unsigned char> bytes;
    for (size_t i = first; i < end; ++i) {
      Done piece;
      try {
        piece = Process(i, &compressor, &in, &out, reserved, &bytes);
      } catch (const Failure& f) {
        piece = Done();
        piece.failure = f.message;
      } catch (const std::exception& e) {
        piece = Done();
        piece.failure = DisplayOf(entries_[pieces_[i].entry]) + ": cannot be packed: " + e.what();
      }
      bool failed = !piece.failure.empty();
      done.push_back(std::move(piece));
      if (failed) break;
    }
    // What it holds, room to spare included.
    const size_t used = bytes.capacity();
    bool waited, left;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      Batch& slot = batches_[batch - takenBatch_];
      slot.pieces = std::move(done);
      slot.bytes = std::move(bytes);
      slot.done = true;
      // It holds what it became; the rest goes back to the budget.
      reserved_ -= slot.reserved - used;
      slot.reserved = used;
      waited = batch == takenBatch_;
      left = nextPiece_ < pieces_.size();
    }
    if (waited) ready_.notify_one();
    if (used < reserved && left) wanted_.notify_all();
  }
}

CompressPool::Done CompressPool::Process(size_t index, PieceCompressor* compressor, std::vector<unsigned char>* in,
                                         std::vector<unsigned char>* out, size_t reserved,
                                         std::vector<unsigned char>* bytes) {
  const Piece& piece = pieces_[index];
  const Entry& entry = entries_[piece.entry];
  // The compressor may look back into the data before the piece (no
  // further than Deflate's window): the pieces of one entry then join as if
  // compressed whole.
  const size_t history = piece.offset < compressor->History() ? static_cast<size_t>(piece.offset) : compressor->History();
  if (in->size() < history + piece.size) in->resize(history + piece.size);
  reader_.Read(piece, history, in->data());
  const unsigned char* data = in->data() + history;
  Done done;
  done.offset = bytes->size();
  done.crc = Crc32(0, data, piece.size);
  const bool whole = piece.first && piece.last;
  const unsigned char* kept = data;
  done.size = piece.size;
  if (effort_ != Effort::kStore && piece.size > 0) {
    const size_t room = PieceCompressor::Bound(piece.size) + kContinueSlack;
    if (out->size() < room) out->resize(room);
    size_t n = compressor->Compress(in->data(), history, piece.size, out->data());
    if (n == 0) Fail(DisplayOf(entry), "cannot be compressed: out of memory");
    if (!piece.last) {
      std::string why;
      n = ContinueStream(out->data(), n, in->data(), history, piece.size, done.crc, &why);
      if (n == 0) Fail(DisplayOf(entry), "the compressed data came out wrong (" + why + ")");
    }
    if (!whole || n < piece.size) {
      kept = out->data();
      done.size = n;
      done.deflated = true;
    }
  }
  // Grown by doubling, never past what the batch holds of the budget
  // (every piece's output is within its share).
  const size_t needed = bytes->size() + done.size;
  if (needed > bytes->capacity()) bytes->reserve(std::min(reserved, std::max(needed, 2 * bytes->capacity())));
  bytes->insert(bytes->end(), kept, kept + done.size);
  return done;
}

}  // namespace pack
