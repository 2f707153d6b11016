#include "rules/rating/rating_roll.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rules/rating/rating_table.h"
#include "testing/session_test.h"

namespace nuruka {
namespace {

using Rolls = std::vector<std::vector<uint32_t>>;

class RatingRollTest : public SessionTest {
 protected:
  void Script(const Rolls& rolls) {
    for (const auto& faces : rolls) rng().Faces(faces);
  }

  // What rate() shows on the console for `line`.
  std::string Rate(const char* line) {
    console().ClearShown();
    rate(s().roller(), line);
    return console().shown();
  }

  struct Case {
    const char* line;
    Rolls rolls;
    std::string output;
  };
  void Check(const std::vector<Case>& cases) {
    StartHandlers();
    for (const auto& c : cases) {
      Script(c.rolls);
      EXPECT_EQ(c.output, Rate(c.line)) << c.line;
      EXPECT_EQ(0u, rng().left()) << c.line << ": faces left over";
    }
  }
};

std::string Row(int32_t rating, int32_t roll) {
  return std::to_string(RatingLookup(rating, roll));
}

TEST_F(RatingRollTest, WorkedExamples) {
  Check({
      {"r20@10c2+3\n",
       {{4, 5}, {6, 6}, {1, 3}},
       "[4,5+2:9][6,6:10][1,3:2]<クリティカル×2>+3=24"},
      {"k20@11\n",
       {{5, 6}, {6, 6}, {2, 3}},
       "[5,6:9][6,6:10][2,3:6]<クリティカル×2>+0=25"},
  });
}

TEST_F(RatingRollTest, FailuresCriticalsAndBonus) {
  Check({
      {"r20\n", {{6, 6}}, "[6,6:10]+0=10"},  // no @: no critical
      {"\n", {{3, 4}}, "[3,4:2]+0=2"},       // rating 0
      // A 2 fails outright at once, and adds nothing after a critical.
      {"r30c3\n", {{1, 1}}, "[1,1:自動失敗]+0=0"},
      {"r20@8\n", {{4, 4}, {1, 1}}, "[4,4:6][1,1:0]<クリティカル×1>+0=6"},
      // The bonus counts on the first roll only, capped at 12, and the
      // capped 12 is a critical like any 12.
      {"r0c5\n", {{6, 6}}, "[6,6+5:4]+0=4"},
      {"r0c20@12\n", {{1, 2}, {3, 4}}, "[1,2+20:4][3,4:2]<クリティカル×1>+0=6"},
      {"r20c2147483647\n", {{3, 4}}, "[3,4+2147483647:10]+0=10"},
      {"r20c4294967295\n", {{3, 4}}, "[3,4:5]+0=5"},  // bonus -1: none
      // Critical values.
      {"r20@12\n", {{6, 6}, {5, 6}}, "[6,6:10][5,6:9]<クリティカル×1>+0=19"},
      {"r20@3\n",
       {{1, 2}, {2, 2}, {1, 1}},
       "[1,2:1][2,2:2][1,1:0]<クリティカル×2>+0=3"},
      {"r20@12@5\n", {{3, 3}, {1, 1}}, "[3,3:4][1,1:0]<クリティカル×1>+0=4"},
      // Below 3 counts as 3, so a 2 still ends the chain.
      {"r20@\n", {{1, 2}, {1, 1}}, "[1,2:1][1,1:0]<クリティカル×1>+0=1"},
      {"r20@0\n", {{1, 2}, {1, 1}}, "[1,2:1][1,1:0]<クリティカル×1>+0=1"},
      {"r20@2\n", {{1, 2}, {1, 1}}, "[1,2:1][1,1:0]<クリティカル×1>+0=1"},
      {"r20@4294967295\n",
       {{6, 6}, {1, 1}},
       "[6,6:10][1,1:0]<クリティカル×1>+0=10"},
      // Letters select a number without clearing it.
      {"r1r0\n", {{3, 4}}, "[3,4:3]+0=3"},
      {"r2k0@12\n", {{6, 6}, {3, 4}}, "[6,6:10][3,4:7]<クリティカル×1>+0=17"},
      {"r 20 + 3 R x\n", {{3, 4}}, "[3,4:5]+3=8"},
  });
}

TEST_F(RatingRollTest, RatingStaysOnTheTable) {
  Check({
      {"k95@12\n",
       {{6, 6}, {6, 6}, {1, 2}},
       "[6,6:" + Row(95, 12) + "][6,6:30][1,2:8]<クリティカル×2>+0=" +
           std::to_string(RatingLookup(95, 12) + 38)},
      {"r101\n", {{6, 6}}, "[6,6:30]+0=30"},
      {"r4294967295\n", {{6, 6}}, "[6,6:4]+0=4"},  // rating -1 reads row 0
      {"k150@12\n",
       {{6, 6}, {6, 6}, {1, 2}},
       "[6,6:30][6,6:30][1,2:8]<クリティカル×2>+0=68"},
      {"k2147483647@12\n",
       {{6, 6}, {3, 4}},
       "[6,6:30][3,4:19]<クリティカル×1>+0=49"},
      {"k4294967286@12\n",  // -10 rises to 0
       {{6, 6}, {6, 6}, {3, 4}},
       "[6,6:4][6,6:4][3,4:3]<クリティカル×2>+0=11"},
  });
}

// The head term keeps its own sign and shows it; later terms are folded
// into it, so the net modifier may carry a second sign.
TEST_F(RatingRollTest, FoldsModifiers) {
  static const struct {
    const char* line;
    const char* tail;  // after [3,4:5]
  } kCases[] = {
      {"r20+1+2+3\n", "+6=11"},
      {"r20-1-2\n", "-3=2"},
      {"r20+3-5\n", "+-2=3"},
      {"r20-3+5\n", "--2=7"},
      {"r20+0-5\n", "-5=0"},
      {"r20++5\n", "+5=10"},
      {"r20+5-\n", "+5=10"},
      {"r20-\n", "-0=5"},
      {"r20+3@12-1\n", "+2=7"},  // a letter between terms
      {"r20+2147483647+1\n", "+-2147483648=-2147483643"},
      {"r20-2147483648\n", "--2147483648=-2147483643"},
      {"r20+4294967295\n", "+-1=4"},
  };
  StartHandlers();
  for (const auto& c : kCases) {
    rng().Faces({3, 4});
    EXPECT_EQ(std::string("[3,4:5]") + c.tail, Rate(c.line)) << c.line;
  }
  rng().Faces({3, 4});
  EXPECT_EQ("[3,4:2]-5=-3", Rate("r-5\n"));  // rating 0, modifier -5
}

TEST_F(RatingRollTest, TextsAreCp932) {
  StartHandlers();
  rng().Faces({1, 1});
  rate(s().roller(), "r20@12\n");
  EndCommand();
  // 自動失敗
  EXPECT_EQ("[1,1:\x8e\xa9\x93\xae\x8e\xb8\x94\x73]+0=0\n", PlayLog());
  rng().Faces({6, 6});
  rng().Faces({1, 2});
  EXPECT_EQ(
      "[6,6:10][1,2:1]<\x83\x4e\x83\x8a\x83\x65\x83\x42\x83\x4a\x83\x8b"
      "\x81\x7e"
      "1>+0=11",  // クリティカル×
      Rate("r20@12\n"));
}

// The scrambled log keeps the line, the bare faces of each roll and the
// end-of-command newline: the rating roll's own texts stay out of it.
TEST_F(RatingRollTest, ScrambledLogSeesOnlyTheFaces) {
  rng().Faces({3, 4});
  rng().Faces({6, 6});
  rng().Faces({1, 2});
  EXPECT_EQ(0, Run("co\nr10\nr10@12\n"));
  EXPECT_EQ("暗号化ログ出力モード\n" + std::string(kPrompt) + "[3,4:3]+0=3" +
                kPrompt + "[6,6:7][1,2:1]<クリティカル×1>+0=8" + kPrompt,
            Shown());
  EXPECT_EQ("\nr10\n[3,4:3]+0=3\nr10@12\n[6,6:7][1,2:1]<クリティカル×1>+0=8\n",
            PlayLog());
  EXPECT_EQ("\nr10\n3,4\nr10@12\n6,61,2\n", Unscrambled());
}

// A ラズモ roll (the mode's own six faces, up to 30) counts 12 for every
// twelve it holds; the rest is looked up, and a rest of 1 or 2 adds 0.
// An output x below 640 fires the mode with triples r mod 8 and r / 8 of
// r = x / 10.
TEST_F(RatingRollTest, JackpotRollsHoldSeveralTwelves) {
  StartHandlers();
  s().modes.jackpot = true;
  static const struct {
    uint32_t output;
    const char* line;
    const char* shown;
  } kCases[] = {
      {630, "r20\n", "[[4,5,6,4,5,6:10+10+4]+0=24"},  // 30
      {60, "r20\n", "[[3,5,6,1,2,3:10+6]+0=16"},      // 20
      {80, "r20\n", "[[1,2,3,1,2,4:10+0]+0=10"},      // 13
      {310, "r20\n", "[[4,5,6,1,4,5:10+10+0]+0=20"},  // 25
      {630, "r20c1\n", "[[4,5,6,4,5,6+1:10]+0=10"},   // the bonus caps it
  };
  for (const auto& c : kCases) {
    rng().Push({c.output});
    EXPECT_EQ(c.shown, Rate(c.line)) << c.output;
  }
  // The rest of 8 still leaves a 12 for the critical test.
  rng().Push({60, 640});  // 640: the mode lets the second roll go
  rng().Faces({1, 2});
  EXPECT_EQ("[[3,5,6,1,2,3:10+6][1,2:1]<クリティカル×1>+0=17",
            Rate("r20@12\n"));
  EXPECT_EQ(0u, rng().left());
}

// Copies of a chain that roll on alike are equal, whatever dice took them
// there: the odds follow such branches as one.
TEST(RatingChainTest, EqualWhenEveryRollToComeCountsAlike) {
  RatingChain bonus(ReadRatingRequest("r20@10c2"));
  RatingChain plain(ReadRatingRequest("r20@10"));
  EXPECT_NE(bonus, plain);  // the bonus is still to come
  bonus.Next(12);
  plain.Next(10);
  EXPECT_EQ(bonus, plain);  // both went on; the bonus is spent
  RatingChain ended = plain;
  ended.Next(5);
  EXPECT_NE(ended, plain);
  RatingChain rising(ReadRatingRequest("k20@10"));
  RatingChain after = rising;
  after.Next(11);
  EXPECT_NE(rising, after);  // a roll later, a row higher
}

TEST(RatingChainTest, CriticalValueIsThreeAtLeast) {
  static const struct {
    const char* line;
    int32_t critical;
  } kCases[] = {
      {"r20@10", 10}, {"r20@3", 3}, {"r20@2", 3}, {"r20@", 3},
      {"r20@4294967295", 3}, {"r20", 13}, {"r20@99", 99},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(c.critical, RatingChain(ReadRatingRequest(c.line)).critical())
        << c.line;
  }
}

}  // namespace
}  // namespace nuruka
