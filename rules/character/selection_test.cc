#include "rules/character/selection.h"

#include <gtest/gtest.h>

#include <string>

#include "testing/scripted_random.h"

namespace nuruka {
namespace {

// The positions that a two-dice value picks within a table, for the values
// 2 to 12, by the four ways the game maps them.
constexpr int kFiveWay[11] = {0, 0, 0, 1, 1, 2, 3, 3, 4, 4, 4};
constexpr int kSevenWay[11] = {0, 0, 1, 1, 2, 3, 4, 5, 5, 6, 6};
constexpr int kRdWay[11] = {0, 0, 1, 1, 2, 2, 2, 3, 3, 4, 4};
constexpr int kElevenWay[11] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};

// Every table that a value can choose in, with its first row and the way
// its code maps values: each of the 25 codes, and both tables of the six
// codes that have two.  A value always maps, so no draw is taken.
TEST(ChooseTemplateTest, EveryValueOfEveryTablePicksItsMappedRow) {
  static const struct {
    const char* prefix;  // code and table digit; the value follows
    int first;
    const int* positions;
  } kTables[] = {
      {"hu1", 0, kSevenWay},  {"hu2", 7, kElevenWay},  {"el1", 19, kSevenWay},
      {"el2", 26, kFiveWay},  {"df1", 31, kFiveWay},   {"df2", 36, kFiveWay},
      {"tb1", 41, kFiveWay},  {"tb2", 46, kFiveWay},   {"rf1", 51, kFiveWay},
      {"rf2", 56, kFiveWay},  {"nm1", 61, kFiveWay},   {"nm2", 66, kFiveWay},
      {"rd0", 71, kRdWay},    {"gr0", 76, kFiveWay},   {"dr0", 81, kFiveWay},
      {"dt0", 86, kFiveWay},  {"rm0", 91, kFiveWay},   {"rs0", 96, kFiveWay},
      {"cb0", 101, kFiveWay}, {"bg0", 106, kFiveWay},  {"lo0", 111, kFiveWay},
      {"kn0", 116, kFiveWay}, {"lm0", 121, kFiveWay},  {"mm0", 126, kFiveWay},
      {"rn0", 131, kFiveWay}, {"fy0", 136, kSevenWay}, {"sd0", 143, kFiveWay},
      {"fe0", 148, kFiveWay}, {"fl0", 153, kFiveWay},  {"wl0", 158, kFiveWay},
      {"lv0", 163, kFiveWay},
  };
  ScriptedRandom rng;
  for (const auto& t : kTables) {
    for (int value = 2; value <= 12; ++value) {
      const std::string race = t.prefix + std::to_string(value);
      TemplateChoice choice;
      ASSERT_TRUE(ChooseTemplate(rng, race.c_str(), &choice)) << race;
      EXPECT_EQ(t.first + t.positions[value - 2], choice.row) << race;
    }
  }
  EXPECT_EQ(0u, rng.used());
}

}  // namespace
}  // namespace nuruka
