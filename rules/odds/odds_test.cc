#include "rules/odds/odds.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "rules/odds/distribution.h"
#include "rules/rating/rating_table.h"

namespace nuruka {
namespace {

LineOdds OddsOf(const char* line) {
  LineOdds odds;
  EXPECT_EQ(OddsStatus::kOk, ComputeOdds(line, &odds)) << line;
  return odds;
}

// total -> chance, from the table.
std::map<int32_t, double> Chances(const LineOdds& odds) {
  std::map<int32_t, double> chances;
  for (const TotalOdds& t : odds.totals) chances[t.total] = t.equal;
  return chances;
}

// Two plain dice: the number of ways to throw `total` (2 to 12) out of 36.
int Ways(int total) { return total <= 7 ? total - 1 : 13 - total; }

TEST(OddsTest, ChancesAddUpToOne) {
  for (const char* line :
       {"r0", "r100@3", "k0@3", "r20@12c10-5", "2d6", "1000d6",
        "r20@10c2+3", "k30@11-2", "3d6+2d6-1d10+4", "20c10+2d6", "1d100000",
        "10-2d6", "2147483645+1d6"}) {
    const LineOdds odds = OddsOf(line);
    ChanceSum sum;
    for (const TotalOdds& t : odds.totals) sum.Add(t.equal);
    EXPECT_NEAR(1.0, sum.value(), 1e-12) << line;
    EXPECT_NEAR(1.0, sum.value() + odds.cut, 1e-14) << line;
    EXPECT_LT(odds.cut, kChainCut) << line;
    ChanceSum criticals;
    criticals.Add(odds.cut);
    for (double p : odds.criticals) criticals.Add(p);
    EXPECT_NEAR(1.0, criticals.value(), 1e-14) << line;
    // P(>= total) starts at 1, and each step down is that total's chance
    // (give or take the cut, which the low totals' P(>= total) include).
    ASSERT_FALSE(odds.totals.empty()) << line;
    EXPECT_EQ(1.0, odds.totals.front().at_least) << line;
    for (std::size_t i = 0; i + 1 < odds.totals.size(); ++i) {
      const TotalOdds& t = odds.totals[i];
      EXPECT_LT(t.total, odds.totals[i + 1].total) << line;
      EXPECT_NEAR(t.equal, t.at_least - odds.totals[i + 1].at_least,
                  1e-14 + odds.cut)
          << line << " at " << t.total;
    }
  }
}

// r0 without a critical is two dice read off row 0 of the table; a 2 is an
// automatic failure, worth nothing.
TEST(OddsTest, RatingWithoutCriticalIsTwoDiceThroughOneRow) {
  std::map<int32_t, double> expected;
  expected[0] += Ways(2) / 36.0;
  for (int roll = 3; roll <= 12; ++roll) {
    expected[RatingLookup(0, roll)] += Ways(roll) / 36.0;
  }
  const LineOdds odds = OddsOf("r0");
  const std::map<int32_t, double> chances = Chances(odds);
  ASSERT_EQ(expected.size(), chances.size());
  for (const auto& [total, chance] : expected) {
    EXPECT_NEAR(chance, chances.at(total), 1e-15) << total;
  }
  // Row 0 reads 0 0 0 1 2 2 3 3 4 4 for the rolls 3 to 12.
  EXPECT_NEAR(10 / 36.0, chances.at(0), 1e-15);
  EXPECT_NEAR(11 / 36.0, chances.at(2), 1e-15);
  EXPECT_NEAR(1 / 36.0, odds.automatic_failure, 1e-15);
  EXPECT_EQ(std::vector<double>{1.0}, odds.criticals);
  EXPECT_EQ(0.0, odds.cut);
}

TEST(OddsTest, ExpressionsByHand) {
  static const struct {
    const char* line;
    std::map<int32_t, double> chances;
  } kCases[] = {
      {"2d6+3", {{5, 1 / 36.0}, {6, 2 / 36.0}, {7, 3 / 36.0}, {8, 4 / 36.0},
                 {9, 5 / 36.0}, {10, 6 / 36.0}, {11, 5 / 36.0},
                 {12, 4 / 36.0}, {13, 3 / 36.0}, {14, 2 / 36.0},
                 {15, 1 / 36.0}}},
      {"1d6-1d6+0", {{-5, 1 / 36.0}, {-4, 2 / 36.0}, {-3, 3 / 36.0},
                     {-2, 4 / 36.0}, {-1, 5 / 36.0}, {0, 6 / 36.0},
                     {1, 5 / 36.0}, {2, 4 / 36.0}, {3, 3 / 36.0},
                     {4, 2 / 36.0}, {5, 1 / 36.0}}},
      // A missing or 0 count is two dice, -1 dice one; no faces is six.
      {"d", {{2, 1 / 36.0}, {3, 2 / 36.0}, {4, 3 / 36.0}, {5, 4 / 36.0},
             {6, 5 / 36.0}, {7, 6 / 36.0}, {8, 5 / 36.0}, {9, 4 / 36.0},
             {10, 3 / 36.0}, {11, 2 / 36.0}, {12, 1 / 36.0}}},
      {"4294967295d+1", {{2, 1 / 6.0}, {3, 1 / 6.0}, {4, 1 / 6.0},
                         {5, 1 / 6.0}, {6, 1 / 6.0}, {7, 1 / 6.0}}},
      {"3d2", {{3, 1 / 8.0}, {4, 3 / 8.0}, {5, 3 / 8.0}, {6, 1 / 8.0}}},
      // A rating term is its table value; outside the table it adds nothing.
      {"20c10+1d2", {{9, 0.5}, {10, 0.5}}},
      {"5c2+3", {{3, 1.0}}},
      {"2D6", {{26, 1.0}}},
      // Totals wrap at 32 bits, as the roll shows them.
      {"2147483646+1d3", {{2147483647, 1 / 3.0}, {-2147483647 - 1, 1 / 3.0},
                          {-2147483647, 1 / 3.0}}},
  };
  for (const auto& c : kCases) {
    const LineOdds odds = OddsOf(c.line);
    const std::map<int32_t, double> chances = Chances(odds);
    ASSERT_EQ(c.chances.size(), chances.size()) << c.line;
    for (const auto& [total, chance] : c.chances) {
      ASSERT_EQ(1u, chances.count(total)) << c.line << " lacks " << total;
      EXPECT_NEAR(chance, chances.at(total), 1e-15) << c.line << " " << total;
    }
    EXPECT_EQ(0.0, odds.automatic_failure) << c.line;
  }
  const LineOdds two_dice = OddsOf("2d6+3");
  EXPECT_NEAR(10.0, two_dice.mean, 1e-13);
  EXPECT_NEAR(std::sqrt(35.0 / 6.0), two_dice.deviation, 1e-13);
}

// r20@12 goes on only on a 12: n criticals have the chance (1/36)^n (35/36),
// and the chain is followed until (1/36)^n falls below the cut, at n = 9.
TEST(OddsTest, CutsTheChainWhereWhatIsLeftIsBelowTheCut) {
  const LineOdds odds = OddsOf("r20@12");
  ASSERT_EQ(9u, odds.criticals.size());
  double mean_criticals = 0;
  for (int n = 0; n < 9; ++n) {
    const double chance = std::pow(1 / 36.0, n) * 35 / 36.0;
    EXPECT_NEAR(chance, odds.criticals[n], 1e-15 * chance) << n;
    mean_criticals += n * chance;
  }
  EXPECT_NEAR(std::pow(1 / 36.0, 9), odds.cut, 1e-29);
  EXPECT_NEAR(mean_criticals, odds.mean_criticals, 1e-16);
  // Every 12 adds 10 on row 20, and the roll that ends the chain its own
  // value (roll - 2; a 2 nothing): 19 is one critical and then an 11.
  EXPECT_NEAR(2 / (36.0 * 36.0), Chances(odds).at(19), 1e-17);
}

TEST(OddsTest, LinesThatAreNoRollOrTooLarge) {
  static const struct {
    const char* line;
    OddsStatus status;
    int64_t dice;
    int64_t totals;
  } kCases[] = {
      {"c20d7", OddsStatus::kNotARoll, 0, 0},  // the lookup command
      {"", OddsStatus::kNotARoll, 0, 0},
      {" 2d6", OddsStatus::kNotARoll, 0, 0},
      {"R20", OddsStatus::kNotARoll, 0, 0},
      {"x", OddsStatus::kNotARoll, 0, 0},
      {"ld", OddsStatus::kNotARoll, 0, 0},
      {"1001d6", OddsStatus::kTooManyDice, 1001, 5006},
      {"500d6+1d2-501d6", OddsStatus::kTooManyDice, 1002, 5007},
      {"1d100001", OddsStatus::kTooManyTotals, 1, 100001},
      {"2d2147483647", OddsStatus::kTooManyTotals, 2, 4294967293},
      {"1000d6", OddsStatus::kOk, 1000, 5001},
      {"1d100000", OddsStatus::kOk, 1, 100000},
  };
  for (const auto& c : kCases) {
    LineOdds odds;
    EXPECT_EQ(c.status, ComputeOdds(c.line, &odds)) << c.line;
    EXPECT_EQ(c.dice, odds.dice) << c.line;
    EXPECT_EQ(c.totals, odds.total_count) << c.line;
  }
}

TEST(OddsTest, ReadsTheLineAsTheRollDoes) {
  LineOdds odds = OddsOf("k2r0@9c3+3-5\n");
  EXPECT_EQ(LineOdds::Kind::kRating, odds.kind);
  EXPECT_TRUE(odds.request.rising);
  EXPECT_EQ(20, odds.request.rating);
  EXPECT_EQ(9, odds.request.critical);
  EXPECT_EQ(3, odds.request.bonus);
  EXPECT_FALSE(odds.request.minus);  // +3-5: the head's sign, net -2
  EXPECT_EQ(4294967294u, odds.request.modifier);
  odds = OddsOf("3d6+20c10-4");
  ASSERT_EQ(3u, odds.terms.size());
  EXPECT_EQ(ExprTerm::Kind::kDice, odds.terms[0].kind);
  EXPECT_EQ(ExprTerm::Kind::kRating, odds.terms[1].kind);
  EXPECT_EQ(~0u, odds.terms[2].sign);
}

}  // namespace
}  // namespace nuruka
