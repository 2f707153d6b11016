// A rating term of an expression, a rating roll and the lookup command must
// read the same value for every rating and roll of the table.
#include <gtest/gtest.h>

#include <string>

#include "rules/expression/expr.h"
#include "rules/rating/rating_roll.h"
#include "rules/rating/rating_table.h"
#include "testing/session_test.h"

namespace nuruka {
namespace {

class RatingAgreementTest : public SessionTest {
 protected:
  std::string Shown(void (*handler)(const Roller&, const char*),
                    const std::string& line) {
    console().ClearShown();
    handler(s().roller(), line.c_str());
    return console().shown();
  }
};

TEST_F(RatingAgreementTest, TermsRollsAndLookupsReadTheSameValue) {
  StartHandlers();
  for (int32_t rating = kMinRating; rating <= kMaxRating; ++rating) {
    for (int32_t roll = kMinRoll; roll <= kMaxRoll; ++roll) {
      const std::string r = std::to_string(rating);
      const std::string n = std::to_string(roll);
      const std::string v = std::to_string(RatingLookup(rating, roll));
      SCOPED_TRACE("rating " + r + ", roll " + n);

      EXPECT_EQ("[" + n + ":" + v + "]=" + v, Shown(read, r + "c" + n + "\n"));

      console().ClearShown();
      check(s().out, rating, roll);
      EXPECT_EQ("[" + n + ":" + v + "]\n", console().shown());

      const uint32_t a = roll > 6 ? 6 : roll - 1;
      const uint32_t b = static_cast<uint32_t>(roll) - a;
      rng().Faces({a, b});
      EXPECT_EQ("[" + std::to_string(a) + "," + std::to_string(b) + ":" + v +
                    "]+0=" + v,
                Shown(rate, "r" + r + "\n"));
    }
  }
}

}  // namespace
}  // namespace nuruka
