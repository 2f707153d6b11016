#include "rules/dice/random_source.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "testing/scripted_random.h"

namespace nuruka {
namespace {

TEST(RandomSourceTest, StandardMt19937Vectors) {
  RandomSource rng;
  rng.init_rand(5489);
  EXPECT_EQ(3499211612u, rng.genrand());
  EXPECT_EQ(581869302u, rng.genrand());
  EXPECT_EQ(3890346734u, rng.genrand());
  for (int i = 4; i < 10000; ++i) rng.genrand();
  EXPECT_EQ(4123659995u, rng.genrand());
}

// The generator keeps its own state type; any seed must still give
// std::mt19937's outputs, through several state refills.
TEST(RandomSourceTest, SameOutputsAsStdMt19937) {
  for (uint32_t seed : {0u, 1767323045u, 0xffffffffu}) {
    RandomSource rng;
    rng.init_rand(seed);
    std::mt19937 reference(seed);
    for (int i = 0; i < 2000; ++i) {
      ASSERT_EQ(static_cast<uint32_t>(reference()), rng.genrand())
          << "seed " << seed << ", output " << i;
    }
  }
}

// The reference outputs of init_by_array({0x123, 0x234, 0x345, 0x456}),
// the 1000th among them, through the first refill of the state.
TEST(RandomSourceTest, InitByArrayGivesTheReferenceOutputs) {
  const uint32_t key[] = {0x123, 0x234, 0x345, 0x456};
  RandomSource rng;
  rng.init_rand(7);  // whatever came before must not matter
  rng.genrand();
  rng.init_by_array(key, 4);
  EXPECT_EQ(1067595299u, rng.genrand());
  EXPECT_EQ(955945823u, rng.genrand());
  EXPECT_EQ(477289528u, rng.genrand());
  EXPECT_EQ(4107218783u, rng.genrand());
  EXPECT_EQ(4228976476u, rng.genrand());
  for (int i = 6; i < 1000; ++i) rng.genrand();
  EXPECT_EQ(3460025646u, rng.genrand());
}

// A key longer than the state takes the first loop past 624 words.
TEST(RandomSourceTest, InitByArrayUsesEveryWordOfALongKey) {
  std::vector<uint32_t> key(700, 1);
  RandomSource a, b;
  a.init_by_array(key.data(), key.size());
  key.back() = 2;
  b.init_by_array(key.data(), key.size());
  EXPECT_NE(a.genrand(), b.genrand());
}

TEST(RandomSourceTest, UnseededActsAsSeed5489AndReseedingReplays) {
  RandomSource unseeded;
  EXPECT_EQ(3499211612u, unseeded.genrand());

  RandomSource a, b;
  a.init_rand(1767323045);
  b.init_rand(1767323045);
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(a.genrand(), b.genrand());
}

TEST(RandomSourceTest, DrawBelowDividesByTenFirst) {
  ScriptedRandom rng;
  rng.Push({3499211612u, 59, 60, 0xffffffffu});
  EXPECT_EQ(3u, DrawBelow(rng, 6));  // 349921161 mod 6
  EXPECT_EQ(5u, DrawBelow(rng, 6));  // 5
  EXPECT_EQ(0u, DrawBelow(rng, 6));  // 6 mod 6
  EXPECT_EQ(429496729u % 12, DrawBelow(rng, 12));
}

TEST(RandomSourceTest, PairedDrawDividesOnlyTheFirstAndWrapsAt32Bits) {
  ScriptedRandom rng;
  // a = 3499211612 / 10 = 349921161; (3890346734 + ...) as in a real stream.
  rng.Push({581869302u, 3890346734u});
  EXPECT_EQ(0u, PairedDrawBelow(rng, 6));
  // x1 in 100..109 gives a = 10; x2 = 2^32 - 1: (2^32 - 1 + 10) wraps to 9,
  // and 9 mod 6 = 3.  An unwrapped sum would give 1.
  for (uint32_t x1 = 100; x1 <= 109; ++x1) {
    rng.Push({x1, 0xffffffffu});
    EXPECT_EQ(3u, PairedDrawBelow(rng, 6)) << x1;
  }
}

TEST(RandomSourceTest, EveryFaceAppearsAndNoneOutOfRange) {
  RandomSource rng;
  rng.init_rand(42);
  int counts[6] = {};
  const int kDraws = 60000;
  for (int i = 0; i < kDraws; ++i) {
    uint32_t v = (i % 2 == 0) ? DrawBelow(rng, 6) : PairedDrawBelow(rng, 6);
    ASSERT_LT(v, 6u);
    ++counts[v];
  }
  for (int c : counts) EXPECT_NEAR(kDraws / 6, c, kDraws / 60);
}

}  // namespace
}  // namespace nuruka
