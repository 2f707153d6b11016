#include "front/table/member_run.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "channels/scramble.h"
#include "engine/session.h"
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

RunRow Row(uint32_t seed, std::vector<std::string> lines = {}) {
  RunRow row;
  row.id = 7;
  row.seed = seed;
  row.start_time = 1767323045;
  row.files_at_start = {{"M2.txt", "5d6\n"}};
  row.lines = std::move(lines);
  return row;
}

// A run built from a row of lines A, then fed B, shows and writes what the
// live run fed A then B does: a restarted server goes on where it was.
TEST(MemberRunTest, RebuiltRunGoesOnAsTheLiveRun) {
  FakeClock clock;
  MemberRun live(Row(12345), &clock);
  for (const std::string& line : kLines) live.Feed(line);
  MemberRun rebuilt(Row(12345, kLines), &clock);
  EXPECT_EQ(live.files(), rebuilt.files());
  for (const char* b : {"10d6\n", "m2\n", "lr\n", "make 1\n"}) {
    const MemberRun::Step want = live.Feed(b);
    const MemberRun::Step got = rebuilt.Feed(b);
    EXPECT_EQ(want.output, got.output) << b;
    EXPECT_EQ(want.files, got.files) << b;
  }
  // Another seed throws other dice: the comparison above is not empty.
  MemberRun other(Row(54321, kLines), &clock);
  EXPECT_NE(live.Feed("20d6\n").output, other.Feed("20d6\n").output);
}

// The console program seeds its dice from the clock; a run seeded with the
// same second shows and writes exactly what the console program does.
TEST(MemberRunTest, SameBytesAsTheConsoleProgram) {
  FakeClock clock;
  std::string typed;
  for (const std::string& line : kLines) typed += line;
  typed += "e\n";
  FakeConsole console(typed);
  RandomSource rng;
  MemoryFiles disk;
  disk.contents() = Row(0).files_at_start;
  Session session(console, clock, rng, disk, kDefaultScrambleKey);
  ASSERT_EQ(0, wmain(session));

  MemberRun::Step start;
  MemberRun run(Row(static_cast<uint32_t>(clock.Now())), &clock, &start);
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
