// The exact odds of a roll line: the chance of every total that a rating
// roll (r, k) or a dice expression can show, computed, not simulated, from
// the very code that rolls it: RatingChain counts every roll of a chain and
// ReadExpression reads every term, exactly as rate() and read() do.
//
// The odds are those of plain dice, every face equally likely.  The dice
// modes (luck stock, cursed dice, ラズモ) are states of a run in progress
// and are left out; whatever shows the odds should say so.
//
// This unit holds no texts, so that every front end (a UTF-8 console
// program, the browser page) can word the odds in its own encoding.
#ifndef NURUKA_RULES_ODDS_ODDS_H_
#define NURUKA_RULES_ODDS_ODDS_H_

#include <cstdint>
#include <vector>

#include "rules/expression/expr.h"
#include "rules/rating/rating_roll.h"

namespace nuruka {

// An exact table of more dice or more totals than these would cost more
// than it shows (and a huge one would seem to hang): such a line gets
// kTooManyDice or kTooManyTotals instead.
constexpr int64_t kMaxOddsDice = 1000;
constexpr int64_t kMaxOddsTotals = 100000;

// A critical chain has no last roll.  It is followed roll by roll until the
// chance that it is still going falls below this; what is left is reported
// (LineOdds::cut), not spread over the totals.  A tenth of 1e-12, so that
// the chances of the table add up to 1 within 1e-12 whatever the rounding.
constexpr double kChainCut = 1e-13;

struct TotalOdds {
  int32_t total = 0;    // as the roll shows it: wrapped to 32 bits
  double equal = 0;     // the chance of exactly this total
  double at_least = 0;  // the chance of this total or more
};

struct LineOdds {
  enum class Kind { kRating, kExpression };
  Kind kind = Kind::kExpression;

  // What the line asks for, as the roll reads it.
  RatingRequest request;       // kRating
  std::vector<ExprTerm> terms;  // kExpression, in the order of the line
  int64_t dice = 0;            // kExpression: the dice it throws in all
  int64_t total_count = 0;     // kExpression: how many totals it can show

  // Every total of a positive chance, in ascending order.  The chances add
  // up to 1 - cut.  The far ends of a table whose chances fall below 1e-300
  // (kNegligibleChance: those of 1000d6 or of long chains) are left out.
  std::vector<TotalOdds> totals;
  double mean = 0;       // the expected total
  double deviation = 0;  // its standard deviation

  // kRating: criticals[n] is the chance of exactly n criticals (rolls - 1),
  // for n below criticals.size(); the chance of more is `cut`.  For an
  // expression, criticals is {1}.
  std::vector<double> criticals;
  double mean_criticals = 0;
  double automatic_failure = 0;  // kRating: a 2 on the first roll
  double cut = 0;  // kRating: the chance of the chains not followed to
                   // their end, below kChainCut
};

enum class OddsStatus {
  kOk,
  kNotARoll,       // nuruka would not roll the line as either kind
  kTooManyDice,    // more than kMaxOddsDice (LineOdds::dice says how many)
  kTooManyTotals,  // more than kMaxOddsTotals (LineOdds::total_count)
};

// Computes the odds of `line`, a command line as typed (a newline at its end
// changes nothing).  As nuruka's command table has it
// (rules/line/command_table.h), a line that begins with r or k is a rating
// roll, and one that begins with a digit, d, + or - is an expression; every
// other line (the lookup c20d7, other commands, the empty line) gives
// kNotARoll.  *odds holds the odds on kOk; on the other
// results, what the line asks for and, for an expression, its dice and
// totals.
OddsStatus ComputeOdds(const char* line, LineOdds* odds);

// The chance of `total` or more for any total (1 below every total of the
// table, 0 above them all).
double ChanceOfAtLeast(const LineOdds& odds, int32_t total);

}  // namespace nuruka

#endif  // NURUKA_RULES_ODDS_ODDS_H_
