// End-to-end tests of the built binary with hostile input: lines at and past
// the 255-byte limit, NUL bytes, broken Shift-JIS, % sequences, numbers of
// 10 to 30 digits, memory files that replay or rewrite themselves or end
// early, files that cannot be created, and a console that goes away.  Each
// must end as documented, with its exit status, and leave both logs complete
// and consistent: the scrambled log in plain form is the play log's text
// since co, less the lookup's and the rating roll's own texts.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "channels/scramble.h"
#include "engine/engine.h"
#include "rules/data/tables.h"
#include "testing/temp_dir.h"
#include "tests/binary_runner.h"

namespace nuruka {
namespace {

const std::string kStart = std::string(kBanner) + kFirstPrompt;
const std::string kP = kPrompt;
const std::string kCo = "暗号化ログ出力モード\n";
const std::string kFatal = kFileOpenError;

std::string Recording(int n) {
  return "M" + std::to_string(n) + "に書き込み中　終了はend\n";
}
std::string Recorded(int n) {
  return "M" + std::to_string(n) + "への書き込み終了\n";
}

// A decimal number of exactly `digits` digits (10 to 30) that nuruka reads
// as `value`: its value modulo 2^32, taken as a signed 32-bit number, is
// `value`.  It is 10^(digits-1) plus the rest that makes it so.
std::string Wrapping(int32_t value, int digits) {
  uint32_t power = 1;  // 10^(digits-1) modulo 2^32
  for (int i = 1; i < digits; ++i) power *= 10u;
  const uint64_t rest =
      static_cast<uint32_t>(static_cast<uint32_t>(value) - power);
  if (digits == 10) return std::to_string(1000000000u + rest);
  std::string tail = std::to_string(rest);
  return "1" +
         std::string(static_cast<std::size_t>(digits - 1) - tail.size(), '0') +
         tail;
}

// The faces of a rating roll's text, as the roller wrote them: the digits and
// commas right after each "[".
std::string FacesOf(const std::string& line) {
  std::string faces;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] != '[') continue;
    for (++i; i < line.size() &&
              (line[i] == ',' || (line[i] >= '0' && line[i] <= '9'));
         ++i) {
      faces += line[i];
    }
    --i;
  }
  if (!line.empty() && line.back() == '\n') faces += '\n';
  return faces;
}

// What the scrambled log must hold, in plain form, for `log`, a play log
// written from co on: the same text less the lookup's own line after each c
// command line, and of a rating roll's line after each r or k command line
// only the faces of its dice and the newline that ends the command.
std::string WithoutLookupAndRatingTexts(const std::string& log) {
  std::string kept;
  char command = '\0';  // first byte of the command line before, if any
  for (std::size_t pos = 0; pos < log.size();) {
    std::size_t end = log.find('\n', pos);
    end = end == std::string::npos ? log.size() : end + 1;
    const std::string line = log.substr(pos, end - pos);
    if (command == 'c') {
      command = '\0';
    } else if (command == 'r' || command == 'k') {
      kept += FacesOf(line);
      command = '\0';
    } else {
      kept += line;
      command = line[0];
    }
    pos = end;
  }
  return kept;
}

std::string ReplaceAll(std::string text, const std::string& from,
                       const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

std::string PlayLogIn(const std::string& dir) {
  return Slurp(dir + "/" + kFrozenLogName);
}
std::string UnscrambledIn(const std::string& dir) {
  std::string bytes = Slurp(dir + "/Locked.dat");
  Unscramble(&bytes, kDefaultScrambleKey);
  return bytes;
}
// For a run whose first command was co.
void ExpectLogsConsistentIn(const std::string& dir) {
  EXPECT_EQ(WithoutLookupAndRatingTexts(PlayLogIn(dir)), UnscrambledIn(dir));
}

class HostileInputTest : public ::testing::Test {
 protected:
  std::string File(const std::string& name) const {
    return Slurp(dir_.path() + "/" + name);
  }
  void Write(const std::string& name, const std::string& bytes) const {
    std::ofstream(dir_.path() + "/" + name, std::ios::binary) << bytes;
  }
  void MakeDirectory(const std::string& name) const {
    std::filesystem::create_directory(dir_.path() + "/" + name);
  }
  std::string PlayLog() const { return PlayLogIn(dir_.path()); }
  void ExpectLogsConsistent() const { ExpectLogsConsistentIn(dir_.path()); }
  const std::string& dir() const { return dir_.path(); }

 private:
  TempDir dir_;
};

// Hostile lines next to plain lines that nuruka must take the same way.
struct Twin {
  std::string hostile;
  std::string plain;
};

// Runs co and the hostile lines, and co and their plain twins, each in a
// directory of its own from the same second (so with the same dice): the
// console and both logs must be the same but for the lines themselves.
void ExpectTakenLikeTheirTwins(const std::vector<Twin>& twins) {
  std::string hostile_script = "co\n";
  std::string plain_script = "co\n";
  for (const Twin& twin : twins) {
    hostile_script += twin.hostile;
    plain_script += twin.plain;
  }
  TempDir hostile_dir;
  TempDir plain_dir;
  const BinaryRun hostile = RunNuruka(hostile_dir.path(), hostile_script);
  const BinaryRun plain = RunNuruka(plain_dir.path(), plain_script);
  EXPECT_EQ(0, hostile.status);
  EXPECT_EQ(0, plain.status);

  auto as_plain = [&twins](std::string text) {
    for (const Twin& twin : twins)
      text = ReplaceAll(text, twin.hostile, twin.plain);
    return text;
  };
  const std::string hostile_log = PlayLogIn(hostile_dir.path());
  const std::string plain_log = PlayLogIn(plain_dir.path());
  const std::string hostile_locked = UnscrambledIn(hostile_dir.path());
  const std::string plain_locked = UnscrambledIn(plain_dir.path());

  EXPECT_EQ(plain.shown, as_plain(hostile.shown));
  EXPECT_EQ(plain_log, as_plain(hostile_log));
  EXPECT_EQ(plain_locked, as_plain(hostile_locked));
  EXPECT_EQ(WithoutLookupAndRatingTexts(hostile_log), hostile_locked);
  EXPECT_EQ(WithoutLookupAndRatingTexts(plain_log), plain_locked);
}

TEST(WrappingTest, GivesTheDigitsAndTheValue) {
  EXPECT_EQ("4294967298", Wrapping(2, 10));
  EXPECT_EQ("10000000001981284352", Wrapping(0, 20));
  EXPECT_EQ(30u, Wrapping(-7, 30).size());
}

TEST_F(HostileInputTest, HugeNumbersInEveryPositionWrapAt32Bits) {
  ExpectTakenLikeTheirTwins({
      {"ld" + Wrapping(2, 30) + "\n", "ld2\n"},
      {"ld" + Wrapping(9, 12) + "\n", "ld9\n"},
      {"ldc" + Wrapping(111, 20) + "\n", "ldc111\n"},
      {"ldc" + Wrapping(100, 25) + "\n", "ldc100\n"},
      {"c" + Wrapping(20, 15) + "d" + Wrapping(7, 30) + "\n", "c20d7\n"},
      {"c-" + Wrapping(-20, 11) + "d7\n", "c20d7\n"},
      {"c" + Wrapping(101, 12) + "d7\n", "c101d7\n"},
      {"g" + Wrapping(3, 10) + "\n", "g3\n"},
      {"g" + Wrapping(-5, 22) + "\n", "g0\n"},
      {"make hu1" + Wrapping(7, 18) + "\n", "make hu17\n"},
      {"makeel1" + Wrapping(5, 30) + "\n", "makeel15\n"},
      {"r" + Wrapping(20, 11) + "@" + Wrapping(10, 30) + "c" + Wrapping(2, 13) +
           "+" + Wrapping(3, 29) + "\n",
       "r20@10c2+3\n"},
      {"k" + Wrapping(20, 16) + "@" + Wrapping(-7, 30) + "-" + Wrapping(4, 10) +
           "\n",
       "k20@3-4\n"},
      {"r" + Wrapping(250, 20) + "\n", "r100\n"},
      {Wrapping(2, 30) + "d" + Wrapping(6, 10) + "\n", "2d6\n"},
      {"3d" + Wrapping(-1, 20) + "\n", "3d6\n"},
      {Wrapping(0, 30) + "d" + Wrapping(8, 15) + "\n", "d8\n"},
      {Wrapping(3, 12) + "+1-20c" + Wrapping(10, 24) + "\n", "3+1-20c10\n"},
      {"set m" + Wrapping(1, 30) + "\n", "set m1\n"},
      {"ldc111\nend\n", "ldc111\nend\n"},
      {"m" + Wrapping(1, 15) + "\n", "m1\n"},
      {"m" + Wrapping(-1, 20) + "\n", "m-1\n"},
  });
}

TEST_F(HostileInputTest, PercentSequencesAreOnlyText) {
  ExpectTakenLikeTheirTwins({
      {"%s%n%d%x%%\n", "x\n"},
      {"1%n+%s2\n", "1+2\n"},
      {"2d6%s%n\n", "2d6\n"},
      {"make %s%n\n", "make xx\n"},
      {"make el15%n%s\n", "make el15\n"},
      {"r20%n@10%s\n", "r20@10\n"},
      {"c%dd%d\n", "c\n"},
      {"ld%n\n", "ld\n"},
      {"g%s\n", "g\n"},
      {"set m%d\n", "sx\n"},
      {"m%s\n", "mx\n"},
      {"set m2\n", "set m2\n"},
      {"%n%s%p\n", "y\n"},
      {"5%n+%s1\n", "5+1\n"},
      {"end\nm2\n", "end\nm2\n"},
  });
}

TEST_F(HostileInputTest, BrokenShiftJisIsSkippedOrCopiedAsBytes) {
  ExpectTakenLikeTheirTwins({
      {"1\x81\x40+2\n", "1+2\n"},        // a full-width blank
      {"r20\x82\x60@10\n", "r20@10\n"},  // Ａ: its second byte is `
      {"q\x82\n", "q\n"},                // a lead byte cut by the newline
      {"make \x82\xa0\x82\n", "make xx\n"},
      {"ld\x82\n", "ld\n"},
      {std::string("c20\x82") + "d7\n", "c20\n"},
      {"\x82\xa0\n", "y\n"},
      {"\xff\xfe\x80\xa0\n", "z\n"},
      {"set m3\n", "set m3\n"},
      {"\x83\x5c\x83\n", "w1\n"},  // ソ, then a lead byte alone
      {"\xfd\xfe\xff\n", "w2\n"},
      {"end\nm3\n", "end\nm3\n"},
  });
}

TEST_F(HostileInputTest, LinesAtAndPastTheLengthLimit) {
  // "+1" k times: a line without dice, shown as 0+1+...+1=k.
  auto ones = [](int k) {
    std::string text;
    for (int i = 0; i < k; ++i) text += "+1";
    return text;
  };
  const std::string line255 = ones(127) + "\n";   // one whole line
  const std::string line256 = ones(127) + "2\n";  // 255 bytes, then "\n"
  const std::string line300 = ones(149) + "3\n";  // 255 bytes, then 45
  ASSERT_EQ(255u, line255.size());
  ASSERT_EQ(256u, line256.size());
  ASSERT_EQ(300u, line300.size());
  // The first 255 bytes of a longer line are a command of their own, without
  // a newline; the lone newline left of the 256-byte line is an empty line,
  // which repeats that command.
  const std::string cut256 = line256.substr(0, 255);   // ...+1+12
  const std::string head300 = line300.substr(0, 255);  // ...+1+
  const std::string tail300 = line300.substr(255);     // 1+1...+13\n
  const std::string shown[] = {
      "0" + ones(127) + "=127",
      "0" + ones(126) + "+12=138",
      "0" + ones(127) + "+0=127",
      "1" + ones(20) + "+13=34",
  };
  const std::string log = line255 + shown[0] + "\n" + cut256 + shown[1] + "\n" +
                          cut256 + shown[1] + "\n" + head300 + shown[2] + "\n" +
                          tail300 + shown[3] + "\n";

  const BinaryRun typed = RunNuruka(dir(), line255 + line256 + line300);
  EXPECT_EQ(0, typed.status);
  EXPECT_EQ(log, PlayLog());
  EXPECT_EQ(kStart + shown[0] + kP + shown[1] + kP + shown[1] + kP + shown[2] +
                kP + shown[3] + kP,
            typed.shown);

  // Recorded and replayed, the same lines are cut the same way and logged
  // exactly as typed.
  TempDir other;
  const BinaryRun replayed = RunNuruka(
      other.path(), "set m1\n" + line255 + line256 + line300 + "end\nm1\n");
  EXPECT_EQ(0, replayed.status);
  EXPECT_EQ(line255 + line256 + line300, Slurp(other.path() + "/M1.txt"));
  EXPECT_EQ("\n\n" + log, PlayLogIn(other.path()));
}

TEST_F(HostileInputTest, CharacterCutAtThe255ByteLimit) {
  // ソ is 0x83 0x5c (a backslash); its first byte is the line's 255th.
  const std::string head = "x" + std::string(253, 'y') + "\x83";
  const BinaryRun run = RunNuruka(dir(), "co\n" + head + "\\2\n");
  EXPECT_EQ(0, run.status);
  EXPECT_EQ("\n" + head + "\n" + "\\2\n\n", PlayLog());
  EXPECT_EQ(kStart + kCo + kP + kP + kP, run.shown);
  ExpectLogsConsistent();
}

TEST_F(HostileInputTest, NulByteEndsTheCommandWhereverItComesFrom) {
  const std::string nul(1, '\0');
  const BinaryRun run =
      RunNuruka(dir(), "c20d7" + nul + "junk\n" + nul + "\nldc111" + nul +
                           "\nset m1\nc20d7" + nul + "zz\nend\nm1\n");
  EXPECT_EQ(0, run.status);
  // The file keeps the line whole; the replay echoes and runs it up to the NUL.
  EXPECT_EQ("c20d7" + nul + "zz\n", File("M1.txt"));
  EXPECT_EQ(kStart + "[7:5]\n" + kP + "0=0" + kP + d_dis[0] + kP +
                Recording(1) + Recorded(1) + kP + "\n" + "c20d7[7:5]\n" + "\n" +
                kP,
            run.shown);
  EXPECT_EQ(std::string("c20d7[7:5]\n\n") + "0=0\n" + "ldc111" + d_dis[0] +
                "\n" + "\n\n" + "c20d7[7:5]\n\n",
            PlayLog());
}

TEST_F(HostileInputTest, EndOfInputDuringARecordingStartedByAReplay) {
  Write("M2.txt", "set m1\nc20d7\n");
  const BinaryRun run = RunNuruka(dir(), "m2\nldc1");
  EXPECT_EQ(0, run.status);
  // What was typed is kept, the replay goes on, then the tool ends.
  EXPECT_EQ("ldc1", File("M1.txt"));
  EXPECT_EQ(kStart + "\n" + "set m1\n" + Recording(1) + Recorded(1) + "\n" +
                "c20d7\n[7:5]\n\n" + kP,
            run.shown);
  EXPECT_EQ("\n\nc20d7\n[7:5]\n\n", PlayLog());
}

TEST_F(HostileInputTest, EndOfInputDuringAReplay) {
  Write("M1.txt", "c20d7\nldc111");
  // The last typed line and the file's last line, neither ended by a
  // newline, both run; the replay ends, then the input.
  const BinaryRun run = RunNuruka(dir(), "m1");
  EXPECT_EQ(0, run.status);
  EXPECT_EQ(
      kStart + "\n" + "c20d7\n[7:5]\n\n" + "ldc111" + d_dis[0] + "\n" + kP,
      run.shown);
  EXPECT_EQ(std::string("\n") + "c20d7\n[7:5]\n\n" + "ldc111" + d_dis[0] + "\n",
            PlayLog());
}

TEST_F(HostileInputTest, FilesThatReplayEachOtherStop) {
  Write("M1.txt", "c20d7\nm2\n");
  Write("M2.txt", "m1\n");
  const BinaryRun run = RunNuruka(dir(), "co\nm1\nldc111\n");
  EXPECT_EQ(0, run.status);
  // The typed m1 plays M1 once; M1 and M2 then start each other 100 times,
  // 50 of them M1, and the 101st start is refused.
  std::string expected_log = "\n\n";
  std::string expected_shown = kStart + kCo + kP + "\n";
  for (int i = 0; i < 50; ++i) {
    expected_log +=
        "c20d7\n[7:5]\n\n"
        "\n"
        "\n";
    expected_shown +=
        "c20d7\n[7:5]\n\n"
        "m2\n\n"
        "m1\n\n";
  }
  expected_log +=
      "c20d7\n[7:5]\n\n"
      "\n" +
      std::string("ldc111\n") + d_dis[0] + "\n";
  expected_shown +=
      "c20d7\n[7:5]\n\n"
      "m2\n"
      "メモリーの呼び出しが多すぎます\n" +
      kP + d_dis[0] + kP;
  EXPECT_EQ(expected_shown, run.shown);
  EXPECT_EQ(expected_log, PlayLog());
  ExpectLogsConsistent();
}

TEST_F(HostileInputTest, FileThatRecordsOverItselfWhileReplayed) {
  Write("M1.txt", "set m1\nc20d7\nm1\n");
  const BinaryRun run = RunNuruka(dir(), "co\nm1\nldc111\nend\n");
  EXPECT_EQ(0, run.status);
  EXPECT_EQ("ldc111\n", File("M1.txt"));
  const std::string log = PlayLog();
  EXPECT_EQ(std::string("ldc111\n") + d_dis[0] + "\n",
            log.substr(log.size() - std::string("ldc111\n").size() -
                       std::string(d_dis[0]).size() - 1));
  ExpectLogsConsistent();
}

TEST_F(HostileInputTest, PlayLogThatCannotBeCreated) {
  // A working directory deleted under nuruka: nothing can be created in it.
  std::filesystem::create_directory(dir() + "/gone");
  const BinaryRun gone =
      RunShell(dir() + "/gone", "c20d7\n", "rmdir \"$PWD\" && \"$NURUKA\"");
  EXPECT_EQ(1, gone.status);
  EXPECT_EQ(kFatal, gone.shown);

  // A directory that holds the log's name only makes the run take the next.
  MakeDirectory(kFrozenLogName);
  const BinaryRun taken = RunNuruka(dir(), "c20d7\n");
  EXPECT_EQ(0, taken.status);
  EXPECT_EQ("c20d7\n[7:5]\n\n", File("20260102030405-2.txt"));
}

TEST_F(HostileInputTest, ScrambledLogThatCannotBeCreated) {
  MakeDirectory("Locked.dat");
  const BinaryRun run = RunNuruka(dir(), "c20d7\nco\nc20d7\n");
  EXPECT_EQ(1, run.status);
  EXPECT_EQ(kStart + "[7:5]\n" + kP + kCo + kFatal, run.shown);
  EXPECT_EQ("c20d7\n[7:5]\n\n", PlayLog());
}

TEST_F(HostileInputTest, ScrambledLogReplacedAfterCoIsNotReopened) {
  // Once co has ended and nuruka waits with Locked.dat open (its newline is
  // on disk and the file is among nuruka's open files), the file is
  // replaced by a directory: nuruka goes on writing the file it locked and
  // leaves the directory alone.  (The wait gives up after 20 s.)
  const BinaryRun run = RunShell(
      dir(), "",
      "mkfifo typed && { \"$NURUKA\" < typed & pid=$!; exec 3> typed;"
      " printf \"co\\n\" >&3; tries=0;"
      " until [ -s Locked.dat ] && ls -l /proc/$pid/fd | grep -q Locked.dat"
      " || [ $((tries += 1)) -gt 2000 ]; do sleep 0.01; done;"
      " rm Locked.dat && mkdir Locked.dat;"
      " printf \"c20d7\\nldc111\\n\" >&3; exec 3>&-; wait $pid; }");
  EXPECT_EQ(0, run.status);
  EXPECT_EQ(kStart + kCo + kP + "[7:5]\n" + kP + d_dis[0] + kP, run.shown);
  EXPECT_EQ("\nc20d7\n[7:5]\n\nldc111\n" + std::string(d_dis[0]) + "\n",
            PlayLog());
  EXPECT_TRUE(std::filesystem::is_directory(dir() + "/Locked.dat"));
}

TEST_F(HostileInputTest, MemoryFileThatCannotBeWritten) {
  MakeDirectory("M3.txt");
  const BinaryRun run = RunNuruka(dir(), "co\nset m3\nc20d7\nend\nldc111\n");
  EXPECT_EQ(0, run.status);
  EXPECT_EQ(kStart + kCo + kP + Recording(3) +
                "M3への書き込みに失敗しました\n" + kP + d_dis[0] + kP,
            run.shown);
  EXPECT_EQ(std::string("\n\nldc111\n") + d_dis[0] + "\n", PlayLog());
  ExpectLogsConsistent();
}

TEST_F(HostileInputTest, DirectoriesNamedLikeFilesThatAreRead) {
  // fopen opens a directory for reading here, but reads nothing from it: a
  // memory file or a Locked.dat that is a directory counts as missing.
  MakeDirectory("M3.txt");
  MakeDirectory("Locked.dat");
  const BinaryRun run = RunNuruka(dir(), "m3\nlr\nc20d7\n");
  EXPECT_EQ(1, run.status);
  EXPECT_EQ(kStart + "メモリーデータが見つかりません\n" + kP + kFatal,
            run.shown);
  EXPECT_EQ("\n", PlayLog());
}

TEST_F(HostileInputTest, LogsDoNotDependOnTheConsole) {
  const std::string script =
      "co\n2d6+3\nc20d7\nr20@10c2+3\nk20@11\nmake el15\ng3\nld6\nldc111\n"
      "x%s%n\n\nlr\n2d6\nl\n3d6\nco\nna\n10d6\nset m1\nr5\n2d6\nend\nm1\n"
      "n\n2d6\no\nc200d7\ne\nafter\n";
  const BinaryRun shown = RunNuruka(dir(), script);
  EXPECT_EQ(0, shown.status);
  ExpectLogsConsistent();

  // Standard output closed from the start: the same logs, the same status.
  TempDir closed;
  EXPECT_EQ(0, RunShell(closed.path(), script, "\"$NURUKA\" >&-").status);
  EXPECT_EQ(PlayLog(), PlayLogIn(closed.path()));
  EXPECT_EQ(UnscrambledIn(dir()), UnscrambledIn(closed.path()));
}

}  // namespace
}  // namespace nuruka
