// ============================================================================
// The pseudo-random numbers behind the work directory's name: RANROT-W with
// 17 pairs, seeded from the thread id and the tick count.
// ============================================================================
#include "launcher/random.h"

#include "platform/platform.h"

// ---- RANROT-W: 17 pairs, partner distance 10, rotations by 19 and 27 --------
// One state per process and no lock: the launcher draws from its one thread.
namespace {
constexpr int kPairs = 17;
constexpr int kPartnerStart = 10;
constexpr int kDiscardedSteps = 31;
constexpr uint32_t kSeedFactor = 2891336453u;

struct Generator {
  bool seeded;
  uint32_t first[kPairs];
  uint32_t second[kPairs];
  int i;
  int j;
};
Generator g_generator;  // zero at process start: not seeded

uint32_t RotateLeft(uint32_t x, int bits) { return (x << bits) | (x >> (32 - bits)); }

uint32_t Step() {
  Generator& g = g_generator;
  uint32_t y = RotateLeft(g.first[g.i], 19) + g.first[g.j];
  uint32_t z = RotateLeft(g.second[g.i], 27) + g.second[g.j];
  g.first[g.i] = z;  // crosswise
  g.second[g.i] = y;
  g.i = g.i == 0 ? kPairs - 1 : g.i - 1;
  g.j = g.j == 0 ? kPairs - 1 : g.j - 1;
  return y;
}
}  // namespace

void RandomSeed(uint32_t s) {
  Generator& g = g_generator;
  g.seeded = true;
  for (int k = 0; k < kPairs; ++k) {
    s = s * kSeedFactor + 1;
    g.first[k] = s;
    s = s * kSeedFactor + 1;
    g.second[k] = s;
  }
  g.i = 0;
  g.j = kPartnerStart;
  for (int k = 0; k < kDiscardedSteps; ++k) Step();
}

uint32_t RandomNumber(uint32_t maximum) {
  if (!g_generator.seeded) RandomSeed(GetCurrentThreadId() ^ GetTickCount());
  uint32_t y = Step();
  uint32_t range = maximum + 1u;
  if (range == 0) return y;  // the whole 32-bit range
  return static_cast<uint32_t>((static_cast<uint64_t>(y) * range) >> 32);
}
