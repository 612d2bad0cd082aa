#include "tools/pack/write/name_order.h"

#include <stdint.h>

#include <algorithm>

#include "tools/pack/write/work_queue.h"

namespace pack {

namespace {

// Below this many entries one thread sorts them all.
constexpr size_t kSortAlone = 8192;
// Entries per range when they are put into their shares.
constexpr size_t kRange = 4096;
// Sample entries per share from which the splitters are taken.
constexpr size_t kSamplesPerShare = 64;

// Puts the entries' positions in order, a sample sort: a share of the names
// for each thread, cut at names taken from a sorted sample, each share then
// sorted on a thread of its own.
std::vector<size_t> SortedPositions(const std::vector<Entry>& entries, unsigned threads) {
  const size_t n = entries.size();
  std::vector<size_t> order(n);
  auto byName = [&](size_t a, size_t b) { return entries[a].zipName < entries[b].zipName; };
  if (threads <= 1 || n < kSortAlone) {
    for (size_t i = 0; i < n; ++i) order[i] = i;
    std::sort(order.begin(), order.end(), byName);
    return order;
  }
  const size_t shares = threads;
  std::vector<size_t> sample;
  const size_t step = std::max<size_t>(1, n / (shares * kSamplesPerShare));
  for (size_t i = 0; i < n; i += step) sample.push_back(i);
  std::sort(sample.begin(), sample.end(), byName);
  std::vector<const std::string*> splitters;  // share s holds the names below splitter s
  for (size_t s = 1; s < shares; ++s) splitters.push_back(&entries[sample[s * sample.size() / shares]].zipName);

  // Each entry's share, and how many of each range go to each share.
  const size_t ranges = (n + kRange - 1) / kRange;
  std::vector<uint32_t> shareOf(n);
  std::vector<size_t> counts(ranges * shares);
  ParallelRanges(n, kRange, threads, [&](size_t begin, size_t end) {
    size_t* count = &counts[begin / kRange * shares];
    for (size_t i = begin; i < end; ++i) {
      const std::string& name = entries[i].zipName;
      const size_t s = std::upper_bound(splitters.begin(), splitters.end(), &name,
                                        [](const std::string* a, const std::string* b) { return *a < *b; }) -
                       splitters.begin();
      shareOf[i] = static_cast<uint32_t>(s);
      ++count[s];
    }
  });
  // Where each range's entries of each share go: the shares one after
  // another, within a share the ranges in order.
  std::vector<size_t> at(ranges * shares);
  std::vector<size_t> shareStart(shares + 1);
  size_t next = 0;
  for (size_t s = 0; s < shares; ++s) {
    shareStart[s] = next;
    for (size_t r = 0; r < ranges; ++r) {
      at[r * shares + s] = next;
      next += counts[r * shares + s];
    }
  }
  shareStart[shares] = next;
  ParallelRanges(n, kRange, threads, [&](size_t begin, size_t end) {
    size_t* place = &at[begin / kRange * shares];
    for (size_t i = begin; i < end; ++i) order[place[shareOf[i]]++] = i;
  });
  ParallelRanges(shares, 1, threads, [&](size_t first, size_t last) {
    for (size_t s = first; s < last; ++s)
      std::sort(order.begin() + shareStart[s], order.begin() + shareStart[s + 1], byName);
  });
  return order;
}

}  // namespace

void SortByStoredName(std::vector<Entry>* entries, unsigned threads) {
  std::vector<size_t> order = SortedPositions(*entries, threads);
  // Moved into their places along the cycles of that order (an entry is
  // many strings to move, and a second list would cost its pages).
  for (size_t start = 0; start < order.size(); ++start) {
    if (order[start] == start) continue;
    Entry held = std::move((*entries)[start]);
    size_t at = start;
    for (size_t from = order[at]; from != start; from = order[at]) {
      (*entries)[at] = std::move((*entries)[from]);
      order[at] = at;
      at = from;
    }
    (*entries)[at] = std::move(held);
    order[at] = at;
  }
}

}  // namespace pack
