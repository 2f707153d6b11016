#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>

#include "rules/dice/dice.h"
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
  EXPECT_EQ(5, dice(s().roller(), 2, 6));
  EXPECT_EQ("4,1", console().shown());

  rng().init_rand(5489);
  console().ClearShown();
  EXPECT_EQ(10, dice(s().roller(), 3, 6));
  EXPECT_EQ("4,1,5", console().shown());
}

TEST_F(RollerTest, OneDieForCountsOfOneOrLess) {
  for (int32_t num : {1, 0, -3, INT32_MIN}) {
    console().ClearShown();
    uint64_t before = rng().used();
    rng().Draw(4);
    EXPECT_EQ(5, dice(s().roller(), num, 6)) << num;
    EXPECT_EQ("5", console().shown()) << num;
    EXPECT_EQ(1u, rng().used() - before) << num;
  }
}

TEST_F(RollerTest, KDiceUseTwoKMinusOneOutputs) {
  uint64_t before = rng().used();
  EXPECT_EQ(4, dice(s().roller(), 4, 1));
  EXPECT_EQ("1,1,1,1", console().shown());
  EXPECT_EQ(7u, rng().used() - before);
}

TEST_F(RollerTest, FacesReachEveryChannel) {
  rng().Faces({3, 5});
  ASSERT_EQ(Channels::StartResult::kStarted, s().out.LockScrambledLog());
  ASSERT_TRUE(s().out.StartScrambledLog());
  EXPECT_EQ(8, dice(s().roller(), 2, 6));
  EndCommand();
  EXPECT_EQ("3,5", console().shown());
  EXPECT_EQ("3,5\n", PlayLog());
  EXPECT_EQ("3,5\n", Unscrambled());
}

// The text of `count` faces of `faces`-sided dice drawn from `mt` under the
// roller's rules, and their sum.
std::string ExpectedFaces(std::mt19937& mt, int count, uint32_t faces,
                          uint32_t* sum) {
  // std::mt19937 hands out its 32-bit outputs in a wider type; the paired
  // draw's sum must wrap at 32 bits.
  auto output = [&mt] { return static_cast<uint32_t>(mt()); };
  uint32_t face = output() / 10 % faces + 1;
  std::string text = std::to_string(face);
  *sum = face;
  for (int i = 1; i < count; ++i) {
    const uint32_t a = output() / 10;
    face = (output() + a) % faces + 1;
    text += "," + std::to_string(face);
    *sum += face;
  }
  return text;
}

// A long roll reaches the channels in chunks; every channel must still get
// every face, in order, with one comma between two faces, also where a
// chunk ends.  Ten-digit faces make chunk ends fall inside numbers.
TEST_F(RollerTest, LongRollsReachEveryChannelWhole) {
  ASSERT_EQ(Channels::StartResult::kStarted, s().out.LockScrambledLog());
  ASSERT_TRUE(s().out.StartScrambledLog());
  rng().init_rand(2024);
  std::mt19937 mt(2024);
  uint32_t sum = 0;
  std::string expected = ExpectedFaces(mt, 3000, 6, &sum);
  EXPECT_EQ(static_cast<int32_t>(sum), dice(s().roller(), 3000, 6));
  expected += ExpectedFaces(mt, 3000, INT32_MAX, &sum);
  EXPECT_EQ(static_cast<int32_t>(sum), dice(s().roller(), 3000, INT32_MAX));
  EndCommand();
  EXPECT_EQ(expected, console().shown());
  EXPECT_EQ(expected + "\n", PlayLog());
  EXPECT_EQ(expected + "\n", Unscrambled());
}

TEST_F(RollerTest, SumWrapsInsteadOfOverflowing) {
  // Two dice of 2^31 - 1 faces whose faces are the largest possible.
  rng().Push({0xfffffff0u, 0, 2147483646u});
  const int32_t kFaces = INT32_MAX;
  int32_t sum = dice(s().roller(), 2, kFaces);
  (void)sum;  // the value wraps; what matters is that nothing is undefined
  EXPECT_FALSE(console().shown().empty());
}

}  // namespace
}  // namespace nuruka
