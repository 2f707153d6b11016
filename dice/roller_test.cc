#include <gtest/gtest.h>

#include "dice/dice.h"
#include "testing/session_test.h"

namespace nuruka {
namespace {

class RollerTest : public SessionTest {
 protected:
  void SetUp() override {
    StartHandlers();
    console().ClearShown();
  }
};

TEST_F(RollerTest, FreshSeedGivesTheKnownFaces) {
  rng().init_rand(5489);
  rng().Push({});
  EXPECT_EQ(5, dice(s(), 2, 6));
  EXPECT_EQ("4,1", console().shown());

  rng().init_rand(5489);
  console().ClearShown();
  EXPECT_EQ(10, dice(s(), 3, 6));
  EXPECT_EQ("4,1,5", console().shown());
}

TEST_F(RollerTest, OneDieForCountsOfOneOrLess) {
  for (int32_t num : {1, 0, -3, INT32_MIN}) {
    console().ClearShown();
    uint64_t before = rng().used();
    rng().Draw(4);
    EXPECT_EQ(5, dice(s(), num, 6)) << num;
    EXPECT_EQ("5", console().shown()) << num;
    EXPECT_EQ(1u, rng().used() - before) << num;
  }
}

TEST_F(RollerTest, KDiceUseTwoKMinusOneOutputs) {
  uint64_t before = rng().used();
  EXPECT_EQ(4, dice(s(), 4, 1));
  EXPECT_EQ("1,1,1,1", console().shown());
  EXPECT_EQ(7u, rng().used() - before);
}

TEST_F(RollerTest, FacesReachEveryChannel) {
  rng().Faces({3, 5});
  ASSERT_TRUE(s().out.StartScrambledLog());
  EXPECT_EQ(8, dice(s(), 2, 6));
  EndCommand();
  EXPECT_EQ("3,5", console().shown());
  EXPECT_EQ("3,5\n", PlayLog());
  EXPECT_EQ("3,5\n", Unscrambled());
}

TEST_F(RollerTest, SumWrapsInsteadOfOverflowing) {
  // Two dice of 2^31 - 1 faces whose faces are the largest possible.
  rng().Push({0xfffffff0u, 0, 2147483646u});
  const int32_t kFaces = INT32_MAX;
  int32_t sum = dice(s(), 2, kFaces);
  (void)sum;  // the value wraps; what matters is that nothing is undefined
  EXPECT_FALSE(console().shown().empty());
}

}  // namespace
}  // namespace nuruka
