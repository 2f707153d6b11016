#include "engine/scrambled_log.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "channels/scramble.h"
#include "testing/session_test.h"

namespace nuruka {
namespace {

const std::string kP = kPrompt;
const std::string kCo = "暗号化ログ出力モード\n";

class ScrambledLogTest : public SessionTest {
 protected:
  std::string Scrambled(const std::string& plain) {
    std::string out;
    Scramble(plain, kKey, &out);
    return out;
  }
};

TEST_F(ScrambledLogTest, CoCreatesTheLogWithTheScrambledNewline) {
  WriteFile("Locked.dat", "earlier run");
  EXPECT_EQ(0, Run("co\n"));
  // 暗号化ログ出力モード
  EXPECT_EQ(
      "\x88\xc3\x8d\x86\x89\xbb\x83\x8d\x83\x4f\x8f\x6f\x97\xcd\x83\x82\x81"
      "\x5b\x83\x68\n" + kP,
      Shown());
  EXPECT_EQ(std::string(1, '\n' + kKey), ReadFile("Locked.dat"));
  EXPECT_EQ("\n", PlayLog());
}

TEST_F(ScrambledLogTest, PlainFormEqualsThePlayLogSinceCo) {
  rng().Faces({3, 5});
  // A % in a line is text, never a format.
  EXPECT_EQ(0, Run("x\nco\n2d6+3\n%s%n%d%%\ny\n"));
  EXPECT_EQ("x\n\n\n2d6+3\n(3,5)+3=11\n%s%n%d%%\n\ny\n\n", PlayLog());
  EXPECT_EQ("\n2d6+3\n(3,5)+3=11\n%s%n%d%%\n\ny\n\n", Unscrambled());
}

TEST_F(ScrambledLogTest, SecondCoInOneRunIsALookupCommand) {
  EXPECT_EQ(0, Run("co\nx\nco\n"));
  EXPECT_EQ("\nx\n\nco\n[エラー]\n\n", PlayLog());
  // The lookup's own text never reaches the scrambled log.
  EXPECT_EQ("\nx\n\nco\n\n", Unscrambled());
}

TEST_F(ScrambledLogTest, LrShowsAnEarlierRunsLogInPlainForm) {
  EXPECT_EQ(0, Run("co\nab%d\n"));
  RemoveFile(kLogName);
  NewSession();
  EXPECT_EQ(0, Run("lr\n"));
  EXPECT_EQ("\nab%d\n\n\n" + kP, Shown());
  EXPECT_EQ("\n", PlayLog());  // lr is not logged, nor what it shows
}

TEST_F(ScrambledLogTest, LrPiecesEndAtAStoredByte10AndAfter255Bytes) {
  // The plain byte 0xbf is stored as 10, so a piece ends after it.
  const std::string plain = "ab\xbf" "cd" + std::string(300, 'z');
  WriteFile("Locked.dat", Scrambled(plain));
  EXPECT_EQ(0, Run("lr\n"));
  EXPECT_EQ("ab\xbf\n" "cd" + std::string(253, 'z') + "\n" +
                std::string(47, 'z') + "\n" + kP,
            Shown());
}

TEST_F(ScrambledLogTest, LrShowsBytesThatWereStoredAsZero) {
  const std::string plain("a\xb5z", 3);  // 0xb5 + 0x4b = 0 (mod 256)
  WriteFile("Locked.dat", Scrambled(plain));
  EXPECT_EQ(0, Run("lr\n"));
  EXPECT_EQ(plain + "\n" + kP, Shown());
}

TEST_F(ScrambledLogTest, EmptyLineAfterLrRepeatsLr) {
  WriteFile("Locked.dat", Scrambled("q"));
  EXPECT_EQ(0, Run("lr\n\n"));
  EXPECT_EQ("q\n" + kP + "q\n" + kP, Shown());
}

TEST_F(ScrambledLogTest, LrWithoutALogIsFatal) {
  EXPECT_EQ(1, Run("lr\nx\n"));
  EXPECT_EQ("file open error!!\n", Shown());
}

TEST_F(ScrambledLogTest, LogThatCannotBeCreatedIsFatal) {
  MakeDirectory("Locked.dat");
  EXPECT_EQ(1, Run("co\nx\n"));
  EXPECT_EQ("暗号化ログ出力モード\nfile open error!!\n", Shown());
}

TEST_F(ScrambledLogTest, LogRemovedDuringTheRunIsNeverReopenedByName) {
  // Whatever takes the name meanwhile (here a directory, then a file) is
  // not the file this run locked: it is neither written nor a failure.
  console().OnRead([&] {
    if (console().reads() == 2) {
      RemoveFile("Locked.dat");
      MakeDirectory("Locked.dat");
    }
    if (console().reads() == 3) {
      RemoveFile("Locked.dat");
      WriteFile("Locked.dat", "another run's");
    }
  });
  EXPECT_EQ(0, Run("co\nx\ny\nz\n"));
  EXPECT_EQ(kCo + kP + kP + kP + kP, Shown());
  EXPECT_EQ("another run's", ReadFile("Locked.dat"));
  EXPECT_EQ("\nx\n\ny\n\nz\n\n", PlayLog());
}

TEST_F(ScrambledLogTest, WriteErrorEndsTheRunAfterTheCommand) {
  files().FailWrites("Locked.dat");
  EXPECT_EQ(1, Run("co\nx\n"));
  EXPECT_EQ(kCo + "file write error!!\n", Shown());
  // The play log, which could be written, keeps what reached it.
  EXPECT_EQ("\n", PlayLog());
}

TEST_F(ScrambledLogTest, CoWhileAnotherRunHoldsTheLogLeavesItAlone) {
  WriteFile("Locked.dat", "other run");
  std::unique_ptr<FileLock> other_run;
  ASSERT_EQ(Files::LockResult::kLocked, files().Lock("Locked.dat", &other_run));
  EXPECT_EQ(0, Run("co\nx\n"));
  EXPECT_EQ("Locked.datは他の実行が使用中です\n" + kP + kP, Shown());
  EXPECT_EQ("other run", ReadFile("Locked.dat"));
  EXPECT_FALSE(s().out.Code());
  EXPECT_EQ("\nx\n\n", PlayLog());
}

TEST_F(ScrambledLogTest, LogIsHeldFromCoToTheEndOfTheRun) {
  std::unique_ptr<FileLock> other_run;
  console().OnRead([&] {
    if (console().reads() == 2) {
      EXPECT_EQ(Files::LockResult::kHeldElsewhere,
                files().Lock("Locked.dat", &other_run));
    }
  });
  EXPECT_EQ(0, Run("co\nx\n"));
  EndSession();
  EXPECT_EQ(Files::LockResult::kLocked, files().Lock("Locked.dat", &other_run));
}

TEST_F(ScrambledLogTest, KeyFromTheSessionIsUsed) {
  FakeConsole console;
  FakeClock clock(1, "other");
  ScriptedRandom rng;
  DiskFiles files(dir());
  Session session(console, clock, rng, files, 200);
  ASSERT_FALSE(Start(session).ended);
  ASSERT_FALSE(Feed(session, "co\nx\n").ended);
  EXPECT_EQ(0, EndOfInput(session).status);
  std::string bytes = ReadFile("Locked.dat");
  Unscramble(&bytes, 200);
  EXPECT_EQ("\nx\n\n", bytes);
}

}  // namespace
}  // namespace nuruka
