// The texts nuruka-odds prints for its lines: the report for players, with
// the tables of all lines side by side, and a tab-separated table of every
// chance at full precision for other programs.
#ifndef NURUKA_FRONT_ODDS_REPORT_H_
#define NURUKA_FRONT_ODDS_REPORT_H_

#include <string>
#include <vector>

#include "front/odds/column.h"

namespace nuruka {

// At most this many rows of criticals, the last one "or more".
constexpr int kMostCriticalRows = 10;

// The report, UTF-8 text ending in a newline:
//  - a note that the odds are those of plain dice;
//  - for each line its number, the line itself, its parts as read and, for
//    a critical chain, where it was cut;
//  - one table of expected total, standard deviation, automatic failure and
//    criticals (as many rows as any line needs, up to kMostCriticalRows,
//    the last one "or more"), a column per line;
//  - one table of every total of any line, with P(= total) and P(>= total)
//    for each line ("-" where a line cannot show that total).
std::string OddsReport(const std::vector<OddsColumn>& columns);

// "line\ttotal\tequal\tat_least" and a row for every total of every line
// (lines numbered from 1), chances with 17 significant digits.
std::string OddsTsv(const std::vector<OddsColumn>& columns);

}  // namespace nuruka

#endif  // NURUKA_FRONT_ODDS_REPORT_H_
