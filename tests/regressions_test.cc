// Inputs that fuzzing the command loop (fuzz/loop_fuzz.cc) once found to
// crash or hang, kept as tests of what nuruka must do with them.
#include <gtest/gtest.h>

#include <string>

#include "testing/session_test.h"

namespace nuruka {
namespace {

const std::string kP = kPrompt;

class RegressionsTest : public SessionTest {};

// A memory file that records over itself while it is replayed.  The replay
// has read the old text; it reads on from the same place in the file, now
// in the new text, where its next line may begin inside a typed line.  Found
// as a hang: such a cut line asked for hundreds of millions of dice, which
// nuruka rolls, as it must, and which the harness had not counted.
TEST_F(RegressionsTest, FileRewrittenWhileReplayedReadsOnInTheNewText) {
  WriteFile("M1.txt", "set m1\nc20d7\n");  // 13 bytes
  rng().Faces({4});
  EXPECT_EQ(0, Run("m1\nldc111\nabcdef1d6\nend\n"));
  EXPECT_EQ("ldc111\nabcdef1d6\n", ReadFile("M1.txt"));
  // Byte 13 of the new text starts "1d6".
  EXPECT_EQ(
      "\nset m1\nM1に書き込み中　終了はend\nM1への書き込み終了\n\n"
      "c20d7\n[7:5]\n\n1d6\n(4)=4\n" +
          kP,
      Shown());
  EXPECT_EQ("\n\nc20d7\n[7:5]\n\n1d6\n(4)=4\n", PlayLog());
}

}  // namespace
}  // namespace nuruka
