// The RANROT-W generator behind the work directory's name, on both builds.
#include <gtest/gtest.h>

#include "launcher/random.h"

namespace {
constexpr uint32_t kAllBits = 4294967295u;
}  // namespace

TEST(Random, RawStepsAfterSeedZero) {
  // With every bit as the maximum, maximum + 1 wraps to 0 and the step's own
  // output comes back.
  RandomSeed(0);
  EXPECT_EQ(RandomNumber(kAllBits), 2341539169u);
  EXPECT_EQ(RandomNumber(kAllBits), 3366969473u);
  EXPECT_EQ(RandomNumber(kAllBits), 2836287535u);
}

TEST(Random, PublishedSequences) {
  struct Case {
    uint32_t seed;
    uint32_t want[5];
  } cases[] = {
      {0, {545182, 783934, 660375, 378636, 236135}},
      {1, {721698, 181053, 607885, 913396, 358}},
  };
  for (const Case& c : cases) {
    RandomSeed(c.seed);
    for (int k = 0; k < 5; ++k) EXPECT_EQ(RandomNumber(1000000), c.want[k]) << "seed " << c.seed << " draw " << k;
  }
}

TEST(Random, ScalingTakesTheUpperHalfOfTheProduct) {
  // The same first output, 2341539169, under different ranges.
  struct Case {
    uint32_t maximum;
    uint32_t want;
  } cases[] = {
      {0, 0},
      {1, 1},                    // 2341539169 * 2 >> 32
      {99, 54},                  // 2341539169 * 100 >> 32
      {2147483647u, 1170769584u},  // half the range: the output shifted right by one
      {kAllBits - 1, 2341539168u},
  };
  for (const Case& c : cases) {
    RandomSeed(0);
    EXPECT_EQ(RandomNumber(c.maximum), c.want) << c.maximum;
  }
}

TEST(Random, BothBoundsAreReachable) {
  // Seeds found by searching, whose first draw is the lowest and the highest
  // number of the work directory's range.
  RandomSeed(1595463);
  EXPECT_EQ(RandomNumber(1000000), 0u);
  RandomSeed(2154888);
  EXPECT_EQ(RandomNumber(1000000), 1000000u);
}

TEST(Random, DrawsStayInRange) {
  RandomSeed(12345);
  for (int k = 0; k < 10000; ++k) ASSERT_LE(RandomNumber(1000000), 1000000u);
  for (int k = 0; k < 100; ++k) ASSERT_LE(RandomNumber(6), 6u);
}
