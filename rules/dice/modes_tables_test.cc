// Known answers for the constant tables of the dice modes (modes.cc): the
// ラズモ triples and the luck-stock level bounds, entry by entry.  The
// luck-stock face rows are pinned by LuckStockRowsHoldTheirFaces in
// modes_test.cc.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "rules/dice/dice.h"
#include "rules/dice/modes.h"
#include "testing/session_test.h"

namespace nuruka {
namespace {

class DiceModeTablesTest : public SessionTest {
 protected:
  void SetUp() override { StartHandlers(); }
};

// Every one of the 64 outputs / 10 that fire: r picks entry r mod 8 of the
// first table and entry r / 8 of the second.
TEST_F(DiceModeTablesTest, JackpotTriples) {
  static const int kFirst[8][3] = {
      {1, 2, 3}, {1, 2, 4}, {1, 3, 5}, {1, 4, 5},
      {2, 3, 6}, {2, 4, 6}, {3, 5, 6}, {4, 5, 6},
  };
  static const int kSecond[8][3] = {
      {1, 2, 3}, {1, 2, 4}, {1, 3, 5}, {1, 4, 5},
      {2, 3, 5}, {2, 4, 6}, {3, 5, 6}, {4, 5, 6},
  };
  s().modes.jackpot = true;
  for (uint32_t r = 0; r < 64; ++r) {
    const int* a = kFirst[r % 8];
    const int* b = kSecond[r / 8];
    const std::string want = "[" + std::to_string(a[0]) + "," +
                             std::to_string(a[1]) + "," + std::to_string(a[2]) +
                             "," + std::to_string(b[0]) + "," +
                             std::to_string(b[1]) + "," + std::to_string(b[2]);
    rng().Push({10 * r + r % 10});
    console().ClearShown();
    const int32_t sum = dice(s().roller(), 2, 6);
    EXPECT_EQ(want, console().shown()) << "r = " << r;
    EXPECT_EQ(a[0] + a[1] + a[2] + b[0] + b[1] + b[2], sum) << "r = " << r;
  }
}

// Each level's bound: a balance below it is that level, the bound itself
// the next.  The balance moves in halves, so half below is the nearest.
TEST(LuckStockTablesTest, LevelBounds) {
  static const struct {
    int level;
    double below;
  } kBounds[] = {
      {0, -80}, {1, -40}, {2, -20}, {3, -10},
      {4, 10},  {5, 20},  {6, 40},  {7, 80},
  };
  for (const auto& b : kBounds) {
    EXPECT_EQ(b.level, LuckStockLevel(b.below - 0.5)) << b.below - 0.5;
    EXPECT_EQ(b.level + 1, LuckStockLevel(b.below)) << b.below;
  }
}

}  // namespace
}  // namespace nuruka
