#include "fair/keyed_run.h"

#include <gtest/gtest.h>

#include <string>

namespace nuruka {
namespace fair {
namespace {

constexpr int64_t kStart = 1767323045;

Key KeyOf(uint8_t n) {
  ServerSeed seed;
  seed.fill(n);
  return KeyFromSeeds(seed, "client");
}

// The verifier hands every seed over at the start; the server hands a new
// one over when it makes it.  Either way a seed keys the dice from its own
// line: until that line it waits, and once it has come (a seed made after
// the last line, as a rotation is) it takes over at once, so that the
// count of outputs that decides the next rotation is the new seed's.
TEST(KeyedRunTest, EachSeedTakesOverAtItsLine) {
  KeyedRun live(kStart, "20260102030405", {}, {{KeyOf(1), 0}});
  live.Feed("2d6\n");
  live.Feed("3d6\n");
  live.Rekey({KeyOf(2), 2});
  EXPECT_EQ(0u, live.outputs_since_seeding());

  KeyedRun ahead(kStart, "20260102030405", {}, {{KeyOf(1), 0}, {KeyOf(2), 2}});
  ahead.Feed("2d6\n");
  EXPECT_NE(0u, ahead.outputs_since_seeding()) << "the seed of line 2 waits";
  ahead.Feed("3d6\n");
  EXPECT_EQ(0u, ahead.outputs_since_seeding());
  const std::string rolled = live.Feed("10d6\n").output;
  EXPECT_EQ(rolled, ahead.Feed("10d6\n").output);

  // The comparison shows the seeds: taken one line early, the dice differ.
  KeyedRun early(kStart, "20260102030405", {}, {{KeyOf(1), 0}, {KeyOf(2), 1}});
  early.Feed("2d6\n");
  early.Feed("3d6\n");
  EXPECT_NE(rolled, early.Feed("10d6\n").output);
}

}  // namespace
}  // namespace fair
}  // namespace nuruka
