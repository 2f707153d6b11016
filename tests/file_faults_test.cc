// End-to-end tests of the built binary against what its files and console
// can do to it: a file size limit, FIFOs, devices and links where its files
// should be, standard output closed, input that does not block, two runs
// sharing one Locked.dat (also one removed under a run), and a player who
// types only once the output before has arrived.  Nothing may hang, and nothing written may be
// lost or reported as written when it was not.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "channels/scramble.h"
#include "engine/engine.h"
#include "rules/data/tables.h"
#include "testing/temp_dir.h"
#include "tests/binary_runner.h"
#include "tests/live_run.h"

namespace nuruka {
namespace {

const std::string kStart = std::string(kBanner) + kFirstPrompt;
const std::string kP = kPrompt;
const std::string kCo = "暗号化ログ出力モード\n";
const std::string kNotFound = "メモリーデータが見つかりません\n";
const std::string kInUse = "Locked.datは他の実行が使用中です\n";
const std::string kOpenError = kFileOpenError;
const std::string kWriteError = kFileWriteError;

class FileFaultsTest : public ::testing::Test {
 protected:
  std::string PathOf(const std::string& name) const {
    return dir_.path() + "/" + name;
  }
  std::string File(const std::string& name) const {
    return Slurp(PathOf(name));
  }
  void Write(const std::string& name, const std::string& bytes) const {
    std::ofstream(PathOf(name), std::ios::binary) << bytes;
  }
  // The names in the directory.
  std::set<std::string> Names() const {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir())) {
      names.insert(entry.path().filename().string());
    }
    return names;
  }
  // The play log of a run with the real clock: the one .txt file that is no
  // memory file and contains `part`.
  std::string PlayLogWith(const std::string& part) const {
    for (const std::string& name : Names()) {
      if (name.size() > 4 && name.compare(name.size() - 4, 4, ".txt") == 0 &&
          name[0] != 'M') {
        const std::string log = File(name);
        if (log.find(part) != std::string::npos) return log;
      }
    }
    return "(no play log with " + part + ")";
  }
  std::string Unscrambled() const {
    std::string bytes = File("Locked.dat");
    Unscramble(&bytes, kDefaultScrambleKey);
    return bytes;
  }
  const std::string& dir() const { return dir_.path(); }

 private:
  TempDir dir_;
};

TEST_F(FileFaultsTest, RecordingMessageArrivesBeforeTheFirstRecordedLine) {
  LiveRun run(dir());
  ASSERT_TRUE(run.Expect(kStart));
  run.Send("set m3\n");
  ASSERT_TRUE(run.Expect("M3に書き込み中　終了はend\n")) << run.shown();
  run.Send("c20d7\n");
  run.Send("end\n");
  ASSERT_TRUE(run.Expect("M3への書き込み終了\n" + kP));
  run.Send("co\n");
  ASSERT_TRUE(run.Expect(kCo + kP));
  run.Send("m3\n");
  ASSERT_TRUE(run.Expect("\nc20d7\n[7:5]\n\n" + kP));
  run.Send("e\n");
  EXPECT_EQ(0, run.Wait());
}

TEST_F(FileFaultsTest, InputThatDoesNotBlockIsWaitedFor) {
  LiveRun run(dir(), /*nonblocking_input=*/true);
  ASSERT_TRUE(run.Expect(kStart));
  usleep(100000);  // nuruka finds no byte yet
  run.Send("1d1\n");
  ASSERT_TRUE(run.Expect("(1)=1" + kP));
  usleep(100000);
  run.Send("x\ne\n");
  EXPECT_EQ(0, run.Wait());
  EXPECT_EQ("1d1\n(1)=1\nx\n\n", PlayLogWith("1d1"));
}

TEST_F(FileFaultsTest, TwoRunsNeverShareLockedDat) {
  LiveRun a(dir());
  LiveRun b(dir());
  ASSERT_TRUE(a.Expect(kStart));
  ASSERT_TRUE(b.Expect(kStart));
  a.Send("co\n");
  ASSERT_TRUE(a.Expect(kCo + kP));
  a.Send("ldc111\n1d1\n");
  ASSERT_TRUE(a.Expect("(1)=1" + kP));
  b.Send("co\n");
  ASSERT_TRUE(b.Expect(kInUse + kP)) << b.shown();
  b.Send("ldc222\n");
  ASSERT_TRUE(b.Expect(kP));
  a.Send("ldc333\n");
  ASSERT_TRUE(a.Expect(kP));
  b.Send("ldc444\n");
  ASSERT_TRUE(b.Expect(kP));
  a.Send("e\n");
  EXPECT_EQ(0, a.Wait());
  // Locked.dat holds run A's records, all of them and only them.
  EXPECT_EQ(PlayLogWith("ldc111"), Unscrambled());
  EXPECT_EQ(std::string::npos, Unscrambled().find("ldc222"));
  // Once A has ended, B may take the file.
  b.Send("co\n");
  ASSERT_TRUE(b.Expect(kCo + kP));
  b.Send("e\n");
  EXPECT_EQ(0, b.Wait());
  EXPECT_EQ("\n", Unscrambled());
}

TEST_F(FileFaultsTest, LockedDatThatIsALinkIsNeverFollowed) {
  // co would empty the file a link points to and fill it with the log; lr
  // would show any file a link was left to point at.  Either way the link
  // is a Locked.dat that cannot be opened.
  struct Case {
    const char* target;  // of the link Locked.dat, in the directory
    const char* input;
    std::string shown;
  };
  const Case cases[] = {
      {"victim", "co\nx\ne\n", kStart + kCo + kOpenError},
      {"victim", "lr\ne\n", kStart + kOpenError},
      {"missing", "co\nx\ne\n", kStart + kCo + kOpenError},
      {"missing", "lr\ne\n", kStart + kOpenError},
  };
  std::string victim;
  Scramble("precious\n", kDefaultScrambleKey, &victim);
  for (const Case& c : cases) {
    std::filesystem::remove_all(dir());
    std::filesystem::create_directory(dir());
    Write("victim", victim);
    std::filesystem::create_symlink(PathOf(c.target), PathOf("Locked.dat"));
    const BinaryRun run = RunShell(dir(), c.input, "timeout 10 \"$NURUKA\"");
    EXPECT_EQ(1, run.status) << c.target << " " << c.input;
    EXPECT_EQ(c.shown, run.shown) << c.target << " " << c.input;
    EXPECT_EQ(victim, File("victim")) << c.target << " " << c.input;
    EXPECT_FALSE(std::filesystem::exists(PathOf("missing")))
        << c.target << " " << c.input;
    EXPECT_TRUE(std::filesystem::is_symlink(PathOf("Locked.dat")));
  }
}

TEST_F(FileFaultsTest, LockedDatRemovedMidRunIsNotSharedWithTheNextRun) {
  LiveRun a(dir());
  ASSERT_TRUE(a.Expect(kStart));
  a.Send("co\nldc111\n");
  ASSERT_TRUE(a.Expect(kCo + kP)) << a.shown();
  ASSERT_TRUE(a.Expect(kP));
  std::filesystem::remove(PathOf("Locked.dat"));
  // Run A goes on writing the file it locked; the name stays free...
  a.Send("ldc222\n");
  ASSERT_TRUE(a.Expect(kP));
  EXPECT_FALSE(std::filesystem::exists(PathOf("Locked.dat")));
  // ...so run B takes a Locked.dat of its own, which A never writes.
  LiveRun b(dir());
  ASSERT_TRUE(b.Expect(kStart));
  b.Send("co\nldc444\n");
  ASSERT_TRUE(b.Expect(kCo + kP)) << b.shown();
  ASSERT_TRUE(b.Expect(kP));
  a.Send("ldc333\n");
  ASSERT_TRUE(a.Expect(kP));
  b.Send("ldc555\n");
  ASSERT_TRUE(b.Expect(kP));
  a.Send("e\n");
  EXPECT_EQ(0, a.Wait());
  b.Send("e\n");
  EXPECT_EQ(0, b.Wait());
  EXPECT_EQ(PlayLogWith("ldc444"), Unscrambled());
}

TEST_F(FileFaultsTest, FileSizeLimitEndsTheRunAndKeepsTheOldMemoryFile) {
  // A play log that outgrows the limit: the roll is shown, then the error.
  // (The limit is nuruka's alone: the file that keeps what it shows has none.)
  const std::string limited =
      "(ulimit -f 1; exec \"$NURUKA\") | cat; exit ${PIPESTATUS[0]}";
  const BinaryRun big = RunShell(dir(), "1000d1\ne\n", limited);
  EXPECT_EQ(1, big.status);
  std::string faces = "1";
  for (int i = 1; i < 1000; ++i) faces += ",1";
  EXPECT_EQ(kStart + "(" + faces + ")=1000" + kWriteError, big.shown);

  // A recording that outgrows it: the old memory file stays, whole, and no
  // temporary file is left.
  std::filesystem::remove_all(dir());
  std::filesystem::create_directory(dir());
  Write("M1.txt", "ldc111\n");
  std::string script = "set m1\n";
  for (int i = 0; i < 300; ++i) script += "2d6+3 damage to the ogre\n";
  script += "end\nm1\ne\n";
  const BinaryRun run = RunShell(dir(), script, limited);
  EXPECT_EQ(0, run.status);
  EXPECT_EQ(kStart + "M1に書き込み中　終了はend\nM1への書き込みに失敗しました\n" +
                kP + "\nldc111\n" + d_dis[0] + "\n" + kP,
            run.shown);
  EXPECT_EQ("ldc111\n", File("M1.txt"));
  EXPECT_EQ((std::set<std::string>{"M1.txt", kFrozenLogName}), Names());
}

TEST_F(FileFaultsTest, SpecialFilesAreNeverWaitedFor) {
  struct Case {
    const char* what;
    const char* input;
    int status;
    std::string shown;
  };
  const Case cases[] = {
      {"fifo M1.txt", "m1\ne\n", 0, kStart + kNotFound + kP},
      {"zero M1.txt", "m1\ne\n", 0, kStart + kNotFound + kP},
      {"fifo Locked.dat", "lr\ne\n", 1, kStart + kOpenError},
      {"fifo Locked.dat", "co\ne\n", 1, kStart + kCo + kOpenError},
  };
  for (const Case& c : cases) {
    std::filesystem::remove_all(dir());
    std::filesystem::create_directory(dir());
    const std::string what = c.what;
    const std::string name = what.substr(what.find(' ') + 1);
    if (what.compare(0, 4, "fifo") == 0) {
      ASSERT_EQ(0, mkfifo(PathOf(name).c_str(), 0600));
    } else {
      std::filesystem::create_symlink("/dev/zero", PathOf(name));
    }
    const BinaryRun run =
        RunShell(dir(), c.input, "timeout 10 \"$NURUKA\"");
    EXPECT_EQ(c.status, run.status) << c.what << " " << c.input;
    EXPECT_EQ(c.shown, run.shown) << c.what << " " << c.input;
  }
}

TEST_F(FileFaultsTest, ClosedStandardOutputNeverReachesThePlayLog) {
  // Without faketime, whose preloaded library would take descriptor 1 first
  // and hide the fault.
  const BinaryRun run =
      RunShell(dir(), "c20d7\nldc111\ne\n", "\"$NURUKA\" >&-", false);
  EXPECT_EQ(0, run.status);
  EXPECT_EQ("c20d7\n[7:5]\n\nldc111\n" + std::string(d_dis[0]) + "\n",
            PlayLogWith("c20d7"));

  std::string stored;
  Scramble("plain text\n", kDefaultScrambleKey, &stored);
  Write("Locked.dat", stored);
  EXPECT_EQ(0, RunShell(dir(), "lr\nx\ne\n", "\"$NURUKA\" >&- 2>&-", false)
                   .status);
  EXPECT_EQ("\nx\n\n", PlayLogWith("x\n"));
}

}  // namespace
}  // namespace nuruka
