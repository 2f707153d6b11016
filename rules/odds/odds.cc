// Tested by odds_test.cc (exact cases, and against the real roll with a
// million seeded draws).
//
// A rating roll: the chain is followed one roll at a time for every roll it
// may take.  The branches still going after n rolls are kept with the
// distribution of the sum of their values so far; each branch tries the
// eleven two-dice totals on a copy of its RatingChain, so every rule of the
// chain (rows, bonus, cap, criticals, automatic failure, the 2 after a
// critical, the rising rating) is the roll's own.  Branches whose chains
// have come to the same state are one branch from then on (after the first
// roll, all of them: no rule of the chain remembers the dice).  The work is
// rolls x sums x 11: k0@3, a critical on all but one roll in 36, follows
// about 1,100 rolls over sums up to about 30,000.
//
// An expression: its terms, read by ReadExpression, are added to a
// Distribution one die at a time.
#include "rules/odds/odds.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstddef>
#include <utility>

#include "rules/dice/dice.h"
#include "rules/line/command_table.h"
#include "rules/odds/distribution.h"
#include "rules/rating/rating_table.h"
#include "rules/wrapped_number.h"

namespace nuruka {
namespace {

constexpr int32_t kLowestTwoDice = 2;
constexpr int32_t kHighestTwoDice = 12;

// The chance that two plain six-sided dice come to `total` (2 to 12).
double TwoDiceChance(int32_t total) {
  const int32_t ways = total <= 7 ? total - 1 : 13 - total;
  return ways / 36.0;
}

// A chain still goes on after a roll with a chance of at most 35/36 (a 2
// always ends it), so the cut comes after about 1,100 rolls at most.  A
// chain still going after this many rolls breaks that rule; it is cut there
// rather than followed for ever (and the cut reported is then large).
constexpr uint32_t kLongestChain = 4000;

// The chances of the sums of the values so far: chances[s] for lo <= s <
// hi, 0 everywhere else.  The buffer is kept from roll to roll (a chain of
// 1,000 rolls would otherwise allocate and fault in a fresh one each roll),
// and the ends of the window are let go of where they fall below
// kNegligibleChance.
struct SumChances {
  std::vector<double> chances;
  std::size_t lo = 0;
  std::size_t hi = 0;

  // The loops below run over raw pointers: they are the whole of the work,
  // and an unoptimised build (the sanitizer tests') would call operator[]
  // for every chance.
  double Total() const {
    ChanceSum sum;
    const double* in = chances.data();
    for (std::size_t s = lo; s < hi; ++s) sum.Add(in[s]);
    return sum.value();
  }

  // this[s + shift] += weight * from[s] for every s.
  void AddShifted(const SumChances& from, double weight, uint32_t shift) {
    if (from.lo == from.hi) return;
    const std::size_t from_lo = from.lo + shift;
    const std::size_t from_hi = from.hi + shift;
    if (chances.size() < from_hi) chances.resize(from_hi, 0.0);
    if (lo == hi) {
      lo = from_lo;
      hi = from_hi;
    } else {
      lo = std::min(lo, from_lo);
      hi = std::max(hi, from_hi);
    }
    double* out = chances.data() + shift;
    const double* in = from.chances.data();
    for (std::size_t s = from.lo; s < from.hi; ++s) out[s] += weight * in[s];
  }

  void Trim() {
    while (lo < hi && chances[lo] < kNegligibleChance) chances[lo++] = 0;
    while (lo < hi && chances[hi - 1] < kNegligibleChance) chances[--hi] = 0;
  }

  // Back to all zeros, keeping the buffer.
  void Clear() {
    std::fill(chances.begin() + lo, chances.begin() + hi, 0.0);
    lo = hi = 0;
  }
};

// Chains that have come to the same state, with the distribution of their
// sums so far (chances adding up to the chance of getting there).
struct Branch {
  RatingChain chain;
  SumChances sums;
};

// One outcome of a roll from a branch: where it leads and what it adds.
struct Outcome {
  RatingChain chain;
  uint32_t value;
  double chance;
};

// The outcomes of the next roll from `chain`, those that lead to the same
// state with the same value taken together.
std::vector<Outcome> NextOutcomes(const RatingChain& chain,
                                  double* automatic_failure) {
  std::vector<Outcome> outcomes;
  for (int32_t dice = kLowestTwoDice; dice <= kHighestTwoDice; ++dice) {
    const double chance = TwoDiceChance(dice);
    RatingChain next = chain;
    const RatingStep step = next.Next(dice);
    if (step.kind == RatingStep::Kind::kAutomaticFailure) {
      *automatic_failure += chance;
    }
    auto same = std::find_if(outcomes.begin(), outcomes.end(),
                             [&](const Outcome& o) {
                               return o.chain == next && o.value == step.value;
                             });
    if (same != outcomes.end()) {
      same->chance += chance;
    } else {
      outcomes.push_back({next, step.value, chance});
    }
  }
  return outcomes;
}

// Follows the chain of `odds->request` and fills the rating roll's odds;
// *ended gets the distribution of the finished chains' sums.
void FollowChain(LineOdds* odds, SumChances* ended) {
  std::vector<Branch> live;
  live.push_back({RatingChain(odds->request), SumChances{{1.0}, 0, 1}});
  std::vector<std::vector<double>> spare;
  for (uint32_t rolls = 0; !live.empty(); ++rolls) {
    std::vector<double> reach;
    ChanceSum going;
    for (const Branch& branch : live) {
      reach.push_back(branch.sums.Total());
      going.Add(reach.back());
    }
    assert(rolls < kLongestChain);
    if ((rolls > 0 && going.value() < kChainCut) || rolls == kLongestChain) {
      odds->cut = going.value();
      break;
    }
    ChanceSum ended_now;
    std::vector<Branch> next;
    for (std::size_t b = 0; b < live.size(); ++b) {
      const Branch& branch = live[b];
      double failure = 0;
      for (const Outcome& o : NextOutcomes(branch.chain, &failure)) {
        SumChances* into = ended;
        if (o.chain.ended()) {
          ended_now.Add(o.chance * reach[b]);
        } else {
          auto same = std::find_if(
              next.begin(), next.end(),
              [&](const Branch& n) { return n.chain == o.chain; });
          if (same == next.end()) {
            next.push_back({o.chain, SumChances()});
            same = next.end() - 1;
            if (!spare.empty()) {
              same->sums.chances = std::move(spare.back());
              spare.pop_back();
            }
          }
          into = &same->sums;
        }
        into->AddShifted(branch.sums, o.chance, o.value);
      }
      odds->automatic_failure += failure * reach[b];
    }
    // A chain that ends with its (rolls + 1)th roll shows `rolls` criticals.
    odds->criticals.push_back(ended_now.value());
    for (Branch& branch : next) branch.sums.Trim();
    for (Branch& branch : live) {
      branch.sums.Clear();
      spare.push_back(std::move(branch.sums.chances));
    }
    live = std::move(next);
  }
}

OddsStatus RatingOdds(const char* line, LineOdds* odds) {
  odds->kind = LineOdds::Kind::kRating;
  odds->request = ReadRatingRequest(line);
  SumChances ended;
  FollowChain(odds, &ended);
  for (std::size_t sum = ended.lo; sum < ended.hi; ++sum) {
    if (ended.chances[sum] <= 0) continue;
    odds->totals.push_back({RatingTotal(static_cast<uint32_t>(sum), odds->request),
                            ended.chances[sum], 0});
  }
  for (std::size_t n = 0; n < odds->criticals.size(); ++n) {
    odds->mean_criticals += static_cast<double>(n) * odds->criticals[n];
  }
  return OddsStatus::kOk;
}

class TermList : public ExprTermSink {
 public:
  explicit TermList(std::vector<ExprTerm>* terms) : terms_(terms) {}
  void OnTerm(const ExprTerm& term) override { terms_->push_back(term); }

 private:
  std::vector<ExprTerm>* terms_;
};

// What a rating term adds: its value, or nothing outside the table.
uint32_t RatingTermValue(const ExprTerm& term) {
  const int32_t rating = static_cast<int32_t>(term.first);
  const int32_t roll = static_cast<int32_t>(term.second);
  if (!InRatingTable(rating, roll)) return 0;
  return static_cast<uint32_t>(RatingLookup(rating, roll));
}

OddsStatus ExpressionOdds(const char* line, LineOdds* odds) {
  odds->kind = LineOdds::Kind::kExpression;
  TermList list(&odds->terms);
  if (!ReadExpression(line, &list)) return OddsStatus::kNotARoll;
  odds->total_count = 1;
  for (const ExprTerm& term : odds->terms) {
    if (term.kind != ExprTerm::Kind::kDice) continue;
    const int64_t thrown = DiceThrown(static_cast<int32_t>(term.first));
    odds->dice += thrown;
    odds->total_count += thrown * (term.faces() - 1);
  }
  if (odds->dice > kMaxOddsDice) return OddsStatus::kTooManyDice;
  if (odds->total_count > kMaxOddsTotals) return OddsStatus::kTooManyTotals;

  // The sum is taken as read() takes it: every term times its sign, modulo
  // 2^32.
  Distribution sum;
  for (const ExprTerm& term : odds->terms) {
    switch (term.kind) {
      case ExprTerm::Kind::kConstant:
        sum.Add(term.first * term.sign);
        break;
      case ExprTerm::Kind::kRating:
        sum.Add(RatingTermValue(term) * term.sign);
        break;
      case ExprTerm::Kind::kDice: {
        const uint32_t faces = static_cast<uint32_t>(term.faces());
        const uint32_t from = term.sign == 1 ? 1u : 0u - faces;
        const int32_t thrown = DiceThrown(static_cast<int32_t>(term.first));
        for (int32_t i = 0; i < thrown; ++i) sum.AddEven(from, faces);
        break;
      }
    }
  }
  const std::vector<double>& chances = sum.chances();
  for (std::size_t i = 0; i < chances.size(); ++i) {
    if (chances[i] <= 0) continue;
    const uint32_t total = sum.first() + static_cast<uint32_t>(i);
    odds->totals.push_back({static_cast<int32_t>(total), chances[i], 0});
  }
  odds->criticals = {1.0};
  return OddsStatus::kOk;
}

// Sorts the totals (a sum that wrapped past 2^31 - 1 comes round to the
// negative end) and fills in P(>= total), the mean and the deviation.
// P(>= total) is taken from whichever side is the smaller sum, 1 - P(<
// total) or the sum of the chances from the top, so that both ends keep
// their precision and the lowest total has exactly 1.
void Summarise(LineOdds* odds) {
  std::vector<TotalOdds>& totals = odds->totals;
  std::sort(totals.begin(), totals.end(),
            [](const TotalOdds& a, const TotalOdds& b) {
              return a.total < b.total;
            });
  const std::size_t n = totals.size();
  std::vector<double> above(n + 1, 0.0);
  ChanceSum from_top;
  for (std::size_t i = n; i > 0; --i) {
    from_top.Add(totals[i - 1].equal);
    above[i - 1] = from_top.value();
  }
  ChanceSum below;
  for (std::size_t i = 0; i < n; ++i) {
    totals[i].at_least =
        below.value() < above[i] ? 1.0 - below.value() : above[i];
    below.Add(totals[i].equal);
  }
  double mean = 0;
  for (const TotalOdds& t : totals) mean += t.equal * t.total;
  double variance = 0;
  for (const TotalOdds& t : totals) {
    variance += t.equal * (t.total - mean) * (t.total - mean);
  }
  odds->mean = mean;
  odds->deviation = std::sqrt(variance);
}

}  // namespace

OddsStatus ComputeOdds(const char* line, LineOdds* odds) {
  *odds = LineOdds();
  // The odds are those of the command that nuruka would run: rate() for r
  // and k lines, read() for the lines that fall to the expression row and
  // open like an expression.  The empty line repeats the line before it in
  // a run and has no odds of its own.
  OddsStatus status = OddsStatus::kNotARoll;
  if (line[0] != '\0' && line[0] != '\n') {
    switch (ClassifyLine(line, false).command) {
      case Command::kRate:
        status = RatingOdds(line, odds);
        break;
      case Command::kExpression:
        status = ExpressionOdds(line, odds);
        break;
      default:
        break;
    }
  }
  if (status == OddsStatus::kOk) Summarise(odds);
  return status;
}

double ChanceOfAtLeast(const LineOdds& odds, int32_t total) {
  auto at = std::lower_bound(odds.totals.begin(), odds.totals.end(), total,
                             [](const TotalOdds& t, int32_t value) {
                               return t.total < value;
                             });
  return at == odds.totals.end() ? 0.0 : at->at_least;
}

}  // namespace nuruka
