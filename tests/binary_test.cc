// End-to-end tests of the built binary: the real console, clock and files.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "channels/scramble.h"
#include "engine/engine.h"
#include "engine/session.h"
#include "front/console/console_loop.h"
#include "rules/dice/random_source.h"
#include "testing/fake_clock.h"
#include "testing/fake_console.h"
#include "testing/temp_dir.h"
#include "tests/binary_runner.h"
#include "test_paths.h"  // NURUKA_UTF8_BINARY (the build's own)

namespace nuruka {
namespace {

const std::string kStart = std::string(kBanner) + kFirstPrompt;
const std::string kP = kPrompt;

class BinaryTest : public ::testing::Test {
 protected:
  std::string File(const std::string& name) const {
    return Slurp(dir_.path() + "/" + name);
  }
  bool Exists(const std::string& name) const {
    return std::filesystem::exists(dir_.path() + "/" + name);
  }
  const std::string& dir() const { return dir_.path(); }

 private:
  TempDir dir_;
};

TEST_F(BinaryTest, StartsLogsAndEnds) {
  BinaryRun run = RunNuruka(dir(), "x\nc20d7\nE\nx\n");
  EXPECT_EQ(0, run.status);
  EXPECT_EQ(kStart + kP + "[7:5]\n" + kP, run.shown);
  EXPECT_EQ("x\n\nc20d7\n[7:5]\n\n", File(kFrozenLogName));
}

TEST_F(BinaryTest, SameBytesAsAnInProcessRunWithTheSameSeed) {
  const std::string script =
      "2d6+3\n3d10-2\n20c10+2d6\nr20@10c2+3\nk20@11\nmake el15\nmake hu113\n"
      "g3\nld6\nld5\nldc111\nn\nl\n2d6\n5d6\no\nna\n10d6\n\n";
  BinaryRun run = RunNuruka(dir(), script);
  EXPECT_EQ(0, run.status);

  TempDir other;
  FakeConsole console(script);
  FakeClock clock(kFrozenSeconds, "20260102030405");
  RandomSource rng;
  DiskFiles files(other.path());
  Session session(console, clock, rng, files, kDefaultScrambleKey);
  EXPECT_EQ(0, wmain(session));
  EXPECT_EQ(console.shown(), run.shown);
  EXPECT_EQ(Slurp(other.path() + "/" + kFrozenLogName), File(kFrozenLogName));
}

TEST_F(BinaryTest, ScrambledLogAcrossRunsWithTheKeySetting) {
  const std::string key = "NURUKA_SCRAMBLE_KEY=200";
  EXPECT_EQ(0, RunNuruka(dir(), "co\nx%s\ne\n", key).status);
  std::string stored = File("Locked.dat");
  Unscramble(&stored, 200);
  EXPECT_EQ("\nx%s\n\n", stored);

  BinaryRun shown = RunNuruka(dir(), "lr\n", key);
  EXPECT_EQ(0, shown.status);
  EXPECT_EQ(kStart + "\nx%s\n\n\n" + kP, shown.shown);
  // The second run started in the same second: it got a log of its own.
  EXPECT_EQ("\n", File("20260102030405-2.txt"));
  EXPECT_EQ("\nx%s\n\n", File(kFrozenLogName));
}

TEST_F(BinaryTest, FileErrorsEndWithStatusOne) {
  BinaryRun lr = RunNuruka(dir(), "lr\n");
  EXPECT_EQ(1, lr.status);
  EXPECT_EQ(kStart + "file open error!!\n", lr.shown);

  // Nobody, not even root, can create a file in /proc.
  BinaryRun no_log = RunNuruka("/proc", "x\n");
  EXPECT_EQ(1, no_log.status);
  EXPECT_EQ("file open error!!\n", no_log.shown);
}

TEST_F(BinaryTest, ClosedOrVanishingOutputChangesNothing) {
  std::string script;
  for (int i = 0; i < 2000; ++i) script += "c20d7\n";
  BinaryRun closed = RunShell(dir(), script, "\"$NURUKA\" >&-");
  EXPECT_EQ(0, closed.status);

  // A reader that goes away early: nuruka must neither die of SIGPIPE nor
  // stop logging.
  BinaryRun gone =
      RunShell(dir(), script,
               "\"$NURUKA\" | head -c 10 >/dev/null; exit ${PIPESTATUS[0]}");
  EXPECT_EQ(0, gone.status);

  std::string expected;
  for (int i = 0; i < 2000; ++i) expected += "c20d7\n[7:5]\n\n";
  EXPECT_EQ(expected, File(kFrozenLogName));
  EXPECT_EQ(expected, File("20260102030405-2.txt"));
}

TEST_F(BinaryTest, HelpAndVersionAnswerWithoutARun) {
  static const struct {
    const char* command;  // shell words; $NURUKA is nuruka
    int status;
    const char* shown;  // standard output, then standard error
  } kCases[] = {
      {"\"$NURUKA\" --version", 0, "nuruka " NURUKA_VERSION "\n"},
      {"\"$NURUKA\" --help", 0, "usage: nuruka [--help | --version]\n"},
      {"\"$NURUKA\" --verbose", 2,
       "nuruka: unknown argument '--verbose' (try nuruka --help)\n"},
      {"\"$NURUKA\" --help now", 2,
       "nuruka: unknown argument 'now' (try nuruka --help)\n"},
      // The companion answers before it starts nuruka.
      {"\"" NURUKA_UTF8_BINARY "\" --version", 0,
       "nuruka-utf8 " NURUKA_VERSION "\n"},
      {"\"" NURUKA_UTF8_BINARY "\" --help", 0,
       "usage: nuruka-utf8 [--help | --version]\n"},
      {"\"" NURUKA_UTF8_BINARY "\" -x", 2,
       "nuruka-utf8: unknown argument '-x' (try nuruka-utf8 --help)\n"},
  };
  for (const auto& c : kCases) {
    // A line that would end a run, in case one starts.
    BinaryRun run = RunShell(dir(), "e\n", std::string(c.command) + " 2>&1");
    EXPECT_EQ(c.status, run.status) << c.command;
    EXPECT_EQ(0u, run.shown.rfind(c.shown, 0)) << c.command << run.shown;
    EXPECT_TRUE(std::filesystem::is_empty(dir())) << c.command;
  }
}

}  // namespace
}  // namespace nuruka
