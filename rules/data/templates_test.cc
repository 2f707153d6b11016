#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "rules/data/tables.h"

namespace nuruka {
namespace {

// Lowest and highest value of one base value over the whole table, and the
// rows that hold each.  Character creation relies on where the extremes sit,
// so the test pins the rows, not just the numbers.
struct Extremes {
  int min = 100, max = -1;
  std::set<int> min_rows, max_rows;

  void Add(int row, int value) {
    if (value < min) {
      min = value;
      min_rows.clear();
    }
    if (value == min) min_rows.insert(row);
    if (value > max) {
      max = value;
      max_rows.clear();
    }
    if (value == max) max_rows.insert(row);
  }
};

TEST(TemplatesTest, ValuesStayInRangeAndExtremesSitOnTheirRows) {
  Extremes tech, body, mind;
  for (int i = 0; i < kTemplateRows; ++i) {
    const C_CHAR& r = kTemplates[i].record;
    SCOPED_TRACE("row " + std::to_string(i));
    for (int v : {r.tech, r.body, r.mind}) {
      EXPECT_GE(v, 0);
      EXPECT_LE(v, 17);
    }
    for (int n : {r.a, r.b, r.c, r.d, r.e, r.f}) {
      EXPECT_TRUE(n == 1 || n == 2) << n;
    }
    tech.Add(i, r.tech);
    body.Add(i, r.body);
    mind.Add(i, r.mind);
  }
  EXPECT_EQ(tech.max, 17);
  EXPECT_EQ(tech.max_rows, (std::set<int>{144}));
  EXPECT_EQ(body.max, 15);
  EXPECT_EQ(body.max_rows, (std::set<int>{62}));
  EXPECT_EQ(body.min, 0);
  EXPECT_EQ(body.min_rows, (std::set<int>{76, 80, 154, 155}));
  EXPECT_EQ(mind.max, 16);
  EXPECT_EQ(mind.max_rows, (std::set<int>{92}));
  EXPECT_EQ(mind.min, 3);
  EXPECT_EQ(mind.min_rows, (std::set<int>{144, 147}));
}

TEST(TemplatesTest, FixedRowsHoldTheirTextsAndBaseValues) {
  struct Case {
    int row;
    const char* race;
    const char* birth;
    int tech, body, mind;
  };
  const Case kCases[] = {
      {0, "人間Ⅰ", "魔動機師", 8, 4, 9},
      {3, "人間Ⅰ", "一般人", 7, 7, 7},
      {7, "人間Ⅱ", "斥候", 10, 6, 5},
      {18, "人間", "冒険者", 7, 7, 7},
      {19, "エルフⅠ", "剣士", 12, 5, 9},
      {20, "エルフⅠ", "射手", 13, 5, 8},
      {62, "ナイトメアⅠ", "戦士", 7, 15, 8},
      {76, "グラスランナーⅡ", "盗人", 13, 0, 12},
      {92, "ラミア", "操霊術士", 8, 7, 16},
      {136, "妖精", "光妖精", 7, 8, 10},
      {144, "シャドウ", "剣士", 17, 7, 3},
      {167, "ラルヴァ", "軽戦士", 14, 7, 10},
  };
  for (const Case& c : kCases) {
    const C_CHAR& r = kTemplates[c.row].record;
    SCOPED_TRACE("row " + std::to_string(c.row));
    EXPECT_STREQ(r.race, c.race);
    EXPECT_STREQ(r.birth, c.birth);
    EXPECT_EQ(r.tech, c.tech);
    EXPECT_EQ(r.body, c.body);
    EXPECT_EQ(r.mind, c.mind);
  }
}

// The texts are written to the console and the logs as they are, so their
// exact CP932 bytes matter; escapes keep this test independent of the
// build's conversion of the texts.
TEST(TemplatesTest, TextsAreCp932Bytes) {
  // 人間Ⅰ / 魔動機師: Ⅰ is 87 54.
  EXPECT_STREQ(kTemplates[0].record.race, "\x90\x6c\x8a\xd4\x87\x54");
  EXPECT_STREQ(kTemplates[0].record.birth, "\x96\x82\x93\xae\x8b\x40\x8e\x74");
  // 人間Ⅱ: Ⅱ is 87 55.
  EXPECT_STREQ(kTemplates[7].record.race, "\x90\x6c\x8a\xd4\x87\x55");
  // ラルヴァ / 軽戦士.
  EXPECT_STREQ(kTemplates[167].record.race, "\x83\x89\x83\x8b\x83\x94\x83\x40");
  EXPECT_STREQ(kTemplates[167].record.birth, "\x8c\x79\x90\xed\x8e\x6d");
  // 水・氷妖精: the middle dot is 81 45.
  EXPECT_STREQ(kTemplates[140].record.birth,
               "\x90\x85\x81\x45\x95\x58\x97\x64\x90\xb8");

  const C_CHAR& first = kTemplates[0].record;
  EXPECT_EQ(first.tech, 8);
  EXPECT_EQ(first.body, 4);
  EXPECT_EQ(first.mind, 9);
  for (int n : {first.a, first.b, first.c, first.d, first.e, first.f}) {
    EXPECT_EQ(n, 2);
  }
  const C_CHAR& last = kTemplates[167].record;
  EXPECT_EQ(last.tech, 14);
  EXPECT_EQ(last.body, 7);
  EXPECT_EQ(last.mind, 10);
  const int kLastCounts[] = {1, 2, 2, 1, 2, 1};
  const int counts[] = {last.a, last.b, last.c, last.d, last.e, last.f};
  for (int k = 0; k < 6; ++k) EXPECT_EQ(counts[k], kLastCounts[k]) << k;
}

// Every block of the table in index order: its code and table, its race,
// its dice counts and all its births.  Walking the blocks end to end catches
// an inserted, dropped, moved or renamed row anywhere: the blocks must tile
// 0..167 exactly and every row must carry its block's code, table, race,
// counts and its own birth.
TEST(TemplatesTest, RaceBlocksTileTheTable) {
  struct Block {
    int first;
    const char* code;
    TemplateTable table;
    const char* race;
    int counts[6];
    std::vector<const char*> births;
  };
  constexpr TemplateTable kOnly = TemplateTable::kOnly;
  constexpr TemplateTable kI = TemplateTable::kFirst;
  constexpr TemplateTable kII = TemplateTable::kSecond;
  constexpr TemplateTable kAdv = TemplateTable::kAdventurer;
  // clang-format off
  const Block kBlocks[] = {
      {0, "hu", kI, "人間Ⅰ", {2, 2, 2, 2, 2, 2},
       {"魔動機師", "魔法使い", "軽戦士", "一般人", "傭兵", "神官", "妖精使い"}},
      {7, "hu", kII, "人間Ⅱ", {2, 2, 2, 2, 2, 2},
       {"斥候", "狩人", "練体士", "魔術師", "拳闘士", "傭兵", "剣士", "神官", "学者", "薬師", "吟遊詩人"}},
      {18, "hu", kAdv, "人間", {2, 2, 2, 2, 2, 2},
       {"冒険者"}},
      {19, "el", kI, "エルフⅠ", {2, 2, 1, 2, 2, 2},
       {"剣士", "射手", "妖精使い", "魔術師", "操霊術士", "神官", "薬師"}},
      {26, "el", kII, "エルフⅡ", {2, 2, 1, 2, 2, 2},
       {"練体士", "野伏", "魔術師", "戦士", "吟遊詩人"}},
      {31, "df", kI, "ドワーフⅠ", {2, 1, 2, 2, 1, 2},
       {"射手", "戦士", "拳闘士", "神官", "魔動機師"}},
      {36, "df", kII, "ドワーフⅡ", {2, 1, 2, 2, 1, 2},
       {"練体士", "吟遊詩人", "戦士", "神官", "軽戦士"}},
      {41, "tb", kI, "タビットⅠ", {1, 1, 1, 2, 2, 2},
       {"妖精使い", "操霊術士", "魔術師", "学者", "魔動機師"}},
      {46, "tb", kII, "タビットⅡ", {1, 1, 1, 2, 2, 2},
       {"吟遊詩人", "薬師", "魔術師", "妖精使い", "射手"}},
      {51, "rf", kI, "ルーンフォークⅠ", {2, 1, 2, 2, 2, 1},
       {"学者", "射手", "戦士", "魔動機師", "魔術師"}},
      {56, "rf", kII, "ルーンフォークⅡ", {2, 1, 2, 2, 2, 1},
       {"趣味人", "練体士", "戦士", "魔術師", "軽戦士"}},
      {61, "nm", kI, "ナイトメアⅠ", {2, 2, 1, 1, 2, 2},
       {"魔術師", "戦士", "軽戦士", "神官", "魔動機師"}},
      {66, "nm", kII, "ナイトメアⅡ", {2, 2, 1, 1, 2, 2},
       {"操霊術士", "趣味人", "戦士", "魔術師", "軽戦士"}},
      {71, "rd", kOnly, "リルドラケンⅡ", {1, 2, 2, 2, 1, 2},
       {"野伏", "拳闘士", "戦士", "商人", "射手"}},
      {76, "gr", kOnly, "グラスランナーⅡ", {2, 2, 1, 2, 1, 2},
       {"盗人", "軽戦士", "放浪者", "薬師", "趣味人"}},
      {81, "dr", kOnly, "ドレイク", {1, 1, 2, 2, 2, 2},
       {"斥候", "呪術師", "戦士", "魔術師", "賢者"}},
      {86, "dt", kOnly, "ダークトロール", {2, 1, 2, 2, 1, 2},
       {"練体士", "拳闘士", "戦士", "神官", "密偵"}},
      {91, "rm", kOnly, "ラミア", {1, 2, 1, 2, 2, 2},
       {"学者", "操霊術士", "魔術師", "戦士", "神官"}},
      {96, "rs", kOnly, "ライカンスロープ", {2, 2, 2, 2, 2, 2},
       {"軽戦士", "拳闘士", "戦士", "斥候", "野伏"}},
      {101, "cb", kOnly, "コボルド", {2, 2, 1, 1, 2, 2},
       {"趣味人", "斥候", "軽戦士", "野伏", "魔術師"}},
      {106, "bg", kOnly, "ボガード", {1, 2, 1, 2, 1, 1},
       {"練体士", "拳闘士", "戦士", "剣士", "密偵"}},
      {111, "lo", kOnly, "レッサーオーガ", {1, 2, 2, 2, 2, 2},
       {"学者", "操霊術士", "魔術師", "戦士", "密偵"}},
      {116, "kn", kOnly, "ケンタウロス", {2, 2, 2, 2, 2, 1},
       {"狩人", "妖精使い", "戦士", "剣士", "薬師"}},
      {121, "lm", kOnly, "リザードマン", {2, 2, 2, 2, 1, 2},
       {"野伏", "拳闘士", "戦士", "射手", "妖精使い"}},
      {126, "mm", kOnly, "マーマン", {1, 2, 2, 2, 2, 2},
       {"魔術師", "剣士", "戦士", "神官", "妖精使い"}},
      {131, "rn", kOnly, "リャナンシー", {2, 2, 2, 1, 2, 2},
       {"魔術師", "剣士", "密偵", "戦士", "野伏"}},
      {136, "fy", kOnly, "妖精", {1, 1, 1, 1, 2, 2},
       {"光妖精", "風妖精", "炎妖精", "妖精", "水・氷妖精", "土妖精", "闇妖精"}},
      {143, "sd", kOnly, "シャドウ", {1, 1, 2, 2, 2, 2},
       {"野伏", "剣士", "密偵", "拳闘士", "戦士"}},
      {148, "fe", kOnly, "フィー", {2, 2, 1, 1, 1, 2},
       {"癒し手", "斥候", "妖精使い", "剣の舞手", "歌い手"}},
      {153, "fl", kOnly, "フロウライト", {2, 2, 2, 2, 1, 2},
       {"戦士", "魔術師", "魔導師", "呪術師", "哲学者"}},
      {158, "wl", kOnly, "ウィークリング", {2, 2, 2, 2, 2, 2},
       {"斥候", "軽戦士", "戦士", "妖精使い", "魔術師"}},
      {163, "lv", kOnly, "ラルヴァ", {1, 2, 2, 1, 2, 1},
       {"魔法使い", "占い師", "戦士", "拳闘士", "軽戦士"}},
  };
  // clang-format on
  int next = 0;
  for (const Block& b : kBlocks) {
    SCOPED_TRACE("block starting at row " + std::to_string(b.first));
    ASSERT_EQ(b.first, next);
    for (size_t k = 0; k < b.births.size(); ++k) {
      const int i = b.first + static_cast<int>(k);
      ASSERT_LT(i, kTemplateRows);
      const TemplateRow& row = kTemplates[i];
      SCOPED_TRACE("row " + std::to_string(i));
      EXPECT_STREQ(b.code, row.code);
      EXPECT_EQ(b.table, row.table);
      EXPECT_STREQ(b.race, row.record.race);
      EXPECT_STREQ(b.births[k], row.record.birth);
      const C_CHAR& r = row.record;
      const int counts[] = {r.a, r.b, r.c, r.d, r.e, r.f};
      for (int n = 0; n < 6; ++n) EXPECT_EQ(b.counts[n], counts[n]) << n;
    }
    next = b.first + static_cast<int>(b.births.size());
  }
  EXPECT_EQ(kTemplateRows, next);
}

// The widest texts in bytes: a text left in UTF-8 or mistyped would change
// these, and anything that lays out templates in columns depends on them.
TEST(TemplatesTest, LongestTextsFitTheirColumns) {
  size_t longest_race = 0, longest_birth = 0;
  for (const TemplateRow& row : kTemplates) {
    longest_race = std::max(longest_race, std::strlen(row.record.race));
    longest_birth = std::max(longest_birth, std::strlen(row.record.birth));
  }
  EXPECT_EQ(longest_race, 16u);
  EXPECT_EQ(longest_birth, 10u);
}

}  // namespace
}  // namespace nuruka
