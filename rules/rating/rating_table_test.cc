#include "rules/rating/rating_table.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>

#include "rules/data/tables.h"
#include "testing/session_test.h"

namespace nuruka {
namespace {

TEST(RatingTableTest, KeepsTheShapeOfTheGameTable) {
  for (int rating = 0; rating < kRatingRows; ++rating) {
    SCOPED_TRACE("rating " + std::to_string(rating));
    for (int col = 0; col < kRatingColumns; ++col) {
      const int32_t v = d_rate[rating][col];
      SCOPED_TRACE("roll " + std::to_string(col + 3));
      EXPECT_GE(v, 0);
      EXPECT_LE(v, 30);
      if (col > 0) {
        EXPECT_LE(d_rate[rating][col - 1], v) << "row falls";
      }
      if (rating > 0) {
        EXPECT_LE(d_rate[rating - 1][col], v) << "column falls";
      }
      if (rating >= 10) {
        EXPECT_NE(0, v) << "zero above row 9";
      }
    }
  }
  for (int32_t roll = 3; roll <= 12; ++roll) {
    EXPECT_EQ(roll - 2, d_rate[20][roll - 3]) << "row 20, roll " << roll;
  }
}

TEST(RatingTableTest, AnchorRowsAreTheGamesOwn) {
  static const struct {
    int rating;
    int32_t values[10];  // rolls 3 to 12
  } kAnchors[] = {
      {0, {0, 0, 0, 1, 2, 2, 3, 3, 4, 4}},
      {10, {1, 1, 2, 3, 3, 4, 5, 5, 6, 7}},
      {20, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
      {30, {2, 4, 4, 6, 7, 8, 9, 10, 10, 10}},
      {40, {4, 5, 6, 7, 9, 10, 11, 11, 12, 13}},
      {50, {4, 6, 8, 10, 10, 12, 12, 13, 15, 15}},
      {100, {8, 12, 15, 18, 19, 20, 22, 24, 27, 30}},
  };
  for (const auto& anchor : kAnchors) {
    for (int32_t roll = 3; roll <= 12; ++roll) {
      EXPECT_EQ(anchor.values[roll - 3], RatingLookup(anchor.rating, roll))
          << "rating " << anchor.rating << ", roll " << roll;
    }
  }
}

// The rows between the anchors are not typed in but follow the rule that
// the data states: each lies on the straight line between the anchor rows
// around it, column by column, rounded down.
TEST(RatingTableTest, RowsBetweenAnchorsLieOnTheLineBetweenThem) {
  static const int kAnchorRows[] = {0, 10, 20, 30, 40, 50, 100};
  // Rounded down, also below zero (a falling column would give a negative
  // step, which integer division would round towards zero).
  auto floor_div = [](int a, int b) { return a / b - (a % b != 0 && a < 0); };
  for (size_t k = 0; k + 1 < std::size(kAnchorRows); ++k) {
    const int low = kAnchorRows[k];
    const int high = kAnchorRows[k + 1];
    for (int rating = low + 1; rating < high; ++rating) {
      for (int col = 0; col < kRatingColumns; ++col) {
        const int from = d_rate[low][col];
        const int to = d_rate[high][col];
        const int want =
            from + floor_div((to - from) * (rating - low), high - low);
        EXPECT_EQ(want, d_rate[rating][col])
            << "rating " << rating << ", roll " << col + 3;
      }
    }
  }
}

TEST(RatingTableTest, InRatingTableIsExactlyTheTable) {
  EXPECT_TRUE(InRatingTable(0, 3));
  EXPECT_TRUE(InRatingTable(100, 12));
  EXPECT_FALSE(InRatingTable(-1, 7));
  EXPECT_FALSE(InRatingTable(101, 7));
  EXPECT_FALSE(InRatingTable(20, 2));
  EXPECT_FALSE(InRatingTable(20, 13));
  EXPECT_FALSE(InRatingTable(INT32_MIN, INT32_MAX));
}

class CheckCommandTest : public SessionTest {};

TEST_F(CheckCommandTest, PrintsRollAndValueOrAnErrorMarker) {
  static const struct {
    const char* line;
    const char* shown;
  } kCases[] = {
      {"c20d7\n", "[7:5]\n"},
      {"c0d3\n", "[3:0]\n"},
      {"c100d12\n", "[12:30]\n"},
      {"c20d12\n", "[12:10]\n"},
      {"c10d9\n", "[9:5]\n"},
      {"c+20d+7 and more\n", "[7:5]\n"},
      // Outside the table.
      {"c20d2\n", "[エラー]\n"},
      {"c20d13\n", "[エラー]\n"},
      {"c101d7\n", "[エラー]\n"},
      {"c-5d7\n", "[エラー]\n"},
      {"c2147483648d7\n", "[エラー]\n"},  // wraps to -2147483648
      {"c4294967316d7\n", "[7:5]\n"},     // numbers wrap at 32 bits: 20
      // Not both numbers.
      {"c20\n", "[エラー]\n"},
      {"cd7\n", "[エラー]\n"},
      {"c20 d7\n", "[エラー]\n"},
      {"c\n", "[エラー]\n"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.line);
    NewSession();
    EXPECT_EQ(0, Run(c.line));
    EXPECT_EQ(std::string(c.shown) + kPrompt, Shown());
    // Each session of this test starts a play log of its own.
    EXPECT_EQ(std::string(c.line) + c.shown + "\n",
              ReadFile(s().out.filename()));
  }
}

TEST_F(CheckCommandTest, ErrorMarkerIsCp932) {
  StartHandlers();
  check(s().out, 20, 2);
  EndCommand();
  EXPECT_EQ("\x5b\x83\x47\x83\x89\x81\x5b]\n\n", PlayLog());  // [エラー]
}

// The scrambled log records that a lookup was asked for, never its answer.
TEST_F(CheckCommandTest, ScrambledLogGetsOnlyTheLine) {
  EXPECT_EQ(0, Run("co\nc20d7\nc20\n"));
  EXPECT_EQ("暗号化ログ出力モード\n" + std::string(kPrompt) + "[7:5]\n" +
                kPrompt + "[エラー]\n" + kPrompt,
            Shown());
  EXPECT_EQ("\nc20d7\n\nc20\n\n", Unscrambled());
}

}  // namespace
}  // namespace nuruka
