// The texts nuruka-odds prints for its lines: the report for players, with
// the tables of all lines side by side, and a tab-separated table of every
// chance at full precision for other programs.
#ifndef NURUKA_FRONT_ODDS_REPORT_H_
#define NURUKA_FRONT_ODDS_REPORT_H_

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "front/odds/column.h"

namespace nuruka {

// At most this many rows of criticals, the last one "or more".
constexpr int kMostCriticalRows = 10;

// The table of totals lists every total but its far ends: the totals at
// either end that every line shows with a chance below this are folded
// into one row each side ("5以下", "40以上") with their chances added up.
// Otherwise the tails of a critical chain (r20@10) list hundreds of rows
// that all read <0.0001%.
constexpr double kFoldedTail = 1e-4;

struct ReportOptions {
  bool all_totals = false;         // list every total, folding none
  std::optional<int32_t> target;   // --at N: the chances at N, line by line
};

// One row of the table of totals, as numbers: one total, or the totals
// folded at an end.
struct TotalsRow {
  enum class Kind { kOne, kAtMost, kAtLeast };
  Kind kind = Kind::kOne;
  int32_t total = 0;  // kOne: the total; kAtMost, kAtLeast: the bound
  struct Cell {
    bool shown = false;  // false: the line has no total in this row ("-")
    double equal = 0;    // the chance of the row's totals
    double at_least = 0; // the chance of its lowest total or more
  };
  std::vector<Cell> cells;  // one per line
};

// The rows of the table of totals: every total of any line in ascending
// order, the ends folded as kFoldedTail says unless `all_totals`.  Each
// line's `equal` adds up to 1 - cut either way.
std::vector<TotalsRow> TotalsRows(const std::vector<OddsColumn>& columns,
                                  bool all_totals);

// The report, UTF-8 text ending in a newline:
//  - a note that the odds are those of plain dice;
//  - for each line its number, the line itself, its parts as read and, for
//    a critical chain, where it was cut; with a target, the chances of it
//    or more and of exactly it (ChancesAtText);
//  - one table of expected total, standard deviation, automatic failure and
//    criticals (as many rows as any line needs, up to kMostCriticalRows,
//    the last one "or more"), a column per line;
//  - one table of the totals of any line (TotalsRows), with P(= total) and
//    P(>= total) for each line ("-" where a line cannot show that total).
std::string OddsReport(const std::vector<OddsColumn>& columns,
                       const ReportOptions& options = {});

// "line\ttotal\tequal\tat_least" and a row for every total of every line
// (lines numbered from 1), chances with 17 significant digits; nothing is
// folded.  With a target, only the row of that total for each line, even
// where the line cannot show it (equal 0).
std::string OddsTsv(const std::vector<OddsColumn>& columns,
                    std::optional<int32_t> target = std::nullopt);

}  // namespace nuruka

#endif  // NURUKA_FRONT_ODDS_REPORT_H_
