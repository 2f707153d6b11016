#include "rules/character/generator.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "rules/character/evaluation.h"
#include "rules/character/templates.h"
#include "engine/commands.h"
#include "testing/session_test.h"

namespace nuruka {
namespace {

// The two example sheets, as they appear on every channel.
const char kEl15Sheet[] =
    "エルフⅠ:射手\n"
    "技:13 体: 5 心: 8\n"
    "A:[3,4:7]20 B:[2,6:8]21\n"
    "C:[4:4]9 D:[1,1:2]7\n"
    "E:[5,5:10]18 F:[6,2:8]16\n"
    "ポイント評価:45\n";

const char kHu113Sheet[] =
    "人間:冒険者\n"
    "技[3,5: 8]体[6,4:10]心[1,2: 3]\n"
    "ポイント評価:80\n"
    "A:[2,2:4]12 B:[5,6:11]19\n"
    "C:[3,3:6]16 D:[4,1:5]15\n"
    "E:[2,5:7]10 F:[1,1:2]5\n"
    "ポイント評価:15\n";

class GeneratorTest : public SessionTest {
 protected:
  // Scripts the faces of the el15 sheet: A..F.
  void ScriptEl15Faces() {
    rng().Faces({3, 4});
    rng().Faces({2, 6});
    rng().Faces({4});
    rng().Faces({1, 1});
    rng().Faces({5, 5});
    rng().Faces({6, 2});
  }
  // Scripts the faces of the hu113 sheet: 技, 体, 心, then A..F.
  void ScriptHu113Faces() {
    rng().Faces({3, 5});
    rng().Faces({6, 4});
    rng().Faces({1, 2});
    rng().Faces({2, 2});
    rng().Faces({5, 6});
    rng().Faces({3, 3});
    rng().Faces({4, 1});
    rng().Faces({2, 5});
    rng().Faces({1, 1});
  }

  // Calls Make directly and returns what it showed on the console.
  std::string MakeShown(const char* race) {
    const size_t before = console().shown().size();
    Make(s().roller(), s().make, race);
    return console().shown().substr(before);
  }
  // The first line of the sheet for `race`: which row was chosen.
  std::string ChosenRow(const char* race) {
    const std::string shown = MakeShown(race);
    return shown.substr(0, shown.find('\n'));
  }
  // The random outputs the plain dice of a row's sheet take: one for the
  // first die of a roll, two for each further die.
  uint64_t DiceOutputs(int row) {
    const C_CHAR& r = s().make[row];
    uint64_t outputs = 0;
    for (int count : {r.a, r.b, r.c, r.d, r.e, r.f}) outputs += 2 * count - 1;
    if (row == kAdventurerRow) outputs += 3 * 3;  // 技, 体, 心 on two dice
    return outputs;
  }
  std::string RowText(int row) {
    return std::string(s().make[row].race) + ":" + s().make[row].birth;
  }
};

TEST_F(GeneratorTest, El15SheetOnConsoleAndPlayLog) {
  ScriptEl15Faces();
  EXPECT_EQ(0, Run("make el15\n"));
  EXPECT_EQ(std::string(kEl15Sheet) + kPrompt, Shown());
  EXPECT_EQ(std::string("make el15\n") + kEl15Sheet + "\n", PlayLog());
  EXPECT_EQ(0u, rng().left());  // the mapped value took no draw
  // エルフⅠ:射手 and ポイント評価: as CP932 bytes.
  EXPECT_EQ(0u, Shown().find("\x83\x47\x83\x8b\x83\x74\x87\x54:"
                             "\x8e\xcb\x8e\xe8\n"));
  EXPECT_NE(std::string::npos,
            Shown().find("\n\x83\x7c\x83\x43\x83\x93\x83\x67\x95\x5d\x89\xbf"
                         ":45\n"));
}

TEST_F(GeneratorTest, AdventurerSheetOnEveryChannel) {
  ScriptHu113Faces();
  EXPECT_EQ(0, Run("co\nmake hu113\n"));
  EXPECT_EQ(
      std::string("暗号化ログ出力モード\n") + kPrompt + kHu113Sheet + kPrompt,
      Shown());
  const std::string logged = std::string("make hu113\n") + kHu113Sheet + "\n";
  EXPECT_EQ("\n" + logged, Unscrambled());  // "\n" ends the co command
  EXPECT_NE(std::string::npos, PlayLog().find(logged));
  EXPECT_EQ(0u, rng().left());
  // 人間:冒険者 and 技 as CP932 bytes.
  EXPECT_EQ(1u, Unscrambled().find("make hu113\n\x90\x6c\x8a\xd4:"
                                   "\x96\x60\x8c\xaf\x8e\xd2\n\x8b\x5a["));
  // The rolled values stay in the template until the next adventurer.
  EXPECT_EQ(8, s().make[kAdventurerRow].tech);
  EXPECT_EQ(10, s().make[kAdventurerRow].body);
  EXPECT_EQ(3, s().make[kAdventurerRow].mind);
}

// The value wraps at 32 bits like every number typed: 4294967309 is 13.
TEST_F(GeneratorTest, WrappedValueReachesTheAdventurer) {
  ScriptHu113Faces();
  StartHandlers();
  EXPECT_EQ(kHu113Sheet, MakeShown("hu14294967309"));
}

// Mapped values use no draw.  A value outside 2..12 (or, in human table Ⅰ,
// other than 13) falls back to a random row of the same block; `draw` is the
// scripted draw for it, or -1 when none may be taken.
TEST_F(GeneratorTest, ArgumentChoosesTheRow) {
  static const struct {
    const char* race;
    int draw;
    int row;
  } kCases[] = {
      // clang-format off
      // hu: seven-way in table Ⅰ, eleven-way in table Ⅱ, the adventurer.
      {"hu12", -1, 0}, {"hu17", -1, 3}, {"hu112", -1, 6},
      {"hu22", -1, 7}, {"hu27", -1, 12}, {"hu212", -1, 17},
      {"hu113", -1, 18}, {"hu1+13", -1, 18},
      {"hu213", 10, 17},  // 13 is the adventurer in table Ⅰ only
      {"hu114", 2, 2}, {"hu1-7", 6, 6}, {"hu20", 0, 7},
      {"hu312", 17, 17},  // no table: the value is not looked at
      {"hu313", 5, 5}, {"human", 9, 9},
      // The value starts at character 4 and ends at a non-digit.
      {"hu1+7", -1, 3}, {"hu17abc", -1, 3}, {"el15abc", -1, 20},
      {"hu1x7", 1, 1},
      // el: seven-way, then five-way.
      {"el12", -1, 19}, {"el15", -1, 20}, {"el17", -1, 22},
      {"el112", -1, 25}, {"el22", -1, 26}, {"el27", -1, 28},
      {"el212", -1, 30}, {"el113", 6, 25}, {"el21", 4, 30}, {"el07", 0, 19},
      // df, tb, rf, nm: five-way in both tables.
      {"df12", -1, 31}, {"df17", -1, 33}, {"df25", -1, 37},
      {"df212", -1, 40}, {"df10", 3, 34}, {"df2x", 0, 36},
      {"tb18", -1, 44}, {"tb211", -1, 50}, {"tb113", 2, 43}, {"tb21", 4, 50},
      {"rf14", -1, 51}, {"rf26", -1, 57}, {"rf113", 0, 51}, {"rf20", 1, 57},
      {"nm110", -1, 65}, {"nm29", -1, 69}, {"nm11", 3, 64},
      {"nm20", 4, 70}, {"nm2-3", 0, 66}, {"nm214", 2, 68},
      // rd: its own mapping; the third character is ignored.
      {"rd07", -1, 73}, {"rd17", -1, 73}, {"rdx7", -1, 73},
      {"rd04", -1, 72}, {"rd012", -1, 75}, {"rd7", 4, 75}, {"rd013", 0, 71},
      // fy: seven-way.
      {"fy16", -1, 138}, {"fy112", -1, 142}, {"fy02", -1, 136},
      {"fy01", 3, 139},
      // The five-way single-table codes.
      {"gr12", -1, 76}, {"gr113", 2, 78},
      {"dr08", -1, 84}, {"dr0", 1, 82},
      {"dt07", -1, 88}, {"dt1-2", 4, 90},
      {"rm05", -1, 92}, {"rm099", 0, 91},
      {"rs02", -1, 96}, {"rs013", 3, 99},
      {"cb03", -1, 101}, {"cb01", 4, 105},
      {"bg09", -1, 109}, {"bg0x", 2, 108},
      {"lo010", -1, 115}, {"lo00", 1, 112},
      {"kn06", -1, 117}, {"kn04294967302", -1, 117}, {"kn020", 0, 116},
      {"lm011", -1, 125}, {"lm01", 2, 123},
      {"mm04", -1, 126}, {"mm013", 4, 130},
      {"rn07", -1, 133}, {"rn1", 1, 132},
      {"sd08", -1, 146}, {"sd0-8", 3, 146},
      {"fe05", -1, 149}, {"fe10", 4, 152},
      {"fl12", -1, 153}, {"fl012", -1, 157}, {"fl114", 0, 153},
      {"wl09", -1, 161}, {"wl1", 3, 161},
      {"lv1+7", -1, 165}, {"lv1x", 4, 167},
      // clang-format on
  };
  StartHandlers();
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.race);
    if (c.draw >= 0) rng().Draw(static_cast<uint32_t>(c.draw));
    const uint64_t used = rng().used();
    EXPECT_EQ(RowText(c.row), ChosenRow(c.race));
    // One draw for a random pick, none for a mapped value.
    EXPECT_EQ(DiceOutputs(c.row) + (c.draw >= 0 ? 1 : 0), rng().used() - used);
  }
}

// Every random pick of every code, swept over draw values beyond the block
// size: the row is first + draw mod rows, so it never leaves its block, and
// no pick reaches the adventurer (row 18).
TEST_F(GeneratorTest, RandomPicksStayInTheirBlock) {
  static const struct {
    const char* race;
    int first, rows;
  } kBlocks[] = {
      {"hu", 0, 18},  {"hu1", 0, 7},  {"hu2", 7, 11}, {"el", 19, 12},
      {"el1", 19, 7}, {"el2", 26, 5}, {"df", 31, 10}, {"df1", 31, 5},
      {"df2", 36, 5}, {"tb", 41, 10}, {"tb1", 41, 5}, {"tb2", 46, 5},
      {"rf", 51, 10}, {"rf1", 51, 5}, {"rf2", 56, 5}, {"nm", 61, 10},
      {"nm1", 61, 5}, {"nm2", 66, 5}, {"rd", 71, 5},  {"gr", 76, 5},
      {"dr", 81, 5},  {"dt", 86, 5},  {"rm", 91, 5},  {"rs", 96, 5},
      {"cb", 101, 5}, {"bg", 106, 5}, {"lo", 111, 5}, {"kn", 116, 5},
      {"lm", 121, 5}, {"mm", 126, 5}, {"rn", 131, 5}, {"fy", 136, 7},
      {"sd", 143, 5}, {"fe", 148, 5}, {"fl", 153, 5}, {"wl", 158, 5},
      {"lv", 163, 5},
  };
  StartHandlers();
  for (const auto& b : kBlocks) {
    for (int draw = 0; draw <= 2 * b.rows; ++draw) {
      SCOPED_TRACE(std::string(b.race) + " draw " + std::to_string(draw));
      rng().Draw(static_cast<uint32_t>(draw));
      const std::string row = ChosenRow(b.race);
      EXPECT_EQ(RowText(b.first + draw % b.rows), row);
      EXPECT_NE(RowText(kAdventurerRow), row);
    }
  }
}

// The bonus of each code, read off its sheet: value - base - roll for A..F.
TEST_F(GeneratorTest, RacialBonusesRaiseThePrintedValues) {
  static const struct {
    const char* race;
    int row;
    int bonus[6];
  } kCases[] = {
      {"hu17", 3, {0, 0, 0, 0, 0, 0}},   {"el17", 22, {0, 0, 0, 0, 0, 0}},
      {"df17", 33, {6, 0, 0, 0, 0, 6}},  {"tb17", 43, {0, 0, 0, 0, 6, 0}},
      {"rf17", 53, {0, 0, 0, 0, 0, 0}},  {"nm17", 63, {0, 0, 0, 0, 0, 0}},
      {"rd07", 73, {0, 0, 0, 0, 0, 0}},  {"gr07", 78, {0, 0, 0, 6, 0, 6}},
      {"dr07", 83, {0, 0, 0, 0, 6, 0}},  {"dt07", 88, {0, 0, 0, 6, 0, 0}},
      {"rm07", 93, {0, 0, 0, 0, 0, 0}},  {"rs07", 98, {0, 0, 0, 6, 0, 0}},
      {"cb07", 103, {0, 0, 0, 0, 0, 0}}, {"bg07", 108, {0, 0, 0, 0, 0, 0}},
      {"lo07", 113, {0, 0, 0, 6, 0, 0}}, {"kn07", 118, {0, 6, 0, 0, 0, 0}},
      {"lm07", 123, {0, 0, 0, 0, 0, 0}}, {"mm07", 128, {0, 0, 0, 0, 0, 0}},
      {"rn07", 133, {0, 0, 0, 0, 0, 6}}, {"fy07", 139, {0, 0, 0, 0, 0, 6}},
      {"sd07", 145, {0, 0, 0, 0, 0, 0}}, {"fe07", 150, {0, 6, 0, 0, 0, 0}},
      {"fl07", 155, {0, 0, 6, 0, 0, 6}}, {"wl07", 160, {0, 0, 0, 0, 0, 0}},
      {"lv07", 165, {0, 0, 6, 0, 0, 0}},
  };
  // ":<roll>]<value>" of each ability; ':' is never the second byte of a
  // CP932 character, so the pattern cannot match inside a text.
  const std::regex ability(":([0-9]+)\\]([0-9]+)");
  StartHandlers();
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.race);
    const std::string shown = MakeShown(c.race);
    ASSERT_EQ(0u, shown.find(RowText(c.row) + "\n"));
    const C_CHAR& row = s().make[c.row];
    const int base[6] = {row.tech, row.tech, row.body,
                         row.body, row.mind, row.mind};
    int k = 0;
    for (std::sregex_iterator m(shown.begin(), shown.end(), ability), end;
         m != end; ++m, ++k) {
      ASSERT_LT(k, 6);
      const int roll = std::stoi((*m)[1]);
      const int value = std::stoi((*m)[2]);
      EXPECT_EQ(c.bonus[k], value - base[k] - roll) << "ability " << k;
    }
    EXPECT_EQ(6, k);
  }
}

// gr12 is row 76 (技 13, 体 0, 心 12; dice 2, 2, 1, 2, 1, 2): D and F are 6
// higher, and the evaluation does not see the bonus.
TEST_F(GeneratorTest, BonusSheet) {
  rng().Faces({3, 4});
  rng().Faces({2, 6});
  rng().Faces({4});
  rng().Faces({1, 1});
  rng().Faces({5});
  rng().Faces({6, 2});
  StartHandlers();
  EXPECT_EQ(
      "グラスランナーⅡ:盗人\n"
      "技:13 体: 0 心:12\n"
      "A:[3,4:7]20 B:[2,6:8]21\n"
      "C:[4:4]4 D:[1,1:2]8\n"
      "E:[5:5]17 F:[6,2:8]26\n"
      "ポイント評価:25\n",  // 0 + 10 + 10 - 25 + 20 + 10
      MakeShown("gr12"));
}

// Unknown codes print "error\n" and draw nothing; so does a line without a
// word after make.
TEST_F(GeneratorTest, UnknownCodesAreErrors) {
  static const char* const kLines[] = {
      "make HU17\n", "make xx\n", "make h\n",  "make\n",
      "make  \n",    "makeHU\n",  "ma hu17\n",
  };
  for (const char* line : kLines) {
    SCOPED_TRACE(line);
    NewSession();
    EXPECT_EQ(0, Run(line));
    EXPECT_EQ(std::string("error\n") + kPrompt, Shown());
    EXPECT_EQ(0u, rng().used());
  }
}

// The word may follow make directly, and anything after it is ignored.
TEST_F(GeneratorTest, CommandTakesTheFirstWord) {
  StartHandlers();
  for (const char* line : {"makeel15\n", "make  el15 hu113\n", "make\tel15"}) {
    SCOPED_TRACE(line);
    const size_t before = console().shown().size();
    MakeCommand(s(), line);
    const std::string shown = console().shown().substr(before);
    EXPECT_EQ(0u, shown.find(RowText(20) + "\n"));
  }
}

// The top roll of each kind scores one step above the roll below it, and an
// adventurer's value of 11 scores 160.
TEST_F(GeneratorTest, HighestRollsScoreAboveTheRollBelow) {
  rng().Faces({5, 6});  // 技 11
  rng().Faces({6, 6});  // 体 12
  rng().Faces({1, 1});  // 心 2
  rng().Faces({6, 6});  // A
  rng().Faces({1, 1});  // B
  for (int i = 0; i < 4; ++i) rng().Faces({3, 4});
  StartHandlers();
  EXPECT_EQ(
      "人間:冒険者\n"
      "技[5,6:11]体[6,6:12]心[1,1: 2]\n"
      "ポイント評価:320\n"  // 160 + 240 - 80
      "A:[6,6:12]23 B:[1,1:2]13\n"
      "C:[3,4:7]19 D:[3,4:7]19\n"
      "E:[3,4:7]9 F:[3,4:7]9\n"
      "ポイント評価:85\n",  // 110 - 25
      MakeShown("hu113"));

  // One die showing 6: el12 is row 19, whose C is a single die.
  rng().Faces({3, 4});
  rng().Faces({3, 4});
  rng().Faces({6});
  for (int i = 0; i < 3; ++i) rng().Faces({3, 4});
  const std::string sheet = MakeShown("el12");
  EXPECT_NE(std::string::npos, sheet.find("C:[6:6]11 "));
  EXPECT_NE(std::string::npos, sheet.find("ポイント評価:30\n"));
}

// A ラズモ roll of two dice can sum past 12; it scores as 12.  Nothing
// outside a table is ever read.
TEST(EvaluationTest, RollsPastTheTableScoreAsItsEnds) {
  EXPECT_EQ(110, Score(Hyoka2, 12));
  EXPECT_EQ(110, Score(Hyoka2, 13));
  EXPECT_EQ(110, Score(Hyoka2, 30));
  EXPECT_EQ(240, Score(HyokaB, 30));
  EXPECT_EQ(160, Score(HyokaB, 11));
  EXPECT_EQ(30, Score(Hyoka1, 6));
  EXPECT_EQ(30, Score(Hyoka1, 7));
  EXPECT_EQ(-15, Score(Hyoka1, -1));
}

// Each table rises with the roll over every roll that can be made.
TEST(EvaluationTest, ScoresRiseWithTheRoll) {
  for (int roll = 2; roll <= 6; ++roll) {
    EXPECT_LT(Score(Hyoka1, roll - 1), Score(Hyoka1, roll)) << roll;
  }
  for (int roll = 3; roll <= 12; ++roll) {
    EXPECT_LT(Score(Hyoka2, roll - 1), Score(Hyoka2, roll)) << roll;
    EXPECT_LT(Score(HyokaB, roll - 1), Score(HyokaB, roll)) << roll;
  }
}

}  // namespace
}  // namespace nuruka
