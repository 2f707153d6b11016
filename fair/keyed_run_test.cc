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

// A secret line rolls on a seed of its own: the run's stream goes on after
// it as if the line had not rolled, so that the run's seed, once revealed,
// tells nothing of the secret; and the secret's dice are its seed's alone.
TEST(KeyedRunTest, ASeedOfOneLineLeavesTheRunsStreamAlone) {
  KeyedRun plain(kStart, "20260102030405", {}, {{KeyOf(1), 0}});
  plain.Feed("2d6\n");
  const std::string after = plain.Feed("10d6\n").output;

  KeyedRun with_secret(kStart, "20260102030405", {},
                       {{KeyOf(1), 0}, {KeyOf(3), 1, true}});
  with_secret.Feed("2d6\n");
  const std::string secret = with_secret.Feed("10d6\n").output;
  EXPECT_EQ(after, with_secret.Feed("10d6\n").output);

  // Handed over while the run is live (as the server does), the same.
  KeyedRun live(kStart, "20260102030405", {}, {{KeyOf(1), 0}});
  live.Feed("2d6\n");
  live.Rekey({KeyOf(3), 1, true});
  EXPECT_EQ(secret, live.Feed("10d6\n").output);
  EXPECT_EQ(after, live.Feed("10d6\n").output);
  EXPECT_NE(after, secret);
}

}  // namespace
}  // namespace fair
}  // namespace nuruka
