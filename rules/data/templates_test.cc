#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>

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
    const TemplateRow& r = kTemplates[i];
    SCOPED_TRACE("row " + std::to_string(i));
    ASSERT_NE(r.race, nullptr);
    ASSERT_NE(r.birth, nullptr);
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
    const TemplateRow& r = kTemplates[c.row];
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
  EXPECT_STREQ(kTemplates[0].race, "\x90\x6c\x8a\xd4\x87\x54");
  EXPECT_STREQ(kTemplates[0].birth, "\x96\x82\x93\xae\x8b\x40\x8e\x74");
  // 人間Ⅱ: Ⅱ is 87 55.
  EXPECT_STREQ(kTemplates[7].race, "\x90\x6c\x8a\xd4\x87\x55");
  // ラルヴァ / 軽戦士.
  EXPECT_STREQ(kTemplates[167].race, "\x83\x89\x83\x8b\x83\x94\x83\x40");
  EXPECT_STREQ(kTemplates[167].birth, "\x8c\x79\x90\xed\x8e\x6d");
  // 水・氷妖精: the middle dot is 81 45.
  EXPECT_STREQ(kTemplates[140].birth,
               "\x90\x85\x81\x45\x95\x58\x97\x64\x90\xb8");

  const TemplateRow& first = kTemplates[0];
  EXPECT_EQ(first.tech, 8);
  EXPECT_EQ(first.body, 4);
  EXPECT_EQ(first.mind, 9);
  for (int n : {first.a, first.b, first.c, first.d, first.e, first.f}) {
    EXPECT_EQ(n, 2);
  }
  const TemplateRow& last = kTemplates[167];
  EXPECT_EQ(last.tech, 14);
  EXPECT_EQ(last.body, 7);
  EXPECT_EQ(last.mind, 10);
  const int kLastCounts[] = {1, 2, 2, 1, 2, 1};
  const int counts[] = {last.a, last.b, last.c, last.d, last.e, last.f};
  for (int k = 0; k < 6; ++k) EXPECT_EQ(counts[k], kLastCounts[k]) << k;
}

// Each race block, in table order, with the births at its two ends and its
// dice counts.  Walking the blocks end to end catches an inserted, dropped or
// moved row anywhere: the blocks must tile 0..167 exactly, every row must
// carry its block's race and counts, and each block must start and end on the
// right birth.
TEST(TemplatesTest, RaceBlocksTileTheTable) {
  struct Block {
    int first, last;
    const char* race;
    const char* first_birth;
    const char* last_birth;
    int counts[6];
  };
  const Block kBlocks[] = {
      {0, 6, "人間Ⅰ", "魔動機師", "妖精使い", {2, 2, 2, 2, 2, 2}},
      {7, 17, "人間Ⅱ", "斥候", "吟遊詩人", {2, 2, 2, 2, 2, 2}},
      {18, 18, "人間", "冒険者", "冒険者", {2, 2, 2, 2, 2, 2}},
      {19, 25, "エルフⅠ", "剣士", "薬師", {2, 2, 1, 2, 2, 2}},
      {26, 30, "エルフⅡ", "練体士", "吟遊詩人", {2, 2, 1, 2, 2, 2}},
      {31, 35, "ドワーフⅠ", "射手", "魔動機師", {2, 1, 2, 2, 1, 2}},
      {36, 40, "ドワーフⅡ", "練体士", "軽戦士", {2, 1, 2, 2, 1, 2}},
      {41, 45, "タビットⅠ", "妖精使い", "魔動機師", {1, 1, 1, 2, 2, 2}},
      {46, 50, "タビットⅡ", "吟遊詩人", "射手", {1, 1, 1, 2, 2, 2}},
      {51, 55, "ルーンフォークⅠ", "学者", "魔術師", {2, 1, 2, 2, 2, 1}},
      {56, 60, "ルーンフォークⅡ", "趣味人", "軽戦士", {2, 1, 2, 2, 2, 1}},
      {61, 65, "ナイトメアⅠ", "魔術師", "魔動機師", {2, 2, 1, 1, 2, 2}},
      {66, 70, "ナイトメアⅡ", "操霊術士", "軽戦士", {2, 2, 1, 1, 2, 2}},
      {71, 75, "リルドラケンⅡ", "野伏", "射手", {1, 2, 2, 2, 1, 2}},
      {76, 80, "グラスランナーⅡ", "盗人", "趣味人", {2, 2, 1, 2, 1, 2}},
      {81, 85, "ドレイク", "斥候", "賢者", {1, 1, 2, 2, 2, 2}},
      {86, 90, "ダークトロール", "練体士", "密偵", {2, 1, 2, 2, 1, 2}},
      {91, 95, "ラミア", "学者", "神官", {1, 2, 1, 2, 2, 2}},
      {96, 100, "ライカンスロープ", "軽戦士", "野伏", {2, 2, 2, 2, 2, 2}},
      {101, 105, "コボルド", "趣味人", "魔術師", {2, 2, 1, 1, 2, 2}},
      {106, 110, "ボガード", "練体士", "密偵", {1, 2, 1, 2, 1, 1}},
      {111, 115, "レッサーオーガ", "学者", "密偵", {1, 2, 2, 2, 2, 2}},
      {116, 120, "ケンタウロス", "狩人", "薬師", {2, 2, 2, 2, 2, 1}},
      {121, 125, "リザードマン", "野伏", "妖精使い", {2, 2, 2, 2, 1, 2}},
      {126, 130, "マーマン", "魔術師", "妖精使い", {1, 2, 2, 2, 2, 2}},
      {131, 135, "リャナンシー", "魔術師", "野伏", {2, 2, 2, 1, 2, 2}},
      {136, 142, "妖精", "光妖精", "闇妖精", {1, 1, 1, 1, 2, 2}},
      {143, 147, "シャドウ", "野伏", "戦士", {1, 1, 2, 2, 2, 2}},
      {148, 152, "フィー", "癒し手", "歌い手", {2, 2, 1, 1, 1, 2}},
      {153, 157, "フロウライト", "戦士", "哲学者", {2, 2, 2, 2, 1, 2}},
      {158, 162, "ウィークリング", "斥候", "魔術師", {2, 2, 2, 2, 2, 2}},
      {163, 167, "ラルヴァ", "魔法使い", "軽戦士", {1, 2, 2, 1, 2, 1}},
  };
  int next = 0;
  for (const Block& b : kBlocks) {
    SCOPED_TRACE("block starting at row " + std::to_string(b.first));
    ASSERT_EQ(b.first, next);
    for (int i = b.first; i <= b.last; ++i) {
      const TemplateRow& r = kTemplates[i];
      SCOPED_TRACE("row " + std::to_string(i));
      EXPECT_STREQ(r.race, b.race);
      const int counts[] = {r.a, r.b, r.c, r.d, r.e, r.f};
      for (int k = 0; k < 6; ++k) EXPECT_EQ(counts[k], b.counts[k]) << k;
    }
    EXPECT_STREQ(kTemplates[b.first].birth, b.first_birth);
    EXPECT_STREQ(kTemplates[b.last].birth, b.last_birth);
    next = b.last + 1;
  }
  EXPECT_EQ(next, kTemplateRows);
}

// The widest texts in bytes: a text left in UTF-8 or mistyped would change
// these, and anything that lays out templates in columns depends on them.
TEST(TemplatesTest, LongestTextsFitTheirColumns) {
  size_t longest_race = 0, longest_birth = 0;
  for (const TemplateRow& r : kTemplates) {
    longest_race = std::max(longest_race, std::strlen(r.race));
    longest_birth = std::max(longest_birth, std::strlen(r.birth));
  }
  EXPECT_EQ(longest_race, 16u);
  EXPECT_EQ(longest_birth, 10u);
}

}  // namespace
}  // namespace nuruka
