// The console program's loop: it reads a line only while the run goes on,
// feeds each to the engine as it comes, ends the run at the end of input,
// and returns the engine's exit status.  What the engine does with the
// lines is engine/engine_test.cc's.
#include "front/console/console_loop.h"

#include <gtest/gtest.h>

#include <string>

#include "testing/session_test.h"

namespace nuruka {
namespace {

class ConsoleLoopTest : public SessionTest {
 protected:
  int Loop(const std::string& typed) {
    console().Type(typed);
    return wmain(s());
  }
};

TEST_F(ConsoleLoopTest, ReadsALineAtATimeUntilTheRunEnds) {
  rng().Faces({3, 5});
  EXPECT_EQ(0, Loop("2d6+3\nexit\n2d6\n"));
  // The line after exit is never read: it stays for whoever reads the
  // console next.
  EXPECT_EQ(2, console().reads());
  EXPECT_EQ("2d6+3\n(3,5)+3=11\n", PlayLog());
  EXPECT_EQ(0u, rng().left());
}

TEST_F(ConsoleLoopTest, EndOfInputEndsTheRunAndKeepsARecording) {
  EXPECT_EQ(0, Loop("set m1\nx"));
  EXPECT_EQ(3, console().reads());  // two lines, then nothing
  EXPECT_EQ("x", ReadFile("M1.txt"));
}

TEST_F(ConsoleLoopTest, ReturnsTheStatusOfARunThatFailed) {
  // The play log cannot be created: the run ends before any line is read.
  FakeConsole console("x\n");
  FakeClock clock;
  ScriptedRandom rng;
  DiskFiles files(dir() + "/missing/folder");
  Session session(console, clock, rng, files, 1);
  EXPECT_EQ(1, wmain(session));
  EXPECT_EQ(0, console.reads());
  EXPECT_EQ("file open error!!\n", console.shown());
}

}  // namespace
}  // namespace nuruka
