// The chart of nuruka-odds --svg, and of the browser page's panel: for every
// line, P(>= total) as a line against the left axis and P(= total) as bars
// against the right one, as one SVG document drawn here (no plotting
// library).  It is readable on a white page (its own white background, dark
// text, colour-blind-safe colours) and at phone width (a viewBox 400 units
// wide that scales down, text of 11 and 12 units).
//
// The totals drawn run from the lowest to the highest total that any line
// needs: where a line's totals below or above hold less than kChartTail in
// all, they are left out, and the chart says so.  Where that leaves more
// totals than bars fit, each bar holds several totals in a row, and its
// height is their chances added up.
//
// Every bar and line carries its numbers as data- attributes (the line, the
// totals of the bar, its chance; the scales), so that a program can check
// the drawing against the table.
#ifndef NURUKA_FRONT_ODDS_CHART_H_
#define NURUKA_FRONT_ODDS_CHART_H_

#include <string>
#include <vector>

#include "front/odds/column.h"

namespace nuruka {

constexpr double kChartTail = 1e-4;

// The chart of `columns`, UTF-8 SVG text ending in a newline.
// REQUIRES: one column at least, each of odds computed with kOk.
std::string OddsChart(const std::vector<OddsColumn>& columns);

}  // namespace nuruka

#endif  // NURUKA_FRONT_ODDS_CHART_H_
