// End-to-end tests of a recording ended by a signal while it writes its
// memory file: the temporary file it writes under must not outlive it.  A
// signal that can be caught removes it at once; what SIGKILL leaves, the
// next run or the next recording removes.  No other file is ever touched.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "engine/engine.h"
#include "testing/gone_pid.h"
#include "testing/temp_dir.h"
#include "tests/binary_runner.h"
#include "tests/live_run.h"

namespace nuruka {
namespace {

const std::string kStart = std::string(kBanner) + kFirstPrompt;
const std::string kP = kPrompt;

class KilledRecordingTest : public ::testing::Test {
 protected:
  struct Killed {
    int status = -1;       // the wait status of the run
    bool in_time = false;  // the signal came before M3.txt took its place
  };

  std::string PathOf(const std::string& name) const {
    return dir() + "/" + name;
  }
  void Write(const std::string& name) const {
    std::ofstream(PathOf(name)) << "1d1\n";
  }
  std::set<std::string> Names() const {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir())) {
      names.insert(entry.path().filename().string());
    }
    return names;
  }
  // The names of temporary files of M3.txt in the directory.
  std::set<std::string> Temporaries() const {
    std::set<std::string> names;
    for (const std::string& name : Names()) {
      if (name.compare(0, 10, "M3.txt.tmp") == 0) names.insert(name);
    }
    return names;
  }
  const std::string& dir() const { return dir_.path(); }

  // Records `lines` lines into M3 and sends `signal_number` to nuruka the
  // moment it creates the temporary file that is to become M3.txt.
  Killed KillWhileWriting(int signal_number, int lines) {
    Killed killed;
    const int events = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (events < 0 || inotify_add_watch(events, dir().c_str(), IN_CREATE) < 0) {
      ADD_FAILURE() << "inotify";
      return killed;
    }
    LiveRun run(dir());
    EXPECT_TRUE(run.Expect(kStart));
    run.Send("set m3\n");
    EXPECT_TRUE(run.Expect("M3に書き込み中　終了はend\n"));
    std::string script;
    for (int i = 0; i < lines; ++i) script += "2d6+3 damage to the ogre\n";
    run.Send(script + "end\n");
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::seconds(20);
    bool sent = false;
    while (!sent && std::chrono::steady_clock::now() < deadline) {
      pollfd ready = {events, POLLIN, 0};
      if (poll(&ready, 1, 100) <= 0) continue;
      alignas(inotify_event) char buffer[4096];
      const ssize_t n = read(events, buffer, sizeof buffer);
      for (ssize_t at = 0; !sent && at < n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        if (event->len > 0 &&
            std::string(event->name).compare(0, 10, "M3.txt.tmp") == 0) {
          kill(run.pid(), signal_number);
          sent = true;
        }
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
    close(events);
    EXPECT_TRUE(sent) << "no temporary file was made";
    killed.status = run.WaitStatus(20000);
    killed.in_time = !std::filesystem::exists(PathOf("M3.txt"));
    return killed;
  }

  // KillWhileWriting with ever more lines, until the signal comes while
  // the file is being written (an idle machine: at the first try).
  Killed KillInTime(int signal_number) {
    Killed killed;
    for (int lines = 400000; lines <= 3200000; lines *= 2) {
      std::filesystem::remove_all(dir());
      std::filesystem::create_directory(dir());
      killed = KillWhileWriting(signal_number, lines);
      if (killed.in_time) break;
    }
    EXPECT_TRUE(killed.in_time) << "the recording was written before the "
                                   "signal came, however long it was";
    return killed;
  }

 private:
  TempDir dir_;
};

TEST_F(KilledRecordingTest, CaughtSignalRemovesTheTemporaryFile) {
  for (int signal_number : {SIGTERM, SIGINT, SIGHUP}) {
    const Killed killed = KillInTime(signal_number);
    // Ended by the signal itself, as without the clean-up.
    ASSERT_TRUE(killed.status != -1 && WIFSIGNALED(killed.status))
        << signal_number << " " << killed.status;
    EXPECT_EQ(signal_number, WTERMSIG(killed.status));
    EXPECT_EQ(std::set<std::string>{}, Temporaries()) << signal_number;
  }
}

TEST_F(KilledRecordingTest, NextRunRemovesWhatSigkillLeft) {
  const Killed killed = KillInTime(SIGKILL);
  ASSERT_TRUE(killed.status != -1 && WIFSIGNALED(killed.status));
  ASSERT_EQ(1u, Temporaries().size());
  const BinaryRun next = RunNuruka(dir(), "e\n");
  EXPECT_EQ(0, next.status);
  EXPECT_EQ(std::set<std::string>{}, Temporaries());
}

TEST_F(KilledRecordingTest, OnlyLeftoversOfGoneRunsAreRemoved) {
  const std::string gone = std::to_string(GonePid());
  const std::string alive = std::to_string(getpid());
  Write("notes.txt");
  // Removed: nuruka's own names, their writers gone.
  Write("M3.txt.tmp" + gone + "-0");
  Write("M12.txt.tmp" + gone + "-4");
  // Kept: a writer that still runs, a link, names nuruka never makes.
  const std::set<std::string> kept = {
      "notes.txt",
      "M3.txt.tmp" + alive + "-0",
      "M4.txt.tmp" + gone + "-0",
      "M3.txt.tmp" + gone + "-0~",
      "X3.txt.tmp" + gone + "-0",
      "Mx.txt.tmp" + gone + "-0",
      "M-2.txt.tmp" + gone + "-0",
      "notes.txt.tmp" + gone + "-0",
      kFrozenLogName,
  };
  for (const std::string& name : kept) {
    if (name != "M4.txt.tmp" + gone + "-0" && name != kFrozenLogName) {
      Write(name);
    }
  }
  std::filesystem::create_symlink(PathOf("notes.txt"),
                                  PathOf("M4.txt.tmp" + gone + "-0"));

  // At start-up.
  const BinaryRun run = RunNuruka(dir(), "e\n");
  EXPECT_EQ(0, run.status);
  EXPECT_EQ(kStart, run.shown);
  EXPECT_EQ(kept, Names());
  EXPECT_EQ("1d1\n", Slurp(PathOf("notes.txt")));

  // And when a recording begins, for a run killed while this one ran.
  LiveRun live(dir());
  ASSERT_TRUE(live.Expect(kStart));
  Write("M7.txt.tmp" + gone + "-0");
  live.Send("set m5\n");
  ASSERT_TRUE(live.Expect("M5に書き込み中　終了はend\n"));
  EXPECT_FALSE(std::filesystem::exists(PathOf("M7.txt.tmp" + gone + "-0")));
  live.Send("end\ne\n");
  ASSERT_TRUE(live.Expect("M5への書き込み終了\n" + kP));
  EXPECT_EQ(0, live.Wait());
}

}  // namespace
}  // namespace nuruka
