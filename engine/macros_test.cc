#include "engine/macros.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rules/data/tables.h"
#include "testing/open_files.h"
#include "testing/session_test.h"

namespace nuruka {
namespace {

const std::string kP = kPrompt;

std::string Recording(int n) { return "M" + std::to_string(n) + "に書き込み中　終了はend\n"; }
std::string Recorded(int n) { return "M" + std::to_string(n) + "への書き込み終了\n"; }
const std::string kNotFound = "メモリーデータが見つかりません\n";

int Count(const std::string& text, const std::string& piece) {
  int n = 0;
  for (std::size_t at = text.find(piece); at != std::string::npos;
       at = text.find(piece, at + piece.size())) {
    ++n;
  }
  return n;
}

class MacrosTest : public SessionTest {};

TEST(MemoryFileNameTest, LeftoversAreClearedOnlyForPlainNumbers) {
  static const struct {
    const char* name;
    bool memory_file;
  } kCases[] = {
      {"M3.txt", true},    {"M0.txt", true},     {"M42.txt", true},
      {"M.txt", false},    {"M-2.txt", false},   {"m3.txt", false},
      {"X3.txt", false},   {"M3.txt~", false},   {"M3a.txt", false},
      {"M3.TXT", false},   {"M3.txt.tmp1-0", false}, {"", false},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(c.memory_file, IsMemoryFileName(c.name)) << c.name;
  }
}

TEST_F(MacrosTest, RecordAndReplay) {
  rng().Faces({3, 5});
  EXPECT_EQ(0, Run("set m3\n2d6+3\nx\nend\nm3\n"));
  EXPECT_EQ("2d6+3\nx\n", ReadFile("M3.txt"));
  // Recorded lines are neither run nor echoed; a replayed line is echoed,
  // then runs, then only a newline follows until the file ends.
  EXPECT_EQ(Recording(3) + Recorded(3) + kP + "\n" + "2d6+3\n(3,5)+3=11\n" +
                "x\n\n" + kP,
            Shown());
  // Only the replayed commands are logged, exactly as if typed.
  EXPECT_EQ("\n\n2d6+3\n(3,5)+3=11\nx\n\n", PlayLog());
}

TEST_F(MacrosTest, OnlyALineStartingWithEndEndsARecording) {
  EXPECT_EQ(0, Run("setm4\nEnd\nEND\n end\nendless\n"));
  EXPECT_EQ("End\nEND\n end\n", ReadFile("M4.txt"));
}

TEST_F(MacrosTest, EmptyRecordingEmptiesTheFile) {
  WriteFile("M5.txt", "old\n");
  EXPECT_EQ(0, Run("set m5\nend\n"));
  EXPECT_EQ("", ReadFile("M5.txt"));
}

TEST_F(MacrosTest, FileKeepsItsContentUntilTheRecordingEnds) {
  WriteFile("M5.txt", "old\n");
  console().OnRead([&] {
    if (console().reads() == 2) {
      EXPECT_EQ("old\n", ReadFile("M5.txt"));
    }
  });
  EXPECT_EQ(0, Run("set m5\nnew\nend\n"));
  EXPECT_EQ("new\n", ReadFile("M5.txt"));
}

TEST_F(MacrosTest, LongLinesAreRecordedWhole) {
  const std::string line(600, 'q');
  EXPECT_EQ(0, Run("set m1\n" + line + "\nend\n"));
  EXPECT_EQ(line + "\n", ReadFile("M1.txt"));
}

TEST_F(MacrosTest, AnyNumberNamesAFile) {
  EXPECT_EQ(0, Run("set m-2\nx\nend\nset m4294967298\ny\nend\n"));
  EXPECT_EQ("x\n", ReadFile("M-2.txt"));
  EXPECT_EQ("y\n", ReadFile("M2.txt"));  // numbers wrap at 32 bits
}

TEST_F(MacrosTest, EndOfInputEndsARecordingWithoutLosingIt) {
  EXPECT_EQ(0, Run("set m6\nabc\nde"));
  EXPECT_EQ("abc\nde", ReadFile("M6.txt"));
  EXPECT_EQ(Recording(6) + Recorded(6) + kP, Shown());
}

TEST_F(MacrosTest, FileThatCannotBeWrittenIsReportedNotFinished) {
  MakeDirectory("M3.txt");
  EXPECT_EQ(0, Run("set m3\nx\nend\ny\n"));
  EXPECT_EQ(Recording(3) + "M3への書き込みに失敗しました\n" + kP + kP, Shown());
  EXPECT_EQ("\ny\n\n", PlayLog());
}

TEST_F(MacrosTest, FailedRecordingKeepsTheOldFile) {
  WriteFile("M1.txt", "ldc111\n");
  files().FailWrites("M1.txt");
  EXPECT_EQ(0, Run("set m1\n2d6\nend\nm1\n"));
  EXPECT_EQ("ldc111\n", ReadFile("M1.txt"));
  EXPECT_EQ(Recording(1) + "M1への書き込みに失敗しました\n" + kP + "\n" +
                "ldc111\n" + d_dis[0] + "\n" + kP,
            Shown());
}

TEST_F(MacrosTest, EmptyLineAfterARecordingRepeatsTheRecordingCommand) {
  EXPECT_EQ(0, Run("set m3\nfoo\nend\n\nbar\nend\n"));
  EXPECT_EQ("bar\n", ReadFile("M3.txt"));
  EXPECT_EQ(Recording(3) + Recorded(3) + kP + Recording(3) + Recorded(3) + kP,
            Shown());
}

TEST_F(MacrosTest, ReplayingAnEmptyFileRunsNothing) {
  WriteFile("M7.txt", "");
  EXPECT_EQ(0, Run("m7\n"));
  EXPECT_EQ("\n" + kP, Shown());
  EXPECT_EQ("\n", PlayLog());
}

TEST_F(MacrosTest, MissingFile) {
  EXPECT_EQ(0, Run("m8\nmx\n"));
  EXPECT_EQ(kNotFound + kP + kNotFound + kP, Shown());
}

TEST_F(MacrosTest, FileMadeByOtherMeansWithAnyNumber) {
  WriteFile("M42.txt", "x\n\ne\ny\n");
  EXPECT_EQ(0, Run("m42\nz\n"));
  // The empty line repeats x (its echo is an empty line); e ends the tool.
  EXPECT_EQ("\nx\n\n\n\ne\n", Shown());
  EXPECT_EQ("\nx\n\nx\n\n", PlayLog());
}

TEST_F(MacrosTest, MinusOneNeverStartsAReplay) {
  WriteFile("M-1.txt", "x\n");
  EXPECT_EQ(0, Run("m-1\nm4294967295\n"));
  EXPECT_EQ(kP + kP, Shown());
  RemoveFile("M-1.txt");
  RemoveFile(kLogName);
  NewSession();
  EXPECT_EQ(0, Run("m-1\n"));
  EXPECT_EQ(kNotFound + kP, Shown());
}

TEST_F(MacrosTest, ReplayedMLineSwitchesFiles) {
  WriteFile("M1.txt", "x\nm2\ny\n");
  WriteFile("M2.txt", "z\n");
  EXPECT_EQ(0, Run("m1\n"));
  EXPECT_EQ("\nx\n\nm2\n\nz\n\n" + kP, Shown());
  EXPECT_EQ("\nx\n\n\nz\n\n", PlayLog());
}

TEST_F(MacrosTest, ReplayedMLineWithAMissingFileEndsTheReplay) {
  WriteFile("M1.txt", "m9\ny\n");
  EXPECT_EQ(0, Run("m1\n"));
  EXPECT_EQ("\nm9\n" + kNotFound + kP, Shown());
}

TEST_F(MacrosTest, RecordingDuringAReplayReadsTheConsoleThenTheReplayGoesOn) {
  WriteFile("M1.txt", "set m2\nx\n");
  EXPECT_EQ(0, Run("m1\ntyped\nend\n"));
  EXPECT_EQ("typed\n", ReadFile("M2.txt"));
  EXPECT_EQ("\nset m2\n" + Recording(2) + Recorded(2) + "\nx\n\n" + kP,
            Shown());
}

TEST_F(MacrosTest, SelfReplayingFileStopsAfterAHundredChainedReplays) {
  WriteFile("M1.txt", "x\nm1\n");
  EXPECT_EQ(0, Run("m1\ny\nm1\n"));
  const std::string log = PlayLog();
  // The typed m1 and 100 chained ones run x; the 101st m1 is refused.
  EXPECT_EQ(2 * 101, Count(log, "x\n\n"));
  EXPECT_EQ(2, Count(Shown(), "メモリーの呼び出しが多すぎます\n" + kP));
  EXPECT_NE(std::string::npos, log.find("y\n\n"));
}

TEST_F(MacrosTest, ReplacedAndEndedReplaysLeaveNoFileOpen) {
  WriteFile("M1.txt", "m2\n");
  WriteFile("M2.txt", "m1\n");
  std::vector<int> open_while_waiting;
  console().OnRead([&] { open_while_waiting.push_back(OpenDescriptors()); });
  EXPECT_EQ(0, Run("m1\nx\n"));
  ASSERT_EQ(3u, open_while_waiting.size());
  EXPECT_EQ(open_while_waiting[0], open_while_waiting[1]);
  EXPECT_EQ(open_while_waiting[0], open_while_waiting[2]);
}

}  // namespace
}  // namespace nuruka
