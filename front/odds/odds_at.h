// The question players ask of a roll: what is the chance of N or more, and
// of exactly N?  Both for any total N, whether or not the line can show it,
// worded once for the report of nuruka-odds --at and the browser page's
// odds panel.  Also where a table's far ends become too unlikely to list,
// which the report and the chart both cut at.
#ifndef NURUKA_FRONT_ODDS_ODDS_AT_H_
#define NURUKA_FRONT_ODDS_ODDS_AT_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "rules/odds/odds.h"

namespace nuruka {

struct ChancesAt {
  int32_t total = 0;
  double at_least = 0;  // the chance of `total` or more
  double equal = 0;     // the chance of exactly `total`
};

// The chances of `odds` at `total`: 0 and 0 above every total of the line,
// 0 and 1 - cut below them all.
ChancesAt OddsAt(const LineOdds& odds, int32_t total);

// "合計 15 以上: 58.33%　ちょうど 15: 16.67%", chances as Percent() gives
// them.
std::string ChancesAtText(const ChancesAt& at);

// Reads a target total as typed: an optional sign and decimal digits, full-
// width forms folded as in a line, blanks around it allowed, within 32-bit
// signed range (a roll's totals are).  False for anything else.
bool ReadTargetTotal(std::string_view text, int32_t* total);

// The indices of odds.totals from *first to *last (inclusive) that leave,
// below and above, chances that add up to less than `tail` on each side:
// the rows worth listing.  Keeps one total at least.
// REQUIRES: odds.totals is not empty.
void KeptTotals(const LineOdds& odds, double tail, std::size_t* first,
                std::size_t* last);

}  // namespace nuruka

#endif  // NURUKA_FRONT_ODDS_ODDS_AT_H_
