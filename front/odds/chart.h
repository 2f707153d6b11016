// The chart of nuruka-odds --svg, and of the browser page's panel: for every
// line, P(>= total) as a line in one panel and P(= total) as bars in
// another below it, each panel with its own labelled axis, as one SVG
// document drawn here (no plotting library).  It is readable on a white
// page (its own white background, dark text, colour-blind-safe colours)
// and at phone width (a viewBox 400 units wide that scales down, no text
// below 13 units).  With a target total, a dashed line marks it.
//
// The totals drawn run from the lowest to the highest total that any line
// needs: where a line's totals below or above hold less than kChartTail in
// all, they are left out, and the chart says so.  Where that leaves more
// totals than bars fit, each bar holds several totals in a row, and its
// height is their chances added up.
//
// Every bar and line carries its numbers as data- attributes (the line, the
// totals of the bar, its chance; the scales; each axis's range and grid
// values; the target's chances), so that a program can check the drawing
// against the table.
#ifndef NURUKA_FRONT_ODDS_CHART_H_
#define NURUKA_FRONT_ODDS_CHART_H_

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "front/odds/column.h"

namespace nuruka {

constexpr double kChartTail = 1e-4;

// The chart of `columns`, UTF-8 SVG text ending in a newline, `target`
// marked if given.
// REQUIRES: one column at least, each of odds computed with kOk.
std::string OddsChart(const std::vector<OddsColumn>& columns,
                      std::optional<int32_t> target = std::nullopt);

}  // namespace nuruka

#endif  // NURUKA_FRONT_ODDS_CHART_H_
