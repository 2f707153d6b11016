// Inputs that fuzzing the command loop (fuzz/loop_fuzz.cc) once found to
// crash or hang, kept as tests of what nuruka must do with them.
#include <gtest/gtest.h>

#include <string>

#include "testing/session_test.h"

namespace nuruka {
namespace {

const std::string kP = kPrompt;

class RegressionsTest : public SessionTest {};

// A memory file that records over itself while it is replayed.  Found as a
// hang: the replay read on from its old place in the rewritten file, where a
// line could begin inside a typed line and ask for hundreds of millions of
// dice.  A recording now replaces its file by renaming a new one over it,
// so the replay reads on in the text it started with, and the new text is
// there for the next m1.
TEST_F(RegressionsTest, FileRewrittenWhileReplayedReplaysTheTextItStartedWith) {
  WriteFile("M1.txt", "set m1\nc20d7\n");
  EXPECT_EQ(0, Run("m1\nldc111\nabcdef1d6\nend\n"));
  EXPECT_EQ("ldc111\nabcdef1d6\n", ReadFile("M1.txt"));
  EXPECT_EQ(
      "\nset m1\nM1に書き込み中　終了はend\nM1への書き込み終了\n\n"
      "c20d7\n[7:5]\n\n" +
          kP,
      Shown());
  EXPECT_EQ("\n\nc20d7\n[7:5]\n\n", PlayLog());
}

}  // namespace
}  // namespace nuruka
