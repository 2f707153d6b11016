#include "platform/temporary_files.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "testing/gone_pid.h"
#include "testing/temp_dir.h"

namespace nuruka {
namespace {

TEST(TemporaryNameTest, ParsesExactlyTheNamesItMakes) {
  EXPECT_EQ("M3.txt.tmp123-0", TemporaryName("M3.txt", 123, 0));
  EXPECT_EQ("dir/M3.txt.tmp9-12", TemporaryName("dir/M3.txt", 9, 12));

  static const struct {
    const char* name;
    const char* base;
    long pid;
  } kMade[] = {
      {"M3.txt.tmp123-0", "M3.txt", 123},
      {"M42.txt.tmp7-99", "M42.txt", 7},
      {"chart.svg.tmp2147483647-1", "chart.svg", 2147483647},
      {"a.tmp1-0.tmp5-0", "a.tmp1-0", 5},  // the last marker counts
  };
  for (const auto& c : kMade) {
    std::string_view base;
    long pid = 0;
    ASSERT_TRUE(ParseTemporaryName(c.name, &base, &pid)) << c.name;
    EXPECT_EQ(c.base, base) << c.name;
    EXPECT_EQ(c.pid, pid) << c.name;
  }

  static const char* const kNotMade[] = {
      "M3.txt",              "M3.txt.tmp",         "M3.txt.tmp123",
      "M3.txt.tmp123-",      "M3.txt.tmp-0",       "M3.txt.tmp0-0",
      "M3.txt.tmp-1-0",      "M3.txt.tmp0123-0",   "M3.txt.tmp123-01",
      "M3.txt.tmp123-0x",    "M3.txt.tmp123-0.bak", "M3.txt.tmp12a-0",
      "M3.txt.tmp+12-0",     "M3.txt.tmp2147483648-0",
      "M3.txt.tmp99999999999-0", ".tmp123-0",
  };
  for (const char* name : kNotMade) {
    std::string_view base;
    long pid = 0;
    EXPECT_FALSE(ParseTemporaryName(name, &base, &pid)) << name;
  }
}

class StaleTemporariesTest : public ::testing::Test {
 protected:
  std::string PathOf(const std::string& name) const {
    return dir_.path() + "/" + name;
  }
  void Write(const std::string& name) const {
    std::ofstream(PathOf(name)) << "recorded\n";
  }
  std::set<std::string> Names() const {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
      names.insert(entry.path().filename().string());
    }
    return names;
  }
  static bool OnlyM3(std::string_view base) { return base == "M3.txt"; }

  TempDir dir_;
};

TEST_F(StaleTemporariesTest, RemovesOnlyRegularFilesOfGoneProcesses) {
  const std::string gone = std::to_string(GonePid());
  const std::string alive = std::to_string(getpid());
  const std::string stale = "M3.txt.tmp" + gone;
  Write(stale + "-0");
  Write(stale + "-3");
  // Each of these must stay.
  Write("victim");
  Write("M3.txt.tmp" + alive + "-0");  // its writer may still rename it
  Write("M3.txt.tmp1-0");              // init: alive, or not ours to ask
  Write("M4.txt.tmp" + gone + "-0");   // a base the filter refuses
  Write(stale + "-0.bak");             // names Replace() never makes
  Write("M3.txt.tmp0" + gone + "-0");
  std::filesystem::create_symlink(PathOf("victim"), PathOf(stale + "-1"));
  std::filesystem::create_directory(PathOf(stale + "-2"));

  EXPECT_EQ(2, RemoveStaleTemporaryFiles(dir_.path(), OnlyM3));
  EXPECT_EQ((std::set<std::string>{
                "victim", "M3.txt.tmp" + alive + "-0", "M3.txt.tmp1-0",
                "M4.txt.tmp" + gone + "-0", stale + "-0.bak",
                "M3.txt.tmp0" + gone + "-0", stale + "-1", stale + "-2"}),
            Names());
  EXPECT_TRUE(std::filesystem::is_symlink(PathOf(stale + "-1")));
  EXPECT_TRUE(std::filesystem::is_regular_file(PathOf("victim")));

  EXPECT_EQ(0, RemoveStaleTemporaryFiles(dir_.path() + "/missing", OnlyM3));
}

// Runs `child` in a forked process and returns its wait status.
template <typename Body>
int InChild(Body child) {
  const pid_t pid = fork();
  if (pid == 0) {
    child();
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return status;
}

TEST_F(StaleTemporariesTest, GuardRemovesTheFileAndDiesOfTheSameSignal) {
  for (int signal_number : {SIGHUP, SIGINT, SIGTERM}) {
    const std::string path = PathOf("M3.txt.tmp1-0");
    const int status = InChild([&] {
      TemporaryFileGuard guard;
      Write("M3.txt.tmp1-0");
      guard.Arm(path);
      raise(signal_number);
    });
    ASSERT_TRUE(WIFSIGNALED(status)) << signal_number;
    EXPECT_EQ(signal_number, WTERMSIG(status));
    EXPECT_FALSE(std::filesystem::exists(path)) << signal_number;
  }
}

TEST_F(StaleTemporariesTest, GuardHoldsSignalsBackUntilTheFileIsNamed) {
  const std::string path = PathOf("M3.txt.tmp1-0");
  const int status = InChild([&] {
    TemporaryFileGuard guard;
    raise(SIGTERM);  // arrives while the file is being created
    Write("M3.txt.tmp1-0");
    guard.Arm(path);
    _exit(3);  // not reached: the signal comes in at Arm()
  });
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(SIGTERM, WTERMSIG(status));
  EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(StaleTemporariesTest, GuardLeavesIgnoredSignalsAndAnEndedGuardAlone) {
  const std::string path = PathOf("M3.txt.tmp1-0");
  // nohup: SIGHUP ignored, so it neither ends the process nor removes the
  // file, which is still being written.
  int status = InChild([&] {
    signal(SIGHUP, SIG_IGN);
    TemporaryFileGuard guard;
    Write("M3.txt.tmp1-0");
    guard.Arm(path);
    raise(SIGHUP);
    _exit(std::filesystem::exists(path) ? 4 : 5);
  });
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(4, WEXITSTATUS(status));

  // After the guard, a signal ends the process as before and removes
  // nothing: the name may by then be another file.
  status = InChild([&] {
    { TemporaryFileGuard guard; guard.Arm(path); }
    raise(SIGTERM);
  });
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(SIGTERM, WTERMSIG(status));
  EXPECT_TRUE(std::filesystem::exists(path));
}

}  // namespace
}  // namespace nuruka
