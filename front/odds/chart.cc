// Tested by chart_test.cc and tests/odds_chart_test.py (which parses the
// SVG as XML and checks every bar and point against nuruka-odds --tsv).
#include "front/odds/chart.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "front/odds/utf8_text.h"
#include "front/odds/wording.h"

namespace nuruka {
namespace {

// The layout, in viewBox units.
constexpr double kWidth = 400;
constexpr double kMarginLeft = 56;   // the left axis's labels and title
constexpr double kMarginRight = 56;  // the right axis's
constexpr double kLegendRow = 18;
constexpr double kPlotHeight = 200;
constexpr double kBelowPlot = 44;  // the totals and their title
constexpr double kPlotWidth = kWidth - kMarginLeft - kMarginRight;

// Bars of all lines together, so that each stays a few units wide.
constexpr int64_t kMostBars = 120;
constexpr int64_t kFewestBins = 24;

// Okabe and Ito's colours, told apart with any colour vision and dark
// enough on white; more lines take them again.
const char* const kColours[] = {"#0072B2", "#D55E00", "#009E73", "#CC79A7",
                                "#E69F00", "#56B4E9", "#000000"};
constexpr std::size_t kColourCount = sizeof kColours / sizeof kColours[0];

const char* Colour(std::size_t line) { return kColours[line % kColourCount]; }

// `text` (any bytes) as XML character data or attribute value.
std::string Xml(std::string_view text) {
  std::string escaped;
  for (const char c : SafeText(text)) {
    switch (c) {
      case '&': escaped += "&amp;"; break;
      case '<': escaped += "&lt;"; break;
      case '>': escaped += "&gt;"; break;
      case '"': escaped += "&quot;"; break;
      case '\'': escaped += "&apos;"; break;
      default: escaped += c;
    }
  }
  return escaped;
}

// The totals a line needs drawn: all but tails below kChartTail.
void NeededRange(const LineOdds& odds, int64_t* lo, int64_t* hi) {
  const std::vector<TotalOdds>& totals = odds.totals;
  std::size_t first = 0;
  double below = 0;
  while (first + 1 < totals.size() && below + totals[first].equal < kChartTail) {
    below += totals[first++].equal;
  }
  std::size_t last = totals.size() - 1;
  while (last > first && totals[last].at_least < kChartTail) --last;
  *lo = totals[first].total;
  *hi = totals[last].total;
}

// The smallest of 1, 2, 4, 5 and 8 times a power of ten at or above
// `chance`, so that the quarters of the axis are round numbers.
double BarScaleTop(double chance) {
  double power = 1e-300;
  while (power * 10 < chance) power *= 10;
  for (double m : {1.0, 2.0, 4.0, 5.0, 8.0, 10.0}) {
    if (m * power >= chance) return m * power;
  }
  return 10 * power;
}

// A step between labelled totals of 1, 2 or 5 times a power of ten, for
// eight labels at most.
int64_t TotalStep(int64_t span) {
  int64_t power = 1;
  for (;;) {
    for (int64_t m : {1, 2, 5}) {
      if (span / (m * power) < 8) return m * power;
    }
    power *= 10;
  }
}

int64_t FloorDiv(int64_t a, int64_t b) {
  return a >= 0 ? a / b : -((-a + b - 1) / b);
}

}  // namespace

std::string OddsChart(const std::vector<OddsColumn>& columns) {
  const std::size_t lines = columns.size();
  int64_t lo = 0;
  int64_t hi = 0;
  bool cut_tails = false;
  for (std::size_t i = 0; i < lines; ++i) {
    const LineOdds& odds = columns[i].odds;
    int64_t line_lo = 0;
    int64_t line_hi = 0;
    NeededRange(odds, &line_lo, &line_hi);
    cut_tails = cut_tails || line_lo != odds.totals.front().total ||
                line_hi != odds.totals.back().total;
    lo = i == 0 ? line_lo : std::min(lo, line_lo);
    hi = i == 0 ? line_hi : std::max(hi, line_hi);
  }
  const int64_t span = hi - lo + 1;
  const int64_t most_bins =
      std::max<int64_t>(kFewestBins, kMostBars / static_cast<int64_t>(lines));
  const int64_t bin = (span + most_bins - 1) / most_bins;  // totals a bar
  const int64_t bins = (span + bin - 1) / bin;
  const double unit = kPlotWidth / static_cast<double>(bins * bin);

  // Each line's bars: the chances of the totals of each bin added up.
  std::vector<std::vector<double>> bars(lines, std::vector<double>(bins, 0.0));
  double tallest = 0;
  for (std::size_t i = 0; i < lines; ++i) {
    for (const TotalOdds& t : columns[i].odds.totals) {
      if (t.total < lo || t.total > hi) continue;
      double& bar = bars[i][static_cast<std::size_t>((t.total - lo) / bin)];
      bar += t.equal;
      tallest = std::max(tallest, bar);
    }
  }
  const double bar_top = BarScaleTop(tallest);

  const double legend_top = 8;
  const double note_rows = cut_tails ? 1 : 0;
  const double plot_top =
      legend_top + kLegendRow * (static_cast<double>(lines) + note_rows) + 14;
  const double plot_bottom = plot_top + kPlotHeight;
  const double height = plot_bottom + kBelowPlot;
  const double plot_left = kMarginLeft;
  const double plot_right = kMarginLeft + kPlotWidth;
  const auto x_of = [&](int64_t total) {  // the left edge of a total's slot
    return plot_left + static_cast<double>(total - lo) * unit;
  };

  std::string svg = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  svg += Format(
      "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 %.0f %.0f\" "
      "width=\"%.0f\" height=\"%.0f\" style=\"max-width:100%%;height:auto\" "
      "font-family=\"sans-serif\" font-size=\"12\" fill=\"#222222\" "
      "data-from=\"%lld\" data-to=\"%lld\" data-bin=\"%lld\">\n",
      kWidth, height, kWidth, height, static_cast<long long>(lo),
      static_cast<long long>(hi), static_cast<long long>(bin));
  svg += "<title>";
  for (std::size_t i = 0; i < lines; ++i) {
    svg += (i == 0 ? "" : ", ") + Xml(columns[i].line);
  }
  svg += "</title>\n<desc>" + Xml(kPlainDiceNote) + "</desc>\n";
  svg += "<rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>\n";

  // The legend, and what the chart leaves out.
  for (std::size_t i = 0; i < lines; ++i) {
    const double y = legend_top + kLegendRow * static_cast<double>(i);
    svg += Format(
        "<rect x=\"%.0f\" y=\"%.1f\" width=\"12\" height=\"12\" fill=\"%s\"/>"
        "<text x=\"%.0f\" y=\"%.1f\">",
        plot_left, y + 1, Colour(i), plot_left + 18, y + 11);
    svg += Format("[%zu] ", i + 1) + Xml(columns[i].line) +
           Format("　期待値 %.2f</text>\n", columns[i].odds.mean);
  }
  if (cut_tails) {
    svg += Format(
        "<text x=\"%.0f\" y=\"%.1f\" font-size=\"11\">表示は合計 %lld〜%lld"
        "（外側は各行の両端とも %g%% 未満）</text>\n",
        plot_left, legend_top + kLegendRow * static_cast<double>(lines) + 11,
        static_cast<long long>(lo), static_cast<long long>(hi),
        kChartTail * 100);
  }

  // Grid and both axes' labels, at the quarters.
  svg += "<g font-size=\"11\">\n";
  for (int q = 0; q <= 4; ++q) {
    const double y = plot_bottom - kPlotHeight * q / 4;
    svg += Format(
        "<line x1=\"%.0f\" y1=\"%.1f\" x2=\"%.0f\" y2=\"%.1f\" "
        "stroke=\"%s\"/>\n",
        plot_left, y, plot_right, y, q == 0 ? "#888888" : "#dddddd");
    svg += Format("<text x=\"%.0f\" y=\"%.1f\" text-anchor=\"end\">%d%%</text>\n",
                  plot_left - 4, y + 4, q * 25);
    svg += Format("<text x=\"%.0f\" y=\"%.1f\">%g%%</text>\n", plot_right + 4,
                  y + 4, bar_top * 100 * q / 4);
  }
  const double middle = (plot_top + plot_bottom) / 2;
  svg += Format(
      "<text x=\"14\" y=\"%.1f\" text-anchor=\"middle\" "
      "transform=\"rotate(-90 14 %.1f)\">合計以上の確率（線）</text>\n",
      middle, middle);
  svg += Format(
      "<text x=\"%.0f\" y=\"%.1f\" text-anchor=\"middle\" "
      "transform=\"rotate(90 %.0f %.1f)\">ちょうどの確率（棒）</text>\n",
      kWidth - 14, middle, kWidth - 14, middle);

  // The totals along the bottom.
  const int64_t step = TotalStep(span);
  for (int64_t t = FloorDiv(lo + step - 1, step) * step; t <= hi; t += step) {
    const double x = x_of(t) + unit / 2;
    svg += Format(
        "<line x1=\"%.2f\" y1=\"%.1f\" x2=\"%.2f\" y2=\"%.1f\" "
        "stroke=\"#888888\"/><text x=\"%.2f\" y=\"%.1f\" "
        "text-anchor=\"middle\">%lld</text>\n",
        x, plot_bottom, x, plot_bottom + 4, x, plot_bottom + 16,
        static_cast<long long>(t));
  }
  svg += Format("<text x=\"%.1f\" y=\"%.1f\" text-anchor=\"middle\">合計",
                (plot_left + plot_right) / 2, plot_bottom + 34);
  if (bin > 1) {
    svg += Format("（棒は %lld 通りずつ）", static_cast<long long>(bin));
  }
  svg += "</text>\n</g>\n";

  // The bars, each line's side by side within its bin.
  const double scale = kPlotHeight / bar_top;
  const double slot = unit * static_cast<double>(bin);
  const double bar_width = slot * 0.8 / static_cast<double>(lines);
  for (std::size_t i = 0; i < lines; ++i) {
    svg += Format(
        "<g class=\"bars\" data-line=\"%zu\" data-baseline=\"%.3f\" "
        "data-scale=\"%.17g\" fill=\"%s\" fill-opacity=\"0.6\">\n",
        i + 1, plot_bottom, scale, Colour(i));
    for (int64_t b = 0; b < bins; ++b) {
      const double chance = bars[i][static_cast<std::size_t>(b)];
      if (chance <= 0) continue;
      const int64_t from = lo + b * bin;
      const int64_t to = std::min(hi, from + bin - 1);
      const double h = chance * scale;
      svg += Format(
          "<rect x=\"%.3f\" y=\"%.3f\" width=\"%.3f\" height=\"%.3f\" "
          "data-from=\"%lld\" data-to=\"%lld\" data-p=\"%.17g\"><title>[%zu] "
          "合計 ",
          x_of(from) + slot * 0.1 + bar_width * static_cast<double>(i),
          plot_bottom - h, bar_width, h, static_cast<long long>(from),
          static_cast<long long>(to), chance, i + 1);
      svg += from == to ? Format("%lld", static_cast<long long>(from))
                        : Format("%lld〜%lld", static_cast<long long>(from),
                                 static_cast<long long>(to));
      svg += ": " + Percent(chance) + "</title></rect>\n";
    }
    svg += "</g>\n";
  }

  // P(>= total) at the first total of every bin.
  for (std::size_t i = 0; i < lines; ++i) {
    svg += Format(
        "<polyline class=\"at-least\" data-line=\"%zu\" data-baseline=\"%.3f\" "
        "data-height=\"%.3f\" fill=\"none\" stroke=\"%s\" stroke-width=\"2\" "
        "stroke-linejoin=\"round\" points=\"",
        i + 1, plot_bottom, kPlotHeight, Colour(i));
    for (int64_t b = 0; b < bins; ++b) {
      const int64_t from = lo + b * bin;
      const double chance =
          ChanceOfAtLeast(columns[i].odds, static_cast<int32_t>(from));
      svg += Format("%s%.3f,%.3f", b == 0 ? "" : " ", x_of(from) + slot / 2,
                    plot_bottom - chance * kPlotHeight);
    }
    svg += "\"/>\n";
  }
  svg += "</svg>\n";
  return svg;
}

}  // namespace nuruka
