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
  ASSERT_EQ(OddsStatus::kOk, OddsChartOfLine("2d6", "2d6", &text));
  EXPECT_EQ(0u, text.find("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg "));
  EXPECT_EQ(11, Count(text, "data-p=")) << text;  // a bar for each total

  for (const char* line : {"c20d7", "", "make hu", "1001d6"}) {
    LineOdds odds;
    const OddsStatus status = ComputeOdds(line, &odds);
    ASSERT_NE(OddsStatus::kOk, status) << line;
    EXPECT_EQ(status, OddsChartOfLine(line, line, &text)) << line;
    EXPECT_EQ(OddsErrorMessage(line, status, odds), text) << line;
    EXPECT_NE('<', text[0]) << line;
  }
}

// The page hands over the bytes nuruka reads (CP932) and the line as the
// player sees it (UTF-8): the odds are those of the bytes, the words name
// the line as seen.  ツ is 83 63 in CP932, and its 63 is a "c" to the roll.
TEST(ChartTest, OddsOfTheBytesNurukaReadsNamedAsShown) {
  const char kCp932[] = "2d6+1\x83\x63";  // 2d6+1ツ
  const char kUtf8[] = "2d6+1\xE3\x83\x84";   // 2d6+1ツ
  std::string page;
  ASSERT_EQ(OddsStatus::kOk, OddsChartOfLine(kCp932, kUtf8, &page));
  std::string read_as_cp932;
  ASSERT_EQ(OddsStatus::kOk, OddsChartOfLine(kCp932, kCp932, &read_as_cp932));
  std::string read_as_utf8;
  ASSERT_EQ(OddsStatus::kOk, OddsChartOfLine(kUtf8, kUtf8, &read_as_utf8));
  // 1c (off the table, 0) rather than 1: an expected total of 7, not 8.
  EXPECT_NE(std::string::npos, page.find("<title>2d6+1ツ</title>"));
  EXPECT_NE(std::string::npos, page.find(">[1] 2d6+1ツ　期待値 7.00</"));
  EXPECT_NE(std::string::npos, read_as_utf8.find("期待値 8.00</"));
  const auto bars = [](const std::string& svg) {
    return svg.substr(svg.find("<g class=\"bars\""));
  };
  EXPECT_EQ(bars(read_as_cp932), bars(page));

  std::string message;
  ASSERT_EQ(OddsStatus::kTooManyDice,
            OddsChartOfLine("1001d6+\x83\x63", "1001d6+ツ", &message));
  EXPECT_EQ(0u, message.find("「1001d6+ツ」はダイスが 1001 個")) << message;
}

// The page hands over what was typed and its CP932: the line is folded
// here, and the characters left as they are keep their CP932 codes.
TEST(ChartTest, TypedLinesFoldedHereWithTheirCp932) {
  std::string r20;
  ASSERT_EQ(OddsStatus::kOk, OddsChartOfLine("r20@10", "r20@10", &r20));
  static const struct {
    const char* typed;
    const char* cp932;
    const char* shown;
  } kCases[] = {
      // ｒ２０＠１０: CP932 of the full-width forms, or of their ASCII.
      {"ｒ２０＠１０", "\x82\x92\x82\x51\x82\x4F\x81\x97\x82\x50\x82\x4F",
       "r20@10"},
      {"ｒ２０＠１０", "r20@10", "r20@10"},
      {"r20\xE3\x80\x80@10", "r20 @10", "r20 @10"},  // U+3000
  };
  for (const auto& c : kCases) {
    std::string shown;
    std::string text;
    std::string chances;
    ASSERT_EQ(OddsStatus::kOk,
              OddsChartOfTyped(c.typed, c.cp932, std::nullopt, &shown, &text,
                               &chances))
        << c.typed;
    EXPECT_EQ(c.shown, shown) << c.typed;
    EXPECT_EQ("", chances) << c.typed;
    EXPECT_NE(std::string::npos, text.find("<title>" + shown + "</title>"));
    const auto bars = [](const std::string& svg) {
      return svg.substr(svg.find("<g class=\"bars\""));
    };
    EXPECT_EQ(bars(r20), bars(text)) << c.typed;
  }
  // ツ (83 63 in CP932) is no full-width form: its "c" reaches the roll.
  std::string shown;
  std::string text;
  std::string chances;
  ASSERT_EQ(OddsStatus::kOk,
            OddsChartOfTyped("２d6+1ツ", "2d6+1\x83\x63", 7, &shown, &text,
                             &chances));
  EXPECT_EQ("2d6+1ツ", shown);
  EXPECT_NE(std::string::npos, text.find("期待値 7.00</"));
  EXPECT_EQ("合計 7 以上: 58.33%　ちょうど 7: 16.67%", chances);
}

// The target: a dashed line through both panels, and a dot on each line's
// P(>= total) carrying both chances; the title says where it is.
TEST(ChartTest, TargetMarked) {
  std::vector<OddsColumn> columns(2);
  columns[0].line = "2d6";
  columns[1].line = "r0";
  for (OddsColumn& column : columns) {
    ASSERT_EQ(OddsStatus::kOk, ComputeOdds(column.line.c_str(), &column.odds));
  }
  std::string svg = OddsChart(columns, 4);
  EXPECT_NE(std::string::npos, svg.find("<g class=\"target\" data-total=\"4\""));
  EXPECT_EQ(2, Count(svg, "class=\"target-at\""));
  EXPECT_NE(std::string::npos,
            svg.find("data-line=\"2\" data-at-least=\"0.083333333333333329\" "
                     "data-equal=\"0.083333333333333329\""))
      << svg;
  EXPECT_NE(std::string::npos, svg.find("破線は目標 4"));
  svg = OddsChart(columns, 99);
  EXPECT_EQ(std::string::npos, svg.find("class=\"target"));
  EXPECT_NE(std::string::npos, svg.find("目標 99 は表示の外"));
  EXPECT_EQ(std::string::npos, OddsChart(columns).find("目標"));
}

// Whatever bytes the line holds (the roll skips them), the document stays
// well-formed: markup characters are escaped, control characters replaced.
TEST(ChartTest, LineIsEscaped) {
  std::string text;
  const char kLine[] = "2d6<script>&\"'\x1B\x01\xFF";
  ASSERT_EQ(OddsStatus::kOk, OddsChartOfLine(kLine, kLine, &text));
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
  ASSERT_EQ(OddsStatus::kOk, OddsChartOfLine("1d1000", "1d1000", &text));
  EXPECT_NE(std::string::npos, text.find("data-from=\"1\" data-to=\"1000\" "
                                         "data-bin=\"9\""));
  EXPECT_NE(std::string::npos, text.find("合計（棒は 9 通りずつ）"));
  EXPECT_EQ(std::string::npos, text.find("を表示"));  // nothing left out

  ASSERT_EQ(OddsStatus::kOk, OddsChartOfLine("r20@10", "r20@10", &text));
  EXPECT_NE(std::string::npos,
            text.find(">合計 0〜46 を表示（両端の 0.01% 未満は略）<"))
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
