#include "rules/background/background.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/engine.h"
#include "engine/session.h"
#include "rules/background/background_lists.h"
#include "rules/data/tables.h"
#include "testing/session_test.h"

namespace nuruka {
namespace {

// The entry that dice [a,b,c] select, by the forward rule of the texts.
int EntryOfDice(int a, int b, int c) {
  return 36 * (a - 1) + 6 * (b - 1) + (c - 1);
}

// "[a,b,c]text": how a table roll shows the entry of dice a, b, c.
std::string Rolled(int a, int b, int c) {
  return "[" + std::to_string(a) + "," + std::to_string(b) + "," +
         std::to_string(c) + "]" + d_dis[EntryOfDice(a, b, c)];
}

// Reads one "[a,b,c]text" back into the entry its dice select, or -1 when
// the text does not belong to those dice.
int EntryShown(const std::string& shown) {
  int a = 0, b = 0, c = 0, used = 0;
  if (std::sscanf(shown.c_str(), "[%d,%d,%d]%n", &a, &b, &c, &used) != 3 ||
      used == 0) {
    return -1;
  }
  const int entry = EntryOfDice(a, b, c);
  if (entry < 0 || entry >= kBackgroundEntries) return -1;
  return shown.substr(used) == d_dis[entry] ? entry : -1;
}

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t at; (at = text.find('\n', start)) != std::string::npos;
       start = at + 1) {
    lines.push_back(text.substr(start, at - start));
  }
  lines.push_back(text.substr(start));
  return lines;
}

class BackgroundTest : public SessionTest {
 protected:
  // Runs `input` through the whole loop and returns what each command
  // showed, without the prompts.
  std::vector<std::string> Results(const std::string& input) {
    EXPECT_EQ(0, Run(input));
    const std::string shown = Shown();
    std::vector<std::string> results;
    size_t start = 0;
    for (size_t at; (at = shown.find(kPrompt, start)) != std::string::npos;
         start = at + std::strlen(kPrompt)) {
      results.push_back(shown.substr(start, at - start));
    }
    EXPECT_EQ(shown.size(), start) << "output after the last prompt";
    return results;
  }

  // Calls disaster directly (after StartHandlers) and returns what it
  // showed; *draws gets how many outputs of the random source it used.
  std::string Disaster(int32_t table, uint64_t* draws) {
    console().ClearShown();
    const uint64_t before = rng().used();
    disaster(s().out, s().rng, table);
    *draws = rng().used() - before;
    return console().shown();
  }
};

// Fixed texts pinned as CP932 bytes, so the data and the "[a,b,c]" form are
// checked without going through the build's conversion of the texts.
TEST_F(BackgroundTest, KnownRollsShowDiceAndText) {
  StartHandlers();
  uint64_t draws = 0;
  rng().Draw(0);
  rng().Draw(0);
  rng().Draw(0);
  // 大恋愛したことがある
  EXPECT_EQ("[1,1,1]\x91\xe5\x97\xf6\x88\xa4\x82\xb5\x82\xbd\x82\xb1\x82\xc6"
            "\x82\xaa\x82\xa0\x82\xe9",
            Disaster(1, &draws));
  rng().Draw(0);
  rng().Draw(0);
  rng().Draw(0);
  // 人族に拾われた
  EXPECT_EQ("[4,1,1]\x90\x6c\x91\xb0\x82\xc9\x8f\x45\x82\xed\x82\xea\x82\xbd",
            Disaster(3, &draws));
  rng().Draw(3);
  rng().Draw(5);
  rng().Draw(5);
  // 蛮族の将来を悲観している
  EXPECT_EQ("[4,6,6]\x94\xd8\x91\xb0\x82\xcc\x8f\xab\x97\x88\x82\xf0\x94\xdf"
            "\x8a\xcf\x82\xb5\x82\xc4\x82\xa2\x82\xe9",
            Disaster(4, &draws));
}

// Tables 1 to 4 differ only in the range of the first die.  Draw values
// beyond a table's range wrap inside it: table 3 always shows 4, table 2
// never more than 2, table 1 never more than 3.  Every table makes three
// draws, first die first, table 3 included.
TEST_F(BackgroundTest, FirstDieStaysInItsTable) {
  StartHandlers();
  const struct {
    int32_t table;
    int lowest;
    int faces;
  } tables[] = {{1, 1, 3}, {2, 1, 2}, {3, 4, 1}, {4, 1, 4}};
  for (const auto& t : tables) {
    for (int v = 0; v < 12; ++v) {
      SCOPED_TRACE("table " + std::to_string(t.table) + ", draw " +
                   std::to_string(v));
      rng().Draw(v);
      rng().Draw(v + 1);
      rng().Draw(v + 2);
      uint64_t draws = 0;
      EXPECT_EQ(Rolled(t.lowest + v % t.faces, (v + 1) % 6 + 1,
                       (v + 2) % 6 + 1),
                Disaster(t.table, &draws));
      EXPECT_EQ(3u, draws);
    }
  }
}

TEST_F(BackgroundTest, Table5ShowsTheDiceOfTheListedEntry) {
  StartHandlers();
  uint64_t draws = 0;
  rng().Draw(0);
  EXPECT_EQ(std::string("[1,1,4]") + d_dis[3], Disaster(5, &draws));
  EXPECT_EQ(1u, draws);
  for (int v = 0; v <= kDisListEntries; ++v) {  // the last wraps to the first
    SCOPED_TRACE("draw " + std::to_string(v));
    rng().Draw(v);
    EXPECT_EQ(s_dis[v % kDisListEntries], EntryShown(Disaster(5, &draws)));
    EXPECT_EQ(1u, draws);
  }
}

TEST_F(BackgroundTest, Table6PrintsATripleOnThreeLines) {
  StartHandlers();
  uint64_t draws = 0;
  rng().Draw(0);
  EXPECT_EQ(std::string("[1,3,4]") + d_dis[15] + "\n[2,1,5]" + d_dis[40] +
                "\n[3,2,2]" + d_dis[79],
            Disaster(6, &draws));
  EXPECT_EQ(1u, draws);
  for (int row = 0; row < kDisTriples; ++row) {
    SCOPED_TRACE("row " + std::to_string(row));
    rng().Draw(row);
    const std::vector<std::string> lines = SplitLines(Disaster(6, &draws));
    ASSERT_EQ(3u, lines.size());
    for (int i = 0; i < 3; ++i) EXPECT_EQ(s_dis2[row][i], EntryShown(lines[i]));
    EXPECT_EQ(1u, draws);
  }
}

// One time in 22 (the draw gives 21) a single listed entry stands in for
// the triple, three times with the same dice.
TEST_F(BackgroundTest, Table6SometimesRepeatsOneListedEntry) {
  StartHandlers();
  const struct {
    uint32_t row_draw;
    uint32_t list_draw;
    int a, b, c;  // the dice of the listed entry
  } cases[] = {{21, 0, 1, 1, 4}, {21, 52, 4, 4, 5}, {43, 53, 1, 1, 4}};
  for (const auto& c : cases) {
    SCOPED_TRACE("draw " + std::to_string(c.row_draw));
    rng().Draw(c.row_draw);
    rng().Draw(c.list_draw);
    uint64_t draws = 0;
    const std::string one = Rolled(c.a, c.b, c.c);
    EXPECT_EQ(one + "\n" + one + "\n" + one, Disaster(6, &draws));
    EXPECT_EQ(2u, draws);
  }
}

TEST_F(BackgroundTest, TablesOutsideOneToSixRollAsTable1) {
  StartHandlers();
  for (int32_t table : {0, 7, 12, 16, 40, -1, INT32_MIN, INT32_MAX}) {
    SCOPED_TRACE("table " + std::to_string(table));
    // A first draw of 5 tells the tables apart: table 1 shows 3, tables 2
    // and 4 show 2, table 3 shows 4.
    rng().Draw(5);
    rng().Draw(0);
    rng().Draw(0);
    uint64_t draws = 0;
    EXPECT_EQ(Rolled(3, 1, 1), Disaster(table, &draws));
    EXPECT_EQ(3u, draws);
  }
}

// Only a third byte 1 to 6 names a table, and then all its digits count
// (wrapping at 32 bits, so 4294967299 is 3).
TEST_F(BackgroundTest, LdLinesChooseTheirTable) {
  const struct {
    const char* line;
    std::vector<uint32_t> draws;
    std::string shown;
  } cases[] = {
      {"ld\n", {5, 0, 0}, Rolled(3, 1, 1)},
      {"ld0\n", {5, 0, 0}, Rolled(3, 1, 1)},
      {"ld7\n", {5, 0, 0}, Rolled(3, 1, 1)},
      {"ldx\n", {5, 0, 0}, Rolled(3, 1, 1)},
      {"ld12\n", {5, 0, 0}, Rolled(3, 1, 1)},
      {"ld40\n", {5, 0, 0}, Rolled(3, 1, 1)},
      {"ld4294967295\n", {5, 0, 0}, Rolled(3, 1, 1)},
      {"ld1x\n", {5, 0, 0}, Rolled(3, 1, 1)},
      {"ld 3\n", {5, 0, 0}, Rolled(3, 1, 1)},
      {"ld+2\n", {5, 0, 0}, Rolled(3, 1, 1)},
      {"ld2\n", {5, 0, 0}, Rolled(2, 1, 1)},
      {"ld3\n", {5, 0, 0}, Rolled(4, 1, 1)},
      {"ld4294967299\n", {5, 0, 0}, Rolled(4, 1, 1)},
      {"ld4\n", {5, 0, 0}, Rolled(2, 1, 1)},
      {"ld5\n", {5}, Rolled(1, 3, 2)},  // entry 13
      {"ld6\n", {5}, Rolled(1, 4, 2) + "\n" + Rolled(3, 4, 5) + "\n" +
                         Rolled(1, 4, 1)},  // entries 19, 94, 18
  };
  std::string input;
  std::string log;
  for (const auto& c : cases) {
    for (uint32_t v : c.draws) rng().Draw(v);
    input += c.line;
    log += c.line + c.shown + "\n";
  }
  const std::vector<std::string> results = Results(input);
  ASSERT_EQ(std::size(cases), results.size());
  for (size_t i = 0; i < results.size(); ++i) {
    EXPECT_EQ(cases[i].shown, results[i]) << cases[i].line;
  }
  EXPECT_EQ(log, PlayLog());
  EXPECT_EQ(0u, rng().left());
}

TEST_F(BackgroundTest, LdcShowsTheTextOfThreeDice) {
  const std::vector<std::string> results = Results("ldc111\nldc446\nldc466\n");
  ASSERT_EQ(3u, results.size());
  // 大恋愛したことがある
  EXPECT_EQ("\x91\xe5\x97\xf6\x88\xa4\x82\xb5\x82\xbd\x82\xb1\x82\xc6\x82\xaa"
            "\x82\xa0\x82\xe9",
            results[0]);
  EXPECT_EQ(d_dis[131], results[1]);
  // 蛮族の将来を悲観している
  EXPECT_EQ("\x94\xd8\x91\xb0\x82\xcc\x8f\xab\x97\x88\x82\xf0\x94\xdf\x8a\xcf"
            "\x82\xb5\x82\xc4\x82\xa2\x82\xe9",
            results[2]);
  EXPECT_EQ(std::string("ldc111\n") + d_dis[0] + "\nldc446\n" + d_dis[131] +
                "\nldc466\n" + d_dis[143] + "\n",
            PlayLog());
  EXPECT_EQ(0u, rng().used());
}

// A number of 100 or less, or none at all, is no command: nothing shown and
// nothing logged but the end-of-command newline.
TEST_F(BackgroundTest, LdcWithoutADiceNumberDoesNothing) {
  const std::vector<std::string> results =
      Results("ldc100\nldc5\nldc\nldc-3\nldcx\nldc4294967295\n");
  EXPECT_EQ(std::vector<std::string>(6, ""), results);
  EXPECT_EQ("\n\n\n\n\n\n", PlayLog());
}

// Numbers above 100 that are not three dice (first 1 to 4, others 1 to 6).
TEST_F(BackgroundTest, LdcWithWrongDiceShowsAnError) {
  const char* const lines[] = {"ldc101\n",  "ldc110\n", "ldc117\n",
                               "ldc171\n",  "ldc467\n", "ldc511\n",
                               "ldc1111\n", "ldc2147483647\n"};
  std::string input;
  std::string log;
  for (const char* line : lines) {
    input += line;
    log += std::string(line) + "[エラー]\n";
  }
  const std::vector<std::string> results = Results(input);
  ASSERT_EQ(std::size(lines), results.size());
  for (size_t i = 0; i < results.size(); ++i) {
    EXPECT_EQ("\x5b\x83\x47\x83\x89\x81\x5b\x5d", results[i])  // [エラー]
        << lines[i];
  }
  EXPECT_EQ(log, PlayLog());
}

TEST_F(BackgroundTest, ScrambledLogGetsEveryEntryAndSeparator) {
  rng().Draw(21);  // ld6: one listed entry three times
  rng().Draw(52);
  rng().Draw(0);  // ld5
  rng().Draw(0);  // ld6: a triple
  Results("co\nld6\nld5\nld6\nldc466\nldc110\n");
  const std::string entry130 = Rolled(4, 4, 5);
  EXPECT_EQ("\nld6\n" + entry130 + "\n" + entry130 + "\n" + entry130 +
                "\nld5\n" + Rolled(1, 1, 4) + "\nld6\n" + Rolled(1, 3, 4) +
                "\n" + Rolled(2, 1, 5) + "\n" + Rolled(3, 2, 2) +
                "\nldc466\n" + d_dis[143] + "\nldc110\n[エラー]\n",
            PlayLog());
  // co is the first command, so the scrambled log covers the whole play log.
  EXPECT_EQ(PlayLog(), Unscrambled());
}

TEST(BackgroundListsTest, ListsNameEntriesOfTheTexts) {
  for (int i = 0; i < kDisListEntries; ++i) {
    EXPECT_GE(s_dis[i], 0) << i;
    EXPECT_LT(s_dis[i], kBackgroundEntries) << i;
    if (i > 0) {
      EXPECT_LT(s_dis[i - 1], s_dis[i]) << "ascending at " << i;
    }
  }
  EXPECT_EQ(3, s_dis[0]);
  EXPECT_EQ(130, s_dis[kDisListEntries - 1]);
  for (int row = 0; row < kDisTriples; ++row) {
    for (int i = 0; i < 3; ++i) {
      EXPECT_GE(s_dis2[row][i], 0) << row;
      EXPECT_LT(s_dis2[row][i], kBackgroundEntries) << row;
    }
  }
  EXPECT_EQ(3, s_dis2[kDisTriples - 1][0]);
  EXPECT_EQ(71, s_dis2[kDisTriples - 1][2]);
}

}  // namespace
}  // namespace nuruka
