#include "rules/character/growth.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "engine/commands.h"
#include "testing/session_test.h"

namespace nuruka {
namespace {

class GrowthTest : public SessionTest {
 protected:
  // Scripts one growth roll: two plain draws below 6.
  void ScriptRoll(uint32_t x, uint32_t y) {
    rng().Draw(x - 1);
    rng().Draw(y - 1);
  }
  std::string GlowShown(int32_t num) {
    const size_t before = console().shown().size();
    glow(s().out, s().rng, num);
    return console().shown().substr(before);
  }
};

TEST_F(GrowthTest, FacesNameTheirAbilities) {
  static const struct {
    uint32_t x, y;
    const char* line;
  } kCases[] = {
      {3, 3, "1回目[3,3:筋力]\n"},  // a double names one ability
      {2, 5, "1回目[2,5:敏捷,知力]\n"},
      {5, 2, "1回目[5,2:知力,敏捷]\n"},  // in the order drawn, not sorted
      {1, 6, "1回目[1,6:器用,精神]\n"},
      {4, 4, "1回目[4,4:生命]\n"},
  };
  StartHandlers();
  for (const auto& c : kCases) {
    ScriptRoll(c.x, c.y);
    EXPECT_EQ(c.line, GlowShown(1)) << c.x << "," << c.y;
  }
  // 1回目[3,3:筋力] as CP932 bytes.
  ScriptRoll(3, 3);
  EXPECT_EQ("\x31\x89\xf1\x96\xda[3,3:\x8b\xd8\x97\xcd]\n", GlowShown(1));
}

TEST_F(GrowthTest, RollsAreNumberedAndNamesFollowTheFaces) {
  ScriptRoll(1, 2);
  ScriptRoll(3, 4);
  ScriptRoll(5, 6);
  StartHandlers();
  EXPECT_EQ(
      "1回目[1,2:器用,敏捷]\n"
      "2回目[3,4:筋力,生命]\n"
      "3回目[5,6:知力,精神]\n",
      GlowShown(3));
  EXPECT_EQ(6u, rng().used());
}

// The count is the number after g only when a digit follows the g at once.
TEST_F(GrowthTest, CountFromTheCommandLine) {
  static const struct {
    const char* line;
    int rolls;
  } kCases[] = {
      {"g\n", 1},  {"g \n", 1}, {"gx\n", 1},   {"g-2\n", 1}, {"g 3\n", 1},
      {"g0\n", 0}, {"g3\n", 3}, {"g12\n", 12}, {"g3x\n", 3},
  };
  StartHandlers();
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.line);
    const uint64_t used = rng().used();
    const size_t before = console().shown().size();
    GlowCommand(s(), c.line);
    const std::string shown = console().shown().substr(before);
    EXPECT_EQ(2u * c.rolls, rng().used() - used);
    EXPECT_EQ(c.rolls, std::count(shown.begin(), shown.end(), '\n'));
    if (c.rolls > 0) {
      const std::string last = std::to_string(c.rolls) + "回目[";
      EXPECT_NE(std::string::npos, shown.rfind(last));
    }
  }
}

TEST_F(GrowthTest, NegativeCountRollsNothing) {
  StartHandlers();
  EXPECT_EQ("", GlowShown(-2));
  EXPECT_EQ(0u, rng().used());
}

// Every channel gets the same line; g0 leaves only the logged command.
TEST_F(GrowthTest, LinesReachEveryChannel) {
  ScriptRoll(2, 5);
  EXPECT_EQ(0, Run("co\ng\ng0\n"));
  const std::string line = "1回目[2,5:敏捷,知力]\n";
  EXPECT_EQ(std::string("暗号化ログ出力モード\n") + kPrompt + line + kPrompt +
                kPrompt,
            Shown());
  // The leading "\n" ends the co command, which is not logged.
  EXPECT_EQ("\ng\n" + line + "\ng0\n\n", PlayLog());
  EXPECT_EQ("\ng\n" + line + "\ng0\n\n", Unscrambled());
}

// Growth draws straight from the random source: no dice mode takes or bends
// the roll.
TEST_F(GrowthTest, DiceModesDoNotTouchGrowth) {
  StartHandlers();
  s().modes.jackpot = true;
  s().modes.cursed = true;
  s().modes.LSS = true;
  s().modes.LSP = 40.0;
  ScriptRoll(6, 6);
  ScriptRoll(6, 5);
  EXPECT_EQ("1回目[6,6:精神]\n2回目[6,5:精神,知力]\n", GlowShown(2));
  EXPECT_EQ(4u, rng().used());
  EXPECT_EQ(40.0, s().modes.LSP);
}

}  // namespace
}  // namespace nuruka
