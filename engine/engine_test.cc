#include "engine/engine.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "rules/data/tables.h"
#include "testing/open_files.h"
#include "testing/session_test.h"

namespace nuruka {
namespace {

const std::string kP = kPrompt;

class EngineTest : public SessionTest {};

TEST_F(EngineTest, StartUpGreetsAndCreatesAnEmptyLog) {
  EXPECT_EQ(0, Run(""));
  // ヌルカver3.00CG / 式を入力してください
  EXPECT_EQ(
      "\x83\x6b\x83\x8b\x83\x4a" "ver3.00CG\n"
      "\x8e\xae\x82\xf0\x93\xfc\x97\xcd\x82\xb5\x82\xc4\x82\xad\x82\xbe\x82"
      "\xb3\x82\xa2\n",
      console().shown());
  EXPECT_TRUE(Exists(kLogName));
  EXPECT_EQ("", PlayLog());
  EXPECT_EQ(1767323045u, rng().seeded_with());
}

// A clock whose second turns at every reading.
class TickingClock : public Clock {
 public:
  int64_t Now() override { return ++now_; }
  std::string LocalStamp(int64_t seconds) override {
    stamped_ = seconds;
    return "20260102030405";
  }
  int64_t stamped() const { return stamped_; }

 private:
  int64_t now_ = 1767323044;
  int64_t stamped_ = 0;
};

TEST_F(EngineTest, PlayLogIsNamedAfterTheSecondTheDiceWereSeededFrom) {
  FakeConsole console("");
  TickingClock clock;
  ScriptedRandom rng;
  DiskFiles files(dir());
  Session session(console, clock, rng, files, 1);
  EXPECT_FALSE(Start(session).ended);
  EXPECT_EQ(static_cast<uint32_t>(clock.stamped()), rng.seeded_with());
}

// The key's eight words seed the dice in order (init_by_array); the run
// starts as any other.  The outputs come from Python's random module, whose
// seeding from an integer is init_by_array of its 32-bit words.
TEST_F(EngineTest, StartKeyedSeedsTheDiceFromTheWholeKey) {
  const std::array<uint32_t, 8> key = {0x01234567, 0x89abcdef, 0xfedcba98,
                                       0x76543210, 1, 2, 3, 0x80000000};
  ASSERT_FALSE(StartKeyed(s(), key).ended);
  EXPECT_EQ(std::string(kBanner) + kFirstPrompt, console().shown());
  EXPECT_TRUE(Exists(kLogName));
  EXPECT_EQ(3145550265u, rng().genrand());
  EXPECT_EQ(2527040763u, rng().genrand());
}

TEST_F(EngineTest, PromptBytes) {
  // \n次の式を入力してください　終了(E)\n
  EXPECT_EQ(
      "\n\x8e\x9f\x82\xcc\x8e\xae\x82\xf0\x93\xfc\x97\xcd\x82\xb5\x82\xc4\x82"
      "\xad\x82\xbe\x82\xb3\x82\xa2\x81\x40\x8f\x49\x97\xb9(E)\n",
      kP);
}

TEST_F(EngineTest, LoggedAndUnloggedLinesInThePlayLog) {
  rng().Faces({3, 5});
  rng().Faces({6, 2});
  EXPECT_EQ(0, Run("2d6+3\no\nd\n"));
  EXPECT_EQ("2d6+3\n(3,5)+3=11\n\nd\n(6,2)=8\n", PlayLog());
  EXPECT_EQ("(3,5)+3=11" + kP + "ラズモを封印しました\n" + kP + "(6,2)=8" + kP,
            Shown());
}

TEST_F(EngineTest, EmptyLineRepeatsThePreviousLine) {
  EXPECT_EQ(0, Run("x\n\n"));
  EXPECT_EQ("x\n\nx\n\n", PlayLog());
}

TEST_F(EngineTest, EmptyFirstLineEvaluatesTheEmptyText) {
  EXPECT_EQ(0, Run("\n"));
  EXPECT_EQ("0=0\n", PlayLog());
  EXPECT_EQ("0=0" + kP, Shown());
}

TEST_F(EngineTest, ExitLinesEndAtOnce) {
  for (const char* line : {"e\n", "exit\n", "End\n", "E\n", "e"}) {
    RemoveFile(kLogName);
    NewSession();
    EXPECT_EQ(0, Run(std::string(line) + "2d6\n")) << line;
    EXPECT_EQ("", PlayLog()) << line;
    EXPECT_EQ("", Shown()) << line;
  }
}

TEST_F(EngineTest, EndOfInputEndsAfterRunningALastLineWithoutNewline) {
  EXPECT_EQ(0, Run("x"));
  EXPECT_EQ("x\n", PlayLog());
  EXPECT_EQ(kP, Shown());
}

TEST_F(EngineTest, LongLineIsTakenAsTwoCommands) {
  const std::string line(300, 'x');
  EXPECT_EQ(0, Run(line + "\n"));
  EXPECT_EQ(line.substr(0, 255) + "\n" + line.substr(255) + "\n\n", PlayLog());
}

TEST_F(EngineTest, NulByteEndsTheCommandLine) {
  EXPECT_EQ(0, Run(std::string("x\0yz\n", 5)));
  EXPECT_EQ("x\n", PlayLog());
}

TEST_F(EngineTest, LogsAreCompleteWhileWaitingForInput) {
  // While nuruka waits, the play log (and, from co on, the scrambled log,
  // written through the descriptor that holds the lock keeping other runs
  // off it) is already open for the next command, with nothing left
  // unwritten; no other file stays open.
  const int baseline = OpenDescriptors();
  std::vector<std::string> seen;
  console().OnRead([&] {
    seen.push_back(PlayLog());
    EXPECT_EQ(baseline + (s().out.Code() ? 2 : 1), OpenDescriptors());
  });
  EXPECT_EQ(0, Run("co\nx\ny\n"));
  ASSERT_EQ(4u, seen.size());
  EXPECT_EQ("", seen[0]);
  EXPECT_EQ("\n", seen[1]);
  EXPECT_EQ("\nx\n\n", seen[2]);
  EXPECT_EQ("\nx\n\ny\n\n", seen[3]);
}

TEST_F(EngineTest, NoFileStaysOpenAfterAnyCommand) {
  // lr, a recording, one that cannot be written and a replay open files of
  // their own; none may stay open once its command is over.
  WriteFile("Locked.dat", "");
  MakeDirectory("M3.txt");
  const int baseline = OpenDescriptors();
  int checked = 0;
  console().OnRead([&] {
    ++checked;
    EXPECT_EQ(baseline + (s().out.Code() ? 2 : 1), OpenDescriptors())
        << "at read " << checked;
  });
  EXPECT_EQ(0, Run("lr\nset m1\nx\nend\nset m3\ny\nend\nm1\nco\nm1\nlr\nz\n"));
  EXPECT_EQ(13, checked);
}

TEST_F(EngineTest, AnotherRunsLogIsNeverEmptied) {
  WriteFile(kLogName, "old run\n");
  WriteFile("20260102030405-2.txt", "older run\n");
  EXPECT_EQ(0, Run("x\n"));
  EXPECT_EQ("old run\n", PlayLog());
  EXPECT_EQ("older run\n", ReadFile("20260102030405-2.txt"));
  EXPECT_EQ("x\n\n", ReadFile("20260102030405-3.txt"));
  EXPECT_EQ("20260102030405-3.txt", s().out.filename());
}

TEST_F(EngineTest, PlayLogThatCannotBeCreatedIsFatal) {
  FakeConsole console;
  FakeClock clock;
  ScriptedRandom rng;
  DiskFiles files(dir() + "/missing/folder");
  Session session(console, clock, rng, files, 1);
  const Outcome outcome = Start(session);
  EXPECT_TRUE(outcome.ended);
  EXPECT_EQ(1, outcome.status);
  EXPECT_EQ("file open error!!\n", console.shown());
}

TEST_F(EngineTest, PlayLogThatCannotBeReopenedIsFatal) {
  console().OnRead([&] {
    if (console().reads() == 1) {
      RemoveFile(kLogName);
      MakeDirectory(kLogName);
    }
  });
  // The log is open again while y is typed, so y still runs; the reopen after
  // it fails.
  EXPECT_EQ(1, Run("x\ny\nz\n"));
  EXPECT_EQ(kP + kP + "file open error!!\n", Shown());
}

TEST_F(EngineTest, PlayLogWriteErrorEndsTheRunAfterTheCommand) {
  // A failed write (a full disk) and a failed close (a flush that fails)
  // each end the run once the command has shown its output, with no prompt.
  for (bool at_close : {false, true}) {
    RemoveFile(kLogName);
    NewSession();
    console().OnRead([&] {
      // While "x" is read its log is open already; the next one fails.
      if (console().reads() != 0) return;
      if (at_close) {
        files().FailCloses(kLogName);
      } else {
        files().FailWrites(kLogName);
      }
    });
    EXPECT_EQ(1, Run("x\nc20d7\ny\n")) << at_close;
    EXPECT_EQ(kP + "[7:5]\nfile write error!!\n", Shown()) << at_close;
    EXPECT_EQ(at_close ? "x\n\nc20d7\n[7:5]\n\n" : "x\n\n", PlayLog())
        << at_close;
  }
}

TEST_F(EngineTest, NumbersNeverCarryOverFromAnEarlierCommand) {
  EXPECT_EQ(0, Run("c20d7\nc30\nldc111\nldc\nm\nsx\n"));
  EXPECT_EQ("[7:5]\n" + kP + "[エラー]\n" + kP + d_dis[0] + kP + kP +
                "メモリーデータが見つかりません\n" + kP + kP,
            Shown());
  EXPECT_EQ(std::string("c20d7\n[7:5]\n\nc30\n[エラー]\n\nldc111\n") + d_dis[0] +
                "\n\n\n\n",
            PlayLog());
}

}  // namespace
}  // namespace nuruka
