#include "front/odds/report.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "front/odds/utf8_text.h"
#include "front/odds/wording.h"

namespace nuruka {
namespace {

std::vector<OddsColumn> Columns(const std::vector<std::string>& lines) {
  std::vector<OddsColumn> columns(lines.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    columns[i].line = lines[i];
    EXPECT_EQ(OddsStatus::kOk,
              ComputeOdds(columns[i].line.c_str(), &columns[i].odds))
        << lines[i];
  }
  return columns;
}

// r0 is two dice through row 0 (0 0 0 1 2 2 3 3 4 4), a 2 failing; 1d2+3
// is 4 or 5.  Both tables side by side, the totals of both in one column.
TEST(ReportTest, TwoLinesSideBySide) {
  EXPECT_EQ(
      "普通のダイスの確率です（ラックストック、呪われたダイス、ラズモは含みま"
      "せん）\n"
      "\n"
      "[1] r0\n"
      "    レーティング 0、クリティカルなし、修正 +0\n"
      "[2] 1d2+3\n"
      "    1d2 + 3\n"
      "\n"
      "            [1]   [2]\n"
      "期待値     1.67  4.50\n"
      "標準偏差   1.29  0.50\n"
      "自動失敗  2.78%     -\n"
      "\n"
      "合計  [1]ちょうど  [1]以上  [2]ちょうど  [2]以上\n"
      "   0       27.78%     100%            -     100%\n"
      "   1       13.89%   72.22%            -     100%\n"
      "   2       30.56%   58.33%            -     100%\n"
      "   3       19.44%   27.78%            -     100%\n"
      "   4        8.33%    8.33%       50.00%     100%\n"
      "   5            -       0%       50.00%   50.00%\n",
      OddsReport(Columns({"r0", "1d2+3"})));
}

// Criticals get as many rows as the likeliest chain needs, the last one
// "or more"; an expression has none of them.
TEST(ReportTest, CriticalRowsUntilWhatIsLeftIsNegligible) {
  const std::string report = OddsReport(Columns({"r20@12", "r20@10", "2d6"}));
  EXPECT_NE(std::string::npos,
            report.find("クリティカル回数の期待値      0.03     0.20     -\n"
                        "クリティカル 0回            97.22%   83.33%     -\n"
                        "クリティカル 1回             2.70%   13.89%     -\n"))
      << report;
  // r20@10 goes on 1 time in 6: 6^-8 is below 0.0001%, 6^-7 is not.
  EXPECT_NE(std::string::npos,
            report.find("クリティカル 7回          <0.0001%  0.0003%     -\n"
                        "クリティカル 8回以上      <0.0001%  0.0001%     -\n"
                        "\n"))
      << report;
  EXPECT_NE(std::string::npos,
            report.find("    クリティカルは 8 回まで数えています（その先は合わせて "
                        "9.8e-15、1e-13 未満で、表に含みません）\n"))
      << report;
}

TEST(ReportTest, LinesReadBackPartByPart) {
  static const struct {
    const char* line;
    const char* parts;
  } kCases[] = {
      {"r20@10c2+3",
       "レーティング 20、クリティカル値 10、1回目の出目に +2（12 まで）、修正 +3"},
      {"k150@2c0-3+5",
       "レーティング 150（表の 100 の行を引く）、振るごとに +10（100 まで）、"
       "クリティカル値 3（@2 は 3 として数える）、修正 +2"},
      {"r", "レーティング 0、クリティカルなし、修正 +0"},
      {"r4294967295@4294967295c4294967295",
       "レーティング -1（表の 0 の行を引く）、クリティカル値 3（@-1 は 3 として"
       "数える）、修正 +0"},
      {"r20@13-4", "レーティング 20、クリティカルなし、修正 -4"},
      {"3d6+20c10-4", "3d6 + 20c10（8） - 4"},
      {"-d+0d10-5c2", "0 - 2d6 + 2d10 - 5c2（表の外: 0）"},  // 0 before "-"
      {"4294967295d", "1d6"},
      {"2D6", "26"},
  };
  for (const auto& c : kCases) {
    LineOdds odds;
    ASSERT_EQ(OddsStatus::kOk, ComputeOdds(c.line, &odds)) << c.line;
    EXPECT_EQ(c.parts, DescribeLine(odds)) << c.line;
  }
}

TEST(ReportTest, SaysWhyALineHasNoOdds) {
  static const struct {
    std::string line;
    const char* message;
  } kCases[] = {
      {"c20d7",
       "「c20d7」はレーティングロール（r か k で始まる行）でもダイスの式（数字、"
       "d、+、- で始まる行）でもありません"},
      {"x\x1B[2J",  // shown safely, not as an escape sequence
       "「x\xEF\xBF\xBD[2J」はレーティングロール（r か k で始まる行）でもダイス"
       "の式（数字、d、+、- で始まる行）でもありません"},
      {"1001d6",
       "「1001d6」はダイスが 1001 個で、正確な表には多すぎます（1000 個まで）"},
      {"2d100000",
       "「2d100000」は合計が 199999 通りで、正確な表には多すぎます（100000 "
       "通りまで）"},
  };
  for (const auto& c : kCases) {
    LineOdds odds;
    const OddsStatus status = ComputeOdds(c.line.c_str(), &odds);
    ASSERT_NE(OddsStatus::kOk, status) << c.line;
    EXPECT_EQ(c.message, OddsErrorMessage(c.line, status, odds)) << c.line;
  }
}

// The ends of a chain's table fold into one row each side: the chances
// that every line shows below kFoldedTail, added up.  Folded or not, each
// line's rows add up to 1 - cut.
TEST(ReportTest, UnlikelyEndsFoldIntoOneRowEachSide) {
  const std::vector<OddsColumn> columns = Columns({"r20@10", "2d6+20"});
  const std::vector<TotalsRow> folded = TotalsRows(columns, false);
  const std::vector<TotalsRow> all = TotalsRows(columns, true);
  ASSERT_GT(all.size(), folded.size() + 100);
  EXPECT_EQ(TotalsRow::Kind::kOne, folded.front().kind);  // 0 is likely
  EXPECT_EQ(TotalsRow::Kind::kAtLeast, folded.back().kind);
  for (const TotalsRow& row : all) EXPECT_EQ(TotalsRow::Kind::kOne, row.kind);
  // The bound is the first total folded, beyond the last one listed.
  EXPECT_EQ(folded[folded.size() - 2].total + 1, folded.back().total);
  for (std::size_t line = 0; line < columns.size(); ++line) {
    for (const auto* rows : {&folded, &all}) {
      double sum = 0;
      for (const TotalsRow& row : *rows) sum += row.cells[line].equal;
      EXPECT_NEAR(1 - columns[line].odds.cut, sum, 1e-12) << line;
    }
    // Folded: what the last row holds is its own P(>= bound).
    EXPECT_EQ(folded.back().cells[line].at_least,
              ChanceOfAtLeast(columns[line].odds, folded.back().total));
  }
  // Every total listed alone has a chance of kFoldedTail or more for some
  // line at one end at least.
  for (const TotalsRow* row : {&folded[1], &folded[folded.size() - 2]}) {
    EXPECT_TRUE(row->cells[0].equal >= kFoldedTail ||
                row->cells[1].equal >= kFoldedTail)
        << row->total;
  }
  const std::string report = OddsReport(columns);
  EXPECT_NE(std::string::npos,
            report.find(Format("\n%d以上  ", folded.back().total)))
      << report;
  ReportOptions every;
  every.all_totals = true;
  EXPECT_EQ(std::string::npos,
            OddsReport(columns, every)
                .find(Format("\n%d以上", folded.back().total)));
}

// 10d6 folds at both ends, symmetrically: 10 to 16 below, 54 to 60 above,
// each row of which is below 0.01% (16 is 4368 / 6^10, 0.0072%; 17 is
// 8727 / 6^10, 0.014%).
TEST(ReportTest, FoldedAtBothEnds) {
  const std::vector<OddsColumn> columns = Columns({"10d6"});
  const std::vector<TotalsRow> rows = TotalsRows(columns, false);
  ASSERT_EQ(1u + (53 - 17 + 1) + 1u, rows.size());
  EXPECT_EQ(TotalsRow::Kind::kAtMost, rows.front().kind);
  EXPECT_EQ(16, rows.front().total);
  EXPECT_EQ(TotalsRow::Kind::kAtLeast, rows.back().kind);
  EXPECT_EQ(54, rows.back().total);
  const double folded = 1 - ChanceOfAtLeast(columns[0].odds, 17);
  EXPECT_NEAR(folded, rows.front().cells[0].equal, 1e-15);
  EXPECT_NEAR(folded, rows.back().cells[0].equal, 1e-15);
  const std::string report = OddsReport(columns);
  EXPECT_NE(std::string::npos,
            report.find("\n16以下        0.01%     100%\n    17        0.02%"))
      << report;
  EXPECT_NE(std::string::npos, report.find("\n54以上        0.01%    0.01%\n"))
      << report;
}

TEST(ReportTest, ChancesAtTheTargetAfterEachLine) {
  ReportOptions options;
  options.target = 7;
  const std::string report = OddsReport(Columns({"2d6", "r0"}), options);
  EXPECT_NE(std::string::npos,
            report.find("[1] 2d6\n    2d6\n"
                        "    合計 7 以上: 58.33%　ちょうど 7: 16.67%\n"
                        "[2] r0\n    レーティング 0、クリティカルなし、修正 +0\n"
                        "    合計 7 以上: 0%　ちょうど 7: 0%\n\n"))
      << report;
  EXPECT_EQ(
      "line\ttotal\tequal\tat_least\n"
      "1\t7\t0.16666666666666666\t0.58333333333333337\n"
      "2\t7\t0\t0\n",
      OddsTsv(Columns({"2d6", "r0"}), 7));
}

// The report warns under a line that nuruka reads otherwise than it looks,
// in the read-back's own words, and says nothing under a plain one.
TEST(ReportTest, WarnsUnderALineNurukaReadsOtherwise) {
  const std::string report = OddsReport(Columns({"2d6>=7", "2d6+3"}), {});
  EXPECT_NE(std::string::npos,
            report.find("[1] 2d6>=7\n    2d67\n"
                        "    ⚠ 注意: 2d67 を振ります（「>=」は読みません）\n"))
      << report;
  EXPECT_NE(std::string::npos, report.find("[2] 2d6+3\n    2d6 + 3\n\n"))
      << report;
}

TEST(ReportTest, TsvHoldsEveryChanceInFull) {
  EXPECT_EQ(
      "line\ttotal\tequal\tat_least\n"
      "1\t4\t0.5\t1\n"
      "1\t5\t0.5\t0.5\n"
      "2\t7\t1\t1\n",
      OddsTsv(Columns({"1d2+3", "7"})));
}

}  // namespace
}  // namespace nuruka
