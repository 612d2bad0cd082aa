#include "tools/pack/write/collisions.h"

#include <stdint.h>

#include <functional>
#include <string_view>
#include <unordered_set>

#include "tools/pack/host/failure.h"
#include "tools/pack/rules/entry_names.h"
#include "tools/pack/text/printable.h"
#include "tools/pack/write/work_queue.h"

namespace pack {

namespace {

// The names are folded and hashed on all threads. The look-ups are shared
// out by hash value: each share has a set of its own, filled on a thread of
// its own in the entries' order, and finds its first clash; the lowest of
// those is the one that a loop on one thread would meet first, whatever the
// number of shares.

constexpr size_t kNoClash = SIZE_MAX;
constexpr size_t kFoldRange = 256;

// A folded name, or a directory above it: its first length bytes.
struct Key {
  size_t entry;
  size_t length;
  size_t hash;
};

struct KeyHash {
  size_t operator()(const Key& k) const { return k.hash; }
};

struct KeyEqual {
  const std::vector<std::string>* folded;
  bool operator()(const Key& a, const Key& b) const {
    return a.length == b.length && (*folded)[a.entry].compare(0, a.length, (*folded)[b.entry], 0, b.length) == 0;
  }
};

using KeySet = std::unordered_set<Key, KeyHash, KeyEqual>;

size_t HashOf(const std::string& s, size_t length) {
  return std::hash<std::string_view>()(std::string_view(s.data(), length));
}

// The entry at fault, and the earlier one it clashes with.
struct Clash {
  size_t entry = kNoClash;
  size_t other = 0;
};

Clash First(const std::vector<Clash>& clashes) {
  Clash first;
  for (const Clash& c : clashes)
    if (c.entry < first.entry) first = c;
  return first;
}

// An entry name's directory part with its '/', "" for none.
std::string_view Parent(const std::string& name) {
  const size_t slash = name.rfind('/');
  return slash == std::string::npos ? std::string_view() : std::string_view(name.data(), slash + 1);
}

}  // namespace

void CheckCollisions(const std::vector<Entry>& entries, unsigned threads) {
  const size_t n = entries.size();
  std::vector<std::string> folded(n);
  std::vector<size_t> hashes(n);
  // The directories above the entries, in the entries' order, by range:
  // those of an entry whose directory is not the one of the entry before
  // it (the walk gives them in runs; a directory already there keeps the
  // first entry that needs it).
  std::vector<std::vector<Key>> directories((n + kFoldRange - 1) / kFoldRange);
  ParallelRanges(n, kFoldRange, threads, [&](size_t begin, size_t end) {
    std::vector<Key>& above = directories[begin / kFoldRange];
    for (size_t i = begin; i < end; ++i) {
      const std::string& f = folded[i] = FoldForWindows(entries[i].name);
      hashes[i] = HashOf(f, f.size());
      const std::string_view parent = Parent(entries[i].name);
      if (parent.empty() || (i > 0 && Parent(entries[i - 1].name) == parent)) continue;
      for (size_t p = f.find('/'); p != std::string::npos; p = f.find('/', p + 1))
        above.push_back(Key{i, p, HashOf(f, p)});
    }
  });
  const unsigned shares = threads ? threads : 1;
  std::vector<Clash> clashes(shares);
  auto eachShare = [&](const std::function<void(size_t share, KeySet* set)>& body) {
    ParallelRanges(shares, 1, threads, [&](size_t begin, size_t end) {
      for (size_t share = begin; share < end; ++share) {
        KeySet set(n / shares + 16, KeyHash(), KeyEqual{&folded});
        body(share, &set);
      }
    });
  };

  // Two files of one name.
  eachShare([&](size_t share, KeySet* seen) {
    for (size_t i = 0; i < n; ++i) {
      if (entries[i].directory || hashes[i] % shares != share) continue;
      auto [it, fresh] = seen->insert(Key{i, folded[i].size(), hashes[i]});
      if (!fresh) {
        clashes[share] = Clash{i, it->entry};
        return;
      }
    }
  });
  Clash clash = First(clashes);
  if (clash.entry != kNoClash) {
    const Entry& e = entries[clash.entry];
    const Entry& other = entries[clash.other];
    if (DisplayOf(other) == DisplayOf(e)) Fail(DisplayOf(e), "is given twice");
    if (other.name == e.name)
      Fail(DisplayOf(e), "goes in as " + Quoted(e.name) + ", the same entry name as " + DisplayOf(other));
    Fail(DisplayOf(e), "goes in as " + Quoted(e.name) + ", which differs only in case from " + Quoted(other.name) +
                            " (" + DisplayOf(other) + "); Windows takes them for one file");
  }

  // A file where a directory must be.
  eachShare([&](size_t share, KeySet* needed) {
    for (const std::vector<Key>& range : directories)
      for (const Key& k : range)
        if (k.hash % shares == share) needed->insert(k);
    for (size_t i = 0; i < n; ++i) {
      if (entries[i].directory || hashes[i] % shares != share) continue;
      auto d = needed->find(Key{i, folded[i].size(), hashes[i]});
      if (d != needed->end()) {
        clashes[share] = Clash{i, d->entry};
        return;
      }
    }
  });
  clash = First(clashes);
  if (clash.entry != kNoClash)
    Fail(DisplayOf(entries[clash.entry]), "goes in as the file " + Quoted(entries[clash.entry].name) + ", but " +
                                                DisplayOf(entries[clash.other]) + " needs a directory of that name");
}

}  // namespace pack
