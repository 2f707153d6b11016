#include "table/member_run.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "channels/scramble.h"
#include "engine/session.h"
#include "fair/keyed_random.h"
#include "front/console/console_loop.h"
#include "platform/memory_files.h"
#include "testing/fake_clock.h"
#include "testing/fake_console.h"

namespace nuruka {
namespace {

// Lines that touch every kind of file: the play log, Locked.dat (co), a
// memory file recorded (set m ... end) and replayed, and dice throughout.
const std::vector<std::string> kLines = {
    "2d6+3\n", "co\n", "r20@10\n", "set m1\n", "3d6\n", "g2\n",
    "end\n",   "m1\n", "\n",       "ld\n",
};

// A seed of its own for each n.
SeedRow Seed(uint8_t n, std::size_t from_line = 0) {
  SeedRow seed;
  seed.server_seed.fill(n);
  seed.client_seed = "client";
  seed.from_line = from_line;
  return seed;
}

RunRow Row(uint8_t seed, std::vector<std::string> lines = {}) {
  RunRow row;
  row.id = 7;
  row.seeds = {Seed(seed)};
  row.start_time = 1767323045;
  row.files_at_start = {{"M2.txt", "5d6\n"}};
  row.lines = std::move(lines);
  return row;
}

// A run built from a row of lines A, then fed B, shows and writes what the
// live run fed A then B does: a restarted server goes on where it was.
TEST(MemberRunTest, RebuiltRunGoesOnAsTheLiveRun) {
  FakeClock clock;
  MemberRun live(Row(45), &clock);
  for (const std::string& line : kLines) live.Feed(line);
  MemberRun rebuilt(Row(45, kLines), &clock);
  EXPECT_EQ(live.files(), rebuilt.files());
  for (const char* b : {"10d6\n", "m2\n", "lr\n", "make 1\n"}) {
    const MemberRun::Step want = live.Feed(b);
    const MemberRun::Step got = rebuilt.Feed(b);
    EXPECT_EQ(want.output, got.output) << b;
    EXPECT_EQ(want.files, got.files) << b;
  }
  // Another seed throws other dice: the comparison above is not empty.
  MemberRun other(Row(54, kLines), &clock);
  EXPECT_NE(live.Feed("20d6\n").output, other.Feed("20d6\n").output);
}

// A seed's rotation is replayed at the line where it happened: the rebuilt
// run rolls as the live one that was rekeyed there, and not as one keyed
// at another line.
TEST(MemberRunTest, RebuiltRunTakesEachSeedAtItsLine) {
  FakeClock clock;
  MemberRun live(Row(3), &clock);
  for (std::size_t i = 0; i < 4; ++i) live.Feed(kLines[i]);
  const SeedRow next = Seed(4, 4);
  live.Rekey(fair::KeyFromSeeds(next.server_seed, next.client_seed));
  EXPECT_EQ(0u, live.outputs_since_seeding());
  for (std::size_t i = 4; i < kLines.size(); ++i) live.Feed(kLines[i]);

  RunRow row = Row(3, kLines);
  row.seeds.push_back(next);
  MemberRun rebuilt(row, &clock);
  EXPECT_EQ(kLines.size(), rebuilt.lines_fed());
  row.seeds.back().from_line = 1;
  MemberRun elsewhere(row, &clock);
  const std::string want = live.Feed("20d6\n").output;
  EXPECT_EQ(want, rebuilt.Feed("20d6\n").output);
  EXPECT_NE(want, elsewhere.Feed("20d6\n").output);
}

// The console program's dice, keyed as a run's are (the console seeds
// from the clock: here that seeding takes the run's key instead).
class KeyedConsoleRandom : public fair::KeyedRandom {
 public:
  explicit KeyedConsoleRandom(const fair::Key& key) : key_(key) {}
  void init_rand(uint32_t) override { Rekey(key_); }

 private:
  fair::Key key_;
};

// Given the same dice, a run shows and writes exactly what the console
// program does.
TEST(MemberRunTest, SameBytesAsTheConsoleProgram) {
  FakeClock clock;
  std::string typed;
  for (const std::string& line : kLines) typed += line;
  typed += "e\n";
  FakeConsole console(typed);
  const SeedRow seed = Row(9).seeds[0];
  KeyedConsoleRandom rng(fair::KeyFromSeeds(seed.server_seed, seed.client_seed));
  MemoryFiles disk;
  disk.contents() = Row(0).files_at_start;
  Session session(console, clock, rng, disk, kDefaultScrambleKey);
  ASSERT_EQ(0, wmain(session));

  MemberRun::Step start;
  MemberRun run(Row(9), &clock, &start);
  std::string shown = start.output;
  // The changes, applied in order to the files the run started on, give
  // its files; the play log only ever grows by appends after the start.
  std::map<std::string, std::string> applied = Row(0).files_at_start;
  for (const auto& [name, change] : start.files) {
    ApplyFileChange(name, change, &applied);
  }
  for (const std::string& line : kLines) {
    const MemberRun::Step step = run.Feed(line);
    EXPECT_FALSE(step.ended) << line;
    shown += step.output;
    for (const auto& [name, change] : step.files) {
      if (name == run.play_log()) {
        EXPECT_EQ(FileChange::Kind::kAppended, change.kind) << line;
      }
      EXPECT_NE("M2.txt", name) << "only read, never written: " << line;
      ApplyFileChange(name, change, &applied);
    }
  }
  const MemberRun::Step last = run.Feed("e\n");
  EXPECT_TRUE(last.ended);
  EXPECT_TRUE(run.ended());
  shown += last.output;
  for (const auto& [name, change] : last.files) {
    ApplyFileChange(name, change, &applied);
  }

  EXPECT_EQ(console.shown(), shown);
  EXPECT_EQ(disk.contents(), run.files());
  EXPECT_EQ("20260102030405.txt", run.play_log());
  EXPECT_EQ(run.files(), applied);
  // An ended run takes no more.
  const MemberRun::Step after = run.Feed("2d6\n");
  EXPECT_EQ("", after.output);
  EXPECT_TRUE(after.files.empty());
}

// A second run on the first run's files gets a play log of its own, as a
// second console run in the same second does.
TEST(MemberRunTest, NextRunKeepsFilesAndTakesANewPlayLog) {
  FakeClock clock;
  MemberRun first(Row(1), &clock);
  first.Feed("2d6\n");
  first.Feed("e\n");
  RunRow row = Row(2);
  row.files_at_start = first.files();
  MemberRun second(row, &clock);
  EXPECT_EQ("20260102030405-2.txt", second.play_log());
  EXPECT_EQ(first.files().at("20260102030405.txt"),
            second.files().at("20260102030405.txt"));
}

}  // namespace
}  // namespace nuruka
