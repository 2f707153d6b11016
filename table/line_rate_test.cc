#include "table/line_rate.h"

#include <cstdint>
#include <optional>
#include <random>
#include <string>

#include <gtest/gtest.h>

namespace nuruka {
namespace {

// Lines sent at random seconds: whenever a line is refused, RetryAfter
// names the first second at which one is taken, no sooner and no later.
TEST(LineRateTest, RetryAfterIsWhenTheNextLineIsTaken) {
  for (int lines : {1, 3, 20}) {
    LineRate rate(lines, 10);
    std::mt19937 random(static_cast<unsigned>(lines));
    int64_t now = 1767323045;
    int refused = 0;
    for (int i = 0; i < 500; ++i) {
      // Four lines a second on average: past every limit here.
      now += random() % 4 == 0 ? 1 : 0;
      const std::optional<int64_t> retry = rate.RetryAfter("a", now);
      ASSERT_TRUE(retry.has_value());
      if (rate.Take("a", now)) {
        EXPECT_EQ(0, *retry) << lines << " lines, second " << now;
        continue;
      }
      ++refused;
      ASSERT_GT(*retry, 0) << lines << " lines, second " << now;
      ASSERT_LE(*retry, 10);
      // A refused line is not counted: asking again changes nothing.
      EXPECT_FALSE(rate.Take("a", now + *retry - 1));
      EXPECT_TRUE(rate.Take("a", now + *retry));
      now += *retry;
    }
    EXPECT_GT(refused, 0) << lines;
  }
}

TEST(LineRateTest, EachMemberHasTheirOwnWindow) {
  LineRate rate(1, 10);
  EXPECT_TRUE(rate.Take("a", 100));
  EXPECT_FALSE(rate.Take("a", 105));
  EXPECT_TRUE(rate.Take("b", 105));
  EXPECT_EQ(5, rate.RetryAfter("a", 105).value_or(-1));
  rate.Forget("a");
  EXPECT_EQ(0, rate.RetryAfter("a", 105).value_or(-1));
  EXPECT_TRUE(rate.Take("a", 105));
  // No line is ever taken: there is no time to wait for.
  EXPECT_FALSE(LineRate(0, 10).RetryAfter("a", 105).has_value());
}

}  // namespace
}  // namespace nuruka
