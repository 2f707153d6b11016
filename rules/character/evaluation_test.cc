#include "rules/character/evaluation.h"

#include <gtest/gtest.h>

namespace nuruka {
namespace {

// The game's point-evaluation tables, index 0 first; a roll is scored by the
// entry whose index is the roll.  The entries below the lowest roll are
// never read but belong to the tables all the same.
TEST(EvaluationTest, TablesHoldTheGamesScores) {
  static const int kHyoka1[] = {-15, -10, -5, 0, 10, 20};
  static const int kHyoka2[] = {0,  -30, -25, -20, -15, -10,
                                -5, 0,   10,  20,  40,  70};
  // The game's table goes on to an entry for 11: the byte 0xA0, which as a
  // signed byte is -96.  nuruka scores an 11 at 160 instead, above the 100
  // of a 10 (HighestRollsScoreAboveTheRollBelow in generator_test.cc).
  static const int kHyokaB[] = {0, -100, -80, -60, -40, -20,
                                0, 20,   40,  60,  100};
  static const struct {
    const char* name;
    const int* want;
    const int* table;
    int entries;
  } kTables[] = {
      {"Hyoka1", kHyoka1, Hyoka1, 6},
      {"Hyoka2", kHyoka2, Hyoka2, 12},
      {"HyokaB", kHyokaB, HyokaB, 11},
  };
  for (const auto& t : kTables) {
    for (int i = 0; i < t.entries; ++i) {
      EXPECT_EQ(t.want[i], t.table[i]) << t.name << "[" << i << "]";
    }
  }
}

}  // namespace
}  // namespace nuruka
