// Tested by chart_test.cc and tests/odds_chart_test.py (which parses the
// SVG as XML and checks every bar, point and axis against nuruka-odds
// --tsv).
//
// The drawing, top to bottom: the legend (a row per line), a row that says
// what the chart leaves out, the panel of P(>= total) with its own axis
// (0 to 100%), the panel of P(= total) with its own axis (0 to a round
// number above the tallest bar), and the totals along the bottom.  Two
// panels, not two scales on one grid: on one grid a bar of 20% reached the
// line labelled 100% on the other side.
#include "front/odds/chart.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "front/odds/odds_at.h"
#include "front/odds/utf8_text.h"
#include "front/odds/wording.h"

namespace nuruka {
namespace {

// The layout, in viewBox units.  The page shows the chart about 350 pixels
// wide on a phone (front/web/page/style.css), so no text is smaller than
// kFontSize: 13 units are 11.4 pixels there.
constexpr double kWidth = 400;
constexpr double kFontSize = 13;
constexpr double kMarginLeft = 46;  // the axes' labels
constexpr double kMarginRight = 10;
constexpr double kPlotWidth = kWidth - kMarginLeft - kMarginRight;
constexpr double kTop = 4;
constexpr double kRow = 18;          // a row of text
constexpr double kPanelHeight = 84;  // each of the two panels
constexpr double kPanelGap = 12;
constexpr double kBelowPlot = 2 * kRow + 4;  // the totals and their title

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

// The smallest of 1, 2, 4, 5 and 8 times a power of ten at or above
// `chance`, so that the halves of the axis are round numbers.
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

// Where everything goes: worked out once from the lines, then drawn part
// by part.
struct Layout {
  std::size_t lines = 0;
  int64_t lo = 0;   // the totals drawn, lo to hi
  int64_t hi = 0;
  int64_t bin = 1;  // totals a bar
  int64_t bins = 0;
  double unit = 0;  // the width of one total
  bool cut_tails = false;
  std::vector<std::vector<double>> bars;  // [line][bin]: chances added up
  double bar_top = 0;  // the top of the bars' axis

  double legend_top = kTop;
  double line_top = 0;     // the panel of P(>= total)
  double line_bottom = 0;
  double bar_top_y = 0;    // the panel of P(= total)
  double bar_bottom = 0;
  double height = 0;

  double left() const { return kMarginLeft; }
  double right() const { return kMarginLeft + kPlotWidth; }
  // The left edge of a total's slot.
  double X(int64_t total) const {
    return left() + static_cast<double>(total - lo) * unit;
  }
  double slot() const { return unit * static_cast<double>(bin); }
};

Layout Lay(const std::vector<OddsColumn>& columns) {
  Layout at;
  at.lines = columns.size();
  for (std::size_t i = 0; i < at.lines; ++i) {
    const std::vector<TotalOdds>& totals = columns[i].odds.totals;
    std::size_t first = 0;
    std::size_t last = 0;
    KeptTotals(columns[i].odds, kChartTail, &first, &last);
    at.cut_tails = at.cut_tails || first != 0 || last + 1 != totals.size();
    const int64_t lo = totals[first].total;
    const int64_t hi = totals[last].total;
    at.lo = i == 0 ? lo : std::min(at.lo, lo);
    at.hi = i == 0 ? hi : std::max(at.hi, hi);
  }
  const int64_t span = at.hi - at.lo + 1;
  const int64_t most_bins = std::max<int64_t>(
      kFewestBins, kMostBars / static_cast<int64_t>(at.lines));
  at.bin = (span + most_bins - 1) / most_bins;
  at.bins = (span + at.bin - 1) / at.bin;
  at.unit = kPlotWidth / static_cast<double>(at.bins * at.bin);

  at.bars.assign(at.lines,
                 std::vector<double>(static_cast<std::size_t>(at.bins), 0.0));
  double tallest = 0;
  for (std::size_t i = 0; i < at.lines; ++i) {
    for (const TotalOdds& t : columns[i].odds.totals) {
      if (t.total < at.lo || t.total > at.hi) continue;
      const auto b = static_cast<std::size_t>((t.total - at.lo) / at.bin);
      double& bar = at.bars[i][b];
      bar += t.equal;
      tallest = std::max(tallest, bar);
    }
  }
  at.bar_top = BarScaleTop(tallest);

  // The legend, the row of what is left out (always there, so that a
  // chart of one line keeps one size for the page's panel), a title row
  // above each panel.
  at.line_top =
      at.legend_top + kRow * static_cast<double>(at.lines + 1) + kRow + 6;
  at.line_bottom = at.line_top + kPanelHeight;
  at.bar_top_y = at.line_bottom + kPanelGap + kRow;
  at.bar_bottom = at.bar_top_y + kPanelHeight;
  at.height = at.bar_bottom + kBelowPlot;
  return at;
}

std::string Head(const std::vector<OddsColumn>& columns, const Layout& at) {
  std::string svg = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  svg += Format(
      "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 %.0f %.0f\" "
      "width=\"%.0f\" height=\"%.0f\" style=\"max-width:100%%;height:auto\" "
      "font-family=\"sans-serif\" font-size=\"%.0f\" fill=\"#222222\" "
      "data-from=\"%lld\" data-to=\"%lld\" data-bin=\"%lld\">\n",
      kWidth, at.height, kWidth, at.height, kFontSize,
      static_cast<long long>(at.lo), static_cast<long long>(at.hi),
      static_cast<long long>(at.bin));
  svg += "<title>";
  for (std::size_t i = 0; i < columns.size(); ++i) {
    svg += (i == 0 ? "" : ", ") + Xml(columns[i].line);
  }
  svg += "</title>\n<desc>" + Xml(kPlainDiceNote) + "</desc>\n";
  svg += "<rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>\n";
  return svg;
}

// The legend, and what the chart leaves out.
std::string Legend(const std::vector<OddsColumn>& columns, const Layout& at) {
  std::string svg;
  for (std::size_t i = 0; i < at.lines; ++i) {
    const double y = at.legend_top + kRow * static_cast<double>(i);
    svg += Format(
        "<rect x=\"%.0f\" y=\"%.1f\" width=\"12\" height=\"12\" fill=\"%s\"/>"
        "<text x=\"%.0f\" y=\"%.1f\">",
        at.left(), y + 2, Colour(i), at.left() + 18, y + 13);
    svg += Format("[%zu] ", i + 1) + Xml(columns[i].line) +
           Format("　期待値 %.2f</text>\n", columns[i].odds.mean);
  }
  if (at.cut_tails) {
    svg += Format(
        "<text x=\"%.0f\" y=\"%.1f\" fill=\"#555555\">合計 %lld〜%lld を表示"
        "（両端の %g%% 未満は略）</text>\n",
        at.left(), at.legend_top + kRow * static_cast<double>(at.lines) + 13,
        static_cast<long long>(at.lo), static_cast<long long>(at.hi),
        kChartTail * 100);
  }
  return svg;
}

// One panel's axis: its title above it, a grid line and a label at 0, at
// half of `top` and at `top` (a chance), each line carrying its value.
std::string Axis(const Layout& at, const char* name, const char* title,
                 double panel_top, double panel_bottom, double top) {
  std::string svg = Format(
      "<g class=\"axis\" data-for=\"%s\" data-baseline=\"%.3f\" "
      "data-top=\"%.3f\" data-max=\"%.17g\">\n"
      "<text class=\"axis-title\" x=\"%.0f\" y=\"%.1f\">%s</text>\n",
      name, panel_bottom, panel_top, top, at.left(), panel_top - 6, title);
  for (int half = 0; half <= 2; ++half) {
    const double value = top * half / 2;
    const double y = panel_bottom - (panel_bottom - panel_top) * half / 2;
    svg += Format(
        "<line x1=\"%.0f\" y1=\"%.3f\" x2=\"%.0f\" y2=\"%.3f\" stroke=\"%s\" "
        "data-value=\"%.17g\"/>\n"
        "<text x=\"%.0f\" y=\"%.1f\" text-anchor=\"end\" "
        "data-value=\"%.17g\">%g%%</text>\n",
        at.left(), y, at.right(), y, half == 0 ? "#888888" : "#dddddd", value,
        at.left() - 4, y + 4.5, value, value * 100);
  }
  svg += "</g>\n";
  return svg;
}

// The totals along the bottom, with ticks on both panels.
std::string Totals(const Layout& at, std::optional<int32_t> target) {
  std::string svg;
  const int64_t step = TotalStep(at.hi - at.lo + 1);
  for (int64_t t = FloorDiv(at.lo + step - 1, step) * step; t <= at.hi;
       t += step) {
    const double x = at.X(t) + at.unit / 2;
    svg += Format(
        "<line x1=\"%.2f\" y1=\"%.1f\" x2=\"%.2f\" y2=\"%.1f\" "
        "stroke=\"#888888\"/><line x1=\"%.2f\" y1=\"%.1f\" x2=\"%.2f\" "
        "y2=\"%.1f\" stroke=\"#888888\"/><text x=\"%.2f\" y=\"%.1f\" "
        "text-anchor=\"middle\">%lld</text>\n",
        x, at.line_bottom, x, at.line_bottom + 4, x, at.bar_bottom, x,
        at.bar_bottom + 4, x, at.bar_bottom + 17, static_cast<long long>(t));
  }
  svg += Format("<text x=\"%.1f\" y=\"%.1f\" text-anchor=\"middle\">合計",
                (at.left() + at.right()) / 2, at.bar_bottom + kRow + 17);
  if (at.bin > 1) {
    svg += Format("（棒は %lld 通りずつ）", static_cast<long long>(at.bin));
  }
  if (target) {
    svg += Format(at.lo <= *target && *target <= at.hi
                      ? "　破線は目標 %d"
                      : "　目標 %d は表示の外",
                  *target);
  }
  svg += "</text>\n";
  return svg;
}

// Each line's bars, side by side within their bin.
std::string Bars(const Layout& at) {
  std::string svg;
  const double scale = kPanelHeight / at.bar_top;
  const double bar_width = at.slot() * 0.8 / static_cast<double>(at.lines);
  for (std::size_t i = 0; i < at.lines; ++i) {
    svg += Format(
        "<g class=\"bars\" data-line=\"%zu\" data-baseline=\"%.3f\" "
        "data-scale=\"%.17g\" fill=\"%s\" fill-opacity=\"0.6\">\n",
        i + 1, at.bar_bottom, scale, Colour(i));
    for (int64_t b = 0; b < at.bins; ++b) {
      const double chance = at.bars[i][static_cast<std::size_t>(b)];
      if (chance <= 0) continue;
      const int64_t from = at.lo + b * at.bin;
      const int64_t to = std::min(at.hi, from + at.bin - 1);
      const double h = chance * scale;
      svg += Format(
          "<rect x=\"%.3f\" y=\"%.3f\" width=\"%.3f\" height=\"%.3f\" "
          "data-from=\"%lld\" data-to=\"%lld\" data-p=\"%.17g\"><title>[%zu] "
          "合計 ",
          at.X(from) + at.slot() * 0.1 + bar_width * static_cast<double>(i),
          at.bar_bottom - h, bar_width, h, static_cast<long long>(from),
          static_cast<long long>(to), chance, i + 1);
      svg += from == to ? Format("%lld", static_cast<long long>(from))
                        : Format("%lld〜%lld", static_cast<long long>(from),
                                 static_cast<long long>(to));
      svg += ": " + Percent(chance) + "</title></rect>\n";
    }
    svg += "</g>\n";
  }
  return svg;
}

// Each line's P(>= total) at the first total of every bin.
std::string AtLeastLines(const std::vector<OddsColumn>& columns,
                         const Layout& at) {
  std::string svg;
  for (std::size_t i = 0; i < at.lines; ++i) {
    svg += Format(
        "<polyline class=\"at-least\" data-line=\"%zu\" data-baseline=\"%.3f\" "
        "data-height=\"%.3f\" fill=\"none\" stroke=\"%s\" stroke-width=\"2\" "
        "stroke-linejoin=\"round\" points=\"",
        i + 1, at.line_bottom, kPanelHeight, Colour(i));
    for (int64_t b = 0; b < at.bins; ++b) {
      const int64_t from = at.lo + b * at.bin;
      const double chance =
          ChanceOfAtLeast(columns[i].odds, static_cast<int32_t>(from));
      svg += Format("%s%.3f,%.3f", b == 0 ? "" : " ",
                    at.X(from) + at.slot() / 2,
                    at.line_bottom - chance * kPanelHeight);
    }
    svg += "\"/>\n";
  }
  return svg;
}

// The target: a dashed line through both panels and, on each line's
// P(>= total), a dot at the target with both of its chances.  Nothing
// where the target is outside the totals drawn (the title says so).
std::string TargetMark(const std::vector<OddsColumn>& columns,
                       const Layout& at, int32_t target) {
  if (target < at.lo || target > at.hi) return "";
  const double x = at.X(target) + at.unit / 2;
  std::string svg = Format(
      "<g class=\"target\" data-total=\"%d\" stroke=\"#222222\" "
      "stroke-width=\"1.5\" stroke-dasharray=\"4 3\">\n"
      "<line x1=\"%.3f\" y1=\"%.1f\" x2=\"%.3f\" y2=\"%.1f\"/>\n"
      "<line x1=\"%.3f\" y1=\"%.1f\" x2=\"%.3f\" y2=\"%.1f\"/>\n",
      target, x, at.line_top, x, at.line_bottom, x, at.bar_top_y, x,
      at.bar_bottom);
  for (std::size_t i = 0; i < at.lines; ++i) {
    const ChancesAt chances = OddsAt(columns[i].odds, target);
    svg += Format(
        "<circle class=\"target-at\" data-line=\"%zu\" data-at-least=\"%.17g\" "
        "data-equal=\"%.17g\" cx=\"%.3f\" cy=\"%.3f\" r=\"4\" fill=\"%s\" "
        "stroke=\"#ffffff\" stroke-dasharray=\"none\"><title>[%zu] ",
        i + 1, chances.at_least, chances.equal, x,
        at.line_bottom - chances.at_least * kPanelHeight, Colour(i), i + 1);
    svg += ChancesAtText(chances) + "</title></circle>\n";
  }
  svg += "</g>\n";
  return svg;
}

}  // namespace

std::string OddsChart(const std::vector<OddsColumn>& columns,
                      std::optional<int32_t> target) {
  const Layout at = Lay(columns);
  std::string svg = Head(columns, at) + Legend(columns, at);
  svg += Axis(at, "at-least", "合計以上の確率（線）", at.line_top,
              at.line_bottom, 1.0);
  svg += Axis(at, "bars", "ちょうどの確率（棒）", at.bar_top_y,
              at.bar_bottom, at.bar_top);
  svg += Totals(at, target) + Bars(at) + AtLeastLines(columns, at);
  if (target) svg += TargetMark(columns, at, *target);
  svg += "</svg>\n";
  return svg;
}

}  // namespace nuruka
