#include "front/odds/odds_at.h"

#include <gtest/gtest.h>

#include <string>

namespace nuruka {
namespace {

// Counted by hand, in 36ths and 1296ths of two and four dice.
TEST(OddsAtTest, ChancesCountedByHand) {
  static const struct {
    const char* line;
    int32_t total;
    double at_least;
    double equal;
  } kCases[] = {
      {"2d6", 7, 21.0 / 36, 6.0 / 36},
      {"2d6", 12, 1.0 / 36, 1.0 / 36},
      {"2d6", 13, 0, 0},  // above every total
      {"2d6", 1, 1, 0},   // below them all
      {"2d6+3", 10, 21.0 / 36, 6.0 / 36},
      // r0 gives 0 0 0 1 2 2 3 3 4 4 for rolls 3 to 12, and 0 for a 2:
      // 2 for a 7 or an 8, 2 or more for 7 and up, 0 for 5 and below.
      {"r0", 2, 21.0 / 36, 11.0 / 36},
      {"r0", 0, 1, 10.0 / 36},
      // r0@12 rolls again on a 12 only (4, then what the second roll
      // gives): exactly 5 is a 12 then a 6; 5 or more a 12 then 6 or up;
      // exactly 4 an 11, or a 12 then 5 or below.
      {"r0@12", 5, 26.0 / 1296, 5.0 / 1296},
      {"r0@12", 4, 2.0 / 36 + 36.0 / 1296, 2.0 / 36 + 10.0 / 1296},
  };
  for (const auto& c : kCases) {
    LineOdds odds;
    ASSERT_EQ(OddsStatus::kOk, ComputeOdds(c.line, &odds)) << c.line;
    const ChancesAt at = OddsAt(odds, c.total);
    EXPECT_EQ(c.total, at.total);
    EXPECT_NEAR(c.at_least, at.at_least, 1e-12) << c.line << " at " << c.total;
    EXPECT_NEAR(c.equal, at.equal, 1e-12) << c.line << " at " << c.total;
  }
}

TEST(OddsAtTest, Text) {
  LineOdds odds;
  ASSERT_EQ(OddsStatus::kOk, ComputeOdds("2d6", &odds));
  EXPECT_EQ("合計 7 以上: 58.33%　ちょうど 7: 16.67%",
            ChancesAtText(OddsAt(odds, 7)));
  EXPECT_EQ("合計 -1 以上: 100%　ちょうど -1: 0%",
            ChancesAtText(OddsAt(odds, -1)));
}

TEST(OddsAtTest, ReadsTargetTotals) {
  static const struct {
    const char* text;
    bool ok;
    int32_t total;
  } kCases[] = {
      {"15", true, 15},
      {"-3", true, -3},
      {"+7", true, 7},
      {" 8 ", true, 8},
      {"１５", true, 15},        // full-width, as an input method types it
      {"\xE3\x80\x80" "9", true, 9},  // U+3000 before it
      {"2147483647", true, 2147483647},
      {"-2147483648", true, -2147483647 - 1},
      {"2147483648", false, 0},
      {"99999999999", false, 0},
      {"", false, 0},
      {"-", false, 0},
      {"1.5", false, 0},
      {"7x", false, 0},
      {"1 2", false, 0},
  };
  for (const auto& c : kCases) {
    int32_t total = 0;
    EXPECT_EQ(c.ok, ReadTargetTotal(c.text, &total)) << c.text;
    if (c.ok) {
      EXPECT_EQ(c.total, total) << c.text;
    }
  }
}

// What is left out of each end adds up to less than the tail, and one
// total more would not.
TEST(OddsAtTest, KeptTotalsLeaveLessThanTheTail) {
  for (const char* line : {"2d6", "r20@10", "k0@3", "1d1000", "7"}) {
    LineOdds odds;
    ASSERT_EQ(OddsStatus::kOk, ComputeOdds(line, &odds)) << line;
    std::size_t first = 0;
    std::size_t last = 0;
    KeptTotals(odds, 1e-4, &first, &last);
    ASSERT_LE(first, last) << line;
    double below = 0;
    for (std::size_t i = 0; i < first; ++i) below += odds.totals[i].equal;
    const double above =
        last + 1 < odds.totals.size() ? odds.totals[last + 1].at_least : 0;
    EXPECT_LT(below, 1e-4) << line;
    EXPECT_LT(above, 1e-4) << line;
    if (first < last) {
      EXPECT_GE(below + odds.totals[first].equal, 1e-4) << line;
      EXPECT_GE(odds.totals[last].at_least, 1e-4) << line;
    }
  }
}

}  // namespace
}  // namespace nuruka
