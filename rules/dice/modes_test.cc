#include "rules/dice/modes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "engine/engine.h"
#include "engine/session.h"
#include "rules/dice/dice.h"
#include "testing/session_test.h"

namespace nuruka {
namespace {

// What one call of `dice` showed, returned and drew.
struct Rolled {
  std::string shown;
  int32_t sum;
  uint64_t used;
};

// Calls the roller directly, without the loop (the modes act on every
// caller of `dice` alike).
class DiceModesTest : public SessionTest {
 protected:
  void SetUp() override { StartHandlers(); }

  Rolled Roll(int32_t num, int32_t face) {
    console().ClearShown();
    const uint64_t before = rng().used();
    const int32_t sum = dice(s().roller(), num, face);
    return {console().shown(), sum, rng().used() - before};
  }

  // A paired draw below n that gives `value` (< n).
  void Paired(uint32_t value) { rng().Push({0, value}); }

  DiceModes& modes() { return s().modes; }
};

// The mode commands typed into the whole loop.
class DiceModeCommandsTest : public SessionTest {};

// ---------------------------------------------------------------------------
// ラズモ

TEST_F(DiceModesTest, JackpotTurnsTwoSixFacedDiceIntoSixValues) {
  // r = output / 10; the first triple is entry r mod 8 of the first table,
  // the second entry r / 8 of the second, whose index 4 is 2,3,5.
  static const struct {
    uint32_t output;
    const char* shown;
    int32_t sum;
  } kCases[] = {
      {560, "[1,2,3,4,5,6", 21},  // r = 56
      {40, "[2,3,6,1,2,3", 17},   // r = 4: first table, index 4
      {320, "[1,2,3,2,3,5", 16},  // r = 32: second table, index 4
      {0, "[1,2,3,1,2,3", 12},
      {639, "[4,5,6,4,5,6", 30},  // r = 63, the last that fires
  };
  modes().jackpot = true;
  modes().LSS = true;  // a ラズモ result is not a luck-stock roll
  for (const auto& c : kCases) {
    rng().Push({c.output});
    const Rolled rolled = Roll(2, 6);
    EXPECT_EQ(c.shown, rolled.shown) << c.output;
    EXPECT_EQ(c.sum, rolled.sum) << c.output;
    EXPECT_EQ(1u, rolled.used) << c.output;
  }
  EXPECT_EQ(0.0, modes().LSP);
}

TEST_F(DiceModeCommandsTest, JackpotShowsInsideTheExpressionBrackets) {
  rng().Push({560});
  EXPECT_EQ(0, Run("n\n2d6\n"));
  EXPECT_EQ(std::string("ラズモを解放しました\n") + kPrompt +
                "([1,2,3,4,5,6)=21" + kPrompt,
            Shown());
  EXPECT_EQ("\n2d6\n([1,2,3,4,5,6)=21\n", PlayLog());
}

TEST_F(DiceModesTest, JackpotThatMissesUsesUpItsOutput) {
  modes().jackpot = true;
  rng().Push({640});  // r = 64
  rng().Faces({3, 5});
  const Rolled rolled = Roll(2, 6);
  EXPECT_EQ("3,5", rolled.shown);
  EXPECT_EQ(8, rolled.sum);
  EXPECT_EQ(4u, rolled.used);
}

TEST_F(DiceModesTest, JackpotAppliesOnlyToTwoSixFacedDice) {
  modes().jackpot = true;
  // Outputs that would fire the ラズモ check are read as plain dice instead.
  rng().Push({0, 0, 0, 0, 0});
  EXPECT_EQ("1,1,1", Roll(3, 6).shown);
  rng().Push({0});
  EXPECT_EQ("1", Roll(1, 6).shown);
  rng().Push({0, 0, 0});
  EXPECT_EQ("1,1", Roll(2, 10).shown);
}

// ---------------------------------------------------------------------------
// Cursed dice

TEST_F(DiceModesTest, CursedCheckFiresOnSignedMultiplesOfTwenty) {
  static const struct {
    uint32_t output;
    bool fires;
  } kCases[] = {
      {40, true},
      {0, true},
      {41, false},
      {4294967276u, true},   // 2^32 - 20 is -20
      {4294967280u, false},  // 2^32 - 16 is -16, though a multiple of 20
      {2147483648u, false},  // -2^31
      {2147483656u, true},   // 2^31 + 8 is -107374182 * 20
  };
  modes().cursed = true;
  for (const auto& c : kCases) {
    rng().Push({c.output});
    if (!c.fires) rng().Faces({2, 3, 4, 5});
    const Rolled rolled = Roll(4, 6);
    EXPECT_EQ(c.fires ? "1,1,1,1" : "2,3,4,5", rolled.shown) << c.output;
    EXPECT_EQ(c.fires ? 4 : 14, rolled.sum) << c.output;
    EXPECT_EQ(c.fires ? 1u : 8u, rolled.used) << c.output;
  }
}

TEST_F(DiceModesTest, CursedRollShowsOnesForAnyDice) {
  static const struct {
    int32_t num, face;
    const char* shown;
    int32_t sum;
  } kCases[] = {
      {0, 6, "1", 1},  {-3, 6, "1", 1},    {1, 6, "1", 1},
      {2, 10, "1,1", 2}, {5, 1, "1,1,1,1,1", 5},
  };
  modes().cursed = true;
  for (const auto& c : kCases) {
    rng().Push({40});
    const Rolled rolled = Roll(c.num, c.face);
    EXPECT_EQ(c.shown, rolled.shown) << c.num << "d" << c.face;
    EXPECT_EQ(c.sum, rolled.sum) << c.num << "d" << c.face;
    EXPECT_EQ(1u, rolled.used) << c.num << "d" << c.face;
  }
}

TEST_F(DiceModesTest, CursedCheckComesAfterAJackpotThatMisses) {
  modes().jackpot = true;
  modes().cursed = true;
  modes().LSS = true;
  rng().Push({640, 40});  // ラズモ misses, the curse fires
  const Rolled rolled = Roll(2, 6);
  EXPECT_EQ("1,1", rolled.shown);
  EXPECT_EQ(2u, rolled.used);
  EXPECT_EQ(0.0, modes().LSP);  // a cursed roll is not a luck-stock roll

  rng().Push({560});  // a ラズモ that fires leaves no room for the curse
  EXPECT_EQ("[1,2,3,4,5,6", Roll(2, 6).shown);
}

// ---------------------------------------------------------------------------
// Outputs used

TEST_F(DiceModesTest, OutputsUsedPerCallInEveryModeCombination) {
  // 641 fires neither check (641 / 10 = 64; 641 is not a multiple of 20).
  enum { kJackpot = 1, kCursed = 2, kLuck = 4 };
  static const struct {
    int32_t num, face;
    // Outputs used with the modes on as indexed: none, J, C, JC, L, JL, CL,
    // JCL (J = ラズモ, C = cursed, L = luck stock).
    uint64_t used[8];
  } kCases[] = {
      {2, 6, {3, 4, 4, 5, 3, 4, 4, 5}},
      {3, 6, {5, 5, 6, 6, 5, 5, 6, 6}},
      {1, 6, {1, 1, 2, 2, 1, 1, 2, 2}},
      {0, 6, {1, 1, 2, 2, 1, 1, 2, 2}},
      {2, 10, {3, 3, 4, 4, 3, 3, 4, 4}},
      {4, 1, {7, 7, 8, 8, 7, 7, 8, 8}},
  };
  for (const auto& c : kCases) {
    for (int on = 0; on < 8; ++on) {
      modes().jackpot = (on & kJackpot) != 0;
      modes().cursed = (on & kCursed) != 0;
      modes().LSS = (on & kLuck) != 0;
      rng().Push({641, 641, 641, 641, 641, 641, 641, 641, 641, 641});
      EXPECT_EQ(c.used[on], Roll(c.num, c.face).used)
          << c.num << "d" << c.face << " modes " << on;
    }
  }
}

// ---------------------------------------------------------------------------
// Luck stock

TEST(LuckStockLevelTest, ThresholdsAreLowerBoundsOfTheNextLevel) {
  static const struct {
    double lsp;
    int level;
  } kCases[] = {
      {-1000, 0}, {-80.5, 0}, {-80, 1}, {-40.5, 1}, {-40, 2}, {-20, 3},
      {-10.5, 3}, {-10, 4},   {0, 4},   {9.5, 4},   {10, 5},  {19.5, 5},
      {20, 6},    {40, 7},    {79.5, 7}, {80, 8},   {1000, 8},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(c.level, LuckStockLevel(c.lsp)) << c.lsp;
  }
}

TEST_F(DiceModesTest, LuckStockRowsHoldTheirFaces) {
  // A balance inside each level, and each row's sum and face counts.
  static const struct {
    double lsp;
    int sum;
    int count[6];  // ones, twos, ... sixes
  } kLevels[] = {
      {-100, 33, {3, 3, 3, 1, 1, 1}}, {-60, 35, {2, 3, 4, 1, 1, 1}},
      {-30, 36, {2, 3, 3, 2, 1, 1}},  {-15, 39, {2, 2, 3, 2, 2, 1}},
      {0, 42, {2, 2, 2, 2, 2, 2}},    {15, 45, {1, 2, 2, 3, 2, 2}},
      {30, 48, {1, 1, 2, 3, 3, 2}},   {60, 49, {1, 1, 1, 4, 3, 2}},
      {100, 51, {1, 1, 1, 3, 3, 3}},
  };
  modes().LSS = true;
  for (int level = 0; level < 9; ++level) {
    const auto& want = kLevels[level];
    int row[12] = {};
    for (uint32_t draw = 0; draw < 12; ++draw) {
      modes().LSP = want.lsp;
      rng().Draw(draw);
      const Rolled rolled = Roll(1, 6);
      ASSERT_EQ(1u, rolled.used);
      ASSERT_EQ(std::to_string(rolled.sum), rolled.shown);
      EXPECT_EQ(want.lsp - (rolled.sum - 3.5), modes().LSP);
      row[(draw + 1) % 12] = rolled.sum;  // the draw 11 reads position 0
    }
    int sum = 0;
    int count[6] = {};
    for (int position = 0; position < 12; ++position) {
      ASSERT_GE(row[position], 1);
      ASSERT_LE(row[position], 6);
      if (position > 0) {
        EXPECT_LE(row[position - 1], row[position])
            << "level " << level << " position " << position;
      }
      sum += row[position];
      ++count[row[position] - 1];
    }
    EXPECT_EQ(want.sum, sum) << "level " << level;
    for (int f = 0; f < 6; ++f) {
      EXPECT_EQ(want.count[f], count[f])
          << "level " << level << " face " << f + 1;
    }
  }
}

TEST_F(DiceModesTest, LastDrawReadsTheFirstPosition) {
  modes().LSS = true;
  modes().LSP = 80;  // level 8, whose last position is a 6
  rng().Draw(11);
  EXPECT_EQ("1", Roll(1, 6).shown);
  modes().LSP = 80;
  rng().Draw(0);
  EXPECT_EQ("2", Roll(1, 6).shown);  // position 1
  modes().LSP = 80;
  rng().Draw(10);
  EXPECT_EQ("6", Roll(1, 6).shown);  // position 11
}

TEST_F(DiceModesTest, LuckStockBalanceMovesAgainstEachFace) {
  ToggleLuckStock(s().modes, s().out);
  rng().Draw(10);  // level 4, position 11: a 6
  EXPECT_EQ("6", Roll(1, 6).shown);
  EXPECT_EQ(-2.5, modes().LSP);

  NewSession();
  StartHandlers();
  ToggleLuckStock(s().modes, s().out);
  rng().Draw(11);  // position 0: a 1
  EXPECT_EQ("1", Roll(1, 6).shown);
  EXPECT_EQ(2.5, modes().LSP);

  // Every die of a roll counts: 1 + 2 + 6 is 1.5 below three times 3.5.
  rng().Draw(11);  // position 0 of level 4: 1
  Paired(2);       // position 3: 2
  Paired(10);      // position 11: 6
  const Rolled rolled = Roll(3, 6);
  EXPECT_EQ("1,2,6", rolled.shown);
  EXPECT_EQ(9, rolled.sum);
  EXPECT_EQ(5u, rolled.used);
  EXPECT_EQ(4.0, modes().LSP);
}

TEST_F(DiceModesTest, LuckStockLevelIsChosenOncePerRoll) {
  modes().LSS = true;
  modes().LSP = 9.5;  // level 4
  rng().Draw(11);     // 1: the balance reaches 12, level 5
  Paired(0);          // position 1: 1 at level 4, 2 at level 5
  EXPECT_EQ("1,1", Roll(2, 6).shown);
  EXPECT_EQ(14.5, modes().LSP);
}

TEST_F(DiceModesTest, LuckStockLeavesOtherDiceAlone) {
  modes().LSS = true;
  modes().LSP = 100;  // level 8 would show 1 for the draw 0
  rng().Faces({7, 10});
  const Rolled rolled = Roll(2, 10);
  EXPECT_EQ("7,10", rolled.shown);
  EXPECT_EQ(3u, rolled.used);
  EXPECT_EQ(100.0, modes().LSP);
}

TEST_F(DiceModesTest, LuckStockBalanceSurvivesTogglingOff) {
  ToggleLuckStock(s().modes, s().out);
  rng().Draw(10);  // 6
  Roll(1, 6);
  ToggleLuckStock(s().modes, s().out);
  EXPECT_FALSE(modes().LSS);
  rng().Faces({6});  // a plain roll while off moves nothing
  EXPECT_EQ("6", Roll(1, 6).shown);
  EXPECT_EQ(-2.5, modes().LSP);
  ToggleLuckStock(s().modes, s().out);
  EXPECT_TRUE(modes().LSS);
  EXPECT_EQ(-2.5, modes().LSP);
}

// ---------------------------------------------------------------------------
// The commands

TEST_F(DiceModeCommandsTest, MessagesAreExactBytes) {
  EXPECT_EQ(0, Run("n\nna\nl\n"));
  EXPECT_EQ(
      // ラズモを解放しました
      std::string("\x83\x89\x83\x59\x83\x82\x82\xf0\x89\xf0\x95\xfa\x82\xb5"
                  "\x82\xdc\x82\xb5\x82\xbd\n") +
          kPrompt +
          // あなたのダイスは呪われました
          "\x82\xa0\x82\xc8\x82\xbd\x82\xcc\x83\x5f\x83\x43\x83\x58\x82\xcd"
          "\x8e\xf4\x82\xed\x82\xea\x82\xdc\x82\xb5\x82\xbd\n" +
          kPrompt +
          // ラックストックシステム起動
          "\x83\x89\x83\x62\x83\x4e\x83\x58\x83\x67\x83\x62\x83\x4e\x83\x56"
          "\x83\x58\x83\x65\x83\x80\x8b\x4e\x93\xae\n" +
          kPrompt,
      Shown());
}

TEST_F(DiceModeCommandsTest, JackpotCommandsAndTheCurse) {
  static const char kOn[] = "ラズモを解放しました\n";
  static const char kOff[] = "ラズモを封印しました\n";
  static const char kCurse[] = "あなたのダイスは呪われました\n";
  // n twice and o twice print every time; once cursed, n prints nothing and
  // changes nothing, o still works, and na answers again.
  EXPECT_EQ(0, Run("n\nn\no\no\nn\nna\nn\no\nn\nnx\nna\n"));
  EXPECT_EQ(std::string(kOn) + kPrompt + kOn + kPrompt + kOff + kPrompt +
                kOff + kPrompt + kOn + kPrompt + kCurse + kPrompt +
                /* n */ kPrompt + kOff + kPrompt + /* n */ kPrompt +
                /* nx */ kPrompt + kCurse + kPrompt,
            Shown());
  EXPECT_FALSE(s().modes.jackpot);
  EXPECT_TRUE(s().modes.cursed);
}

TEST_F(DiceModeCommandsTest, NWhileCursedKeepsJackpotOn) {
  EXPECT_EQ(0, Run("n\nna\nn\n"));
  EXPECT_TRUE(s().modes.jackpot);
  EXPECT_TRUE(s().modes.cursed);
}

TEST_F(DiceModeCommandsTest, LuckStockToggles) {
  static const char kOn[] = "ラックストックシステム起動\n";
  static const char kOff[] = "ラックストックシステム解除\n";
  // Any l line that is not lr, ld or ldc toggles; so does lr while the
  // scrambled log is on.
  EXPECT_EQ(0, Run("l\nl\nlx\nco\nlr\n"));
  EXPECT_EQ(std::string(kOn) + kPrompt + kOff + kPrompt + kOn + kPrompt +
                "暗号化ログ出力モード\n" + kPrompt + kOff + kPrompt,
            Shown());
  EXPECT_FALSE(s().modes.LSS);
}

TEST_F(DiceModeCommandsTest, ModeCommandsLeaveNoTraceInTheLogs) {
  EXPECT_EQ(0, Run("co\nn\nna\no\nl\nlr\n"));
  // Neither the lines nor the messages are logged: only the newline that
  // ends every command.
  EXPECT_EQ("\n\n\n\n\n\n", PlayLog());
  EXPECT_EQ("\n\n\n\n\n\n", Unscrambled());
  EXPECT_EQ(0.0, s().modes.LSP);
}

}  // namespace
}  // namespace nuruka
