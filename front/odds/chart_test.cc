// The chart's drawing is checked against the table, bar by bar, by
// tests/odds_chart_test.py, which parses it as XML; these tests hold the
// page's entry point to its contract and the chart to what it shows.
#include "front/odds/chart.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "front/odds/web_chart.h"
#include "front/odds/wording.h"

namespace nuruka {
namespace {

int Count(const std::string& text, const std::string& part) {
  int n = 0;
  for (auto at = text.find(part); at != std::string::npos;
       at = text.find(part, at + 1)) {
    ++n;
  }
  return n;
}

TEST(ChartTest, PageGetsAnSvgOrAMessage) {
  std::string text;
  ASSERT_TRUE(OddsChartOfLine("2d6", &text));
  EXPECT_EQ(0u, text.find("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg "));
  EXPECT_EQ(11, Count(text, "data-p=")) << text;  // a bar for each total
  EXPECT_EQ(text, nuruka_odds_chart("2d6"));

  for (const char* line : {"c20d7", "", "1001d6"}) {
    ASSERT_FALSE(OddsChartOfLine(line, &text)) << line;
    LineOdds odds;
    const OddsStatus status = ComputeOdds(line, &odds);
    EXPECT_EQ(OddsErrorMessage(line, status, odds), text) << line;
    EXPECT_NE('<', text[0]) << line;
    EXPECT_EQ(text, nuruka_odds_chart(line)) << line;
  }
}

// Whatever bytes the line holds (the roll skips them), the document stays
// well-formed: markup characters are escaped, control characters replaced.
TEST(ChartTest, LineIsEscaped) {
  std::string text;
  ASSERT_TRUE(OddsChartOfLine("2d6<script>&\"'\x1B\x01\xFF", &text));
  EXPECT_EQ(std::string::npos, text.find("<script>"));
  EXPECT_NE(std::string::npos,
            text.find("2d6&lt;script&gt;&amp;&quot;&apos;"
                      "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"));
  for (const char c : text) {
    EXPECT_TRUE(c == '\n' || static_cast<unsigned char>(c) >= 0x20);
  }
}

// More totals than bars fit: each bar holds several totals in a row, and
// the chart says how many; tails below kChartTail are left out, and the
// chart says that too.
TEST(ChartTest, WideTablesInBinsAndTailsLeftOut) {
  std::string text;
  ASSERT_TRUE(OddsChartOfLine("1d1000", &text));
  EXPECT_NE(std::string::npos, text.find("data-from=\"1\" data-to=\"1000\" "
                                         "data-bin=\"9\""));
  EXPECT_NE(std::string::npos, text.find("合計（棒は 9 通りずつ）"));
  EXPECT_EQ(std::string::npos, text.find("表示は"));  // nothing left out

  ASSERT_TRUE(OddsChartOfLine("r20@10", &text));
  EXPECT_NE(std::string::npos,
            text.find(">表示は合計 0〜46（外側は各行の両端とも 0.01% 未満）<"))
      << text;
}

TEST(ChartTest, OneColourAndLegendRowPerLine) {
  std::vector<OddsColumn> columns(2);
  columns[0].line = "r20@10c2+3";
  columns[1].line = "2d6+3";
  for (OddsColumn& column : columns) {
    ASSERT_EQ(OddsStatus::kOk, ComputeOdds(column.line.c_str(), &column.odds));
  }
  const std::string svg = OddsChart(columns);
  EXPECT_NE(std::string::npos, svg.find("<title>r20@10c2+3, 2d6+3</title>"));
  EXPECT_NE(std::string::npos, svg.find(">[1] r20@10c2+3　期待値 12.33</text>"));
  EXPECT_NE(std::string::npos, svg.find(">[2] 2d6+3　期待値 10.00</text>"));
  EXPECT_EQ(1, Count(svg, "class=\"bars\" data-line=\"1\""));
  EXPECT_EQ(1, Count(svg, "class=\"at-least\" data-line=\"2\""));
  EXPECT_NE(Count(svg, "#0072B2"), 0);
  EXPECT_NE(Count(svg, "#D55E00"), 0);
}

}  // namespace
}  // namespace nuruka
