// The distribution of a sum of dice and constants: the chance of each of a
// run of consecutive totals, the totals counted modulo 2^32 as nuruka adds
// them.  A value type; adding a die to it is one pass over the run.
#ifndef NURUKA_RULES_ODDS_DISTRIBUTION_H_
#define NURUKA_RULES_ODDS_DISTRIBUTION_H_

#include <cstdint>
#include <vector>

namespace nuruka {

// Chances below this at either end of a distribution are let go of (their
// totals taken as impossible): far below anything shown or summed, and
// the products of such chances would soon be subnormal doubles, each of
// which costs a hundred times an ordinary multiplication.
constexpr double kNegligibleChance = 1e-300;

class Distribution {
 public:
  // The sum of nothing: 0 for certain.
  Distribution() : chances_{1.0} {}

  // The total whose chance is chances()[0]; chances()[i] is the chance of
  // first() + i, modulo 2^32.
  uint32_t first() const { return first_; }
  const std::vector<double>& chances() const { return chances_; }

  // Adds `value` to every total.
  void Add(uint32_t value) { first_ += value; }

  // Adds a value drawn evenly from the `count` values from, from + 1, ...,
  // from + count - 1 (modulo 2^32): a die of F faces is AddEven(1, F), and
  // one taken off is AddEven(-F, F).  The ends are then cut back to chances
  // of kNegligibleChance or more.  REQUIRES: count >= 1.
  void AddEven(uint32_t from, uint32_t count);

 private:
  uint32_t first_ = 0;
  std::vector<double> chances_;
};

// A sum of many chances, kept with the rounding error of each addition
// (Neumaier's compensated sum): adding 100,000 chances of 1e-5 one by one
// drifts by 2e-12, this by none to speak of.  For chances only: x >= 0.
class ChanceSum {
 public:
  void Add(double x) {
    const double t = sum_ + x;
    lost_ += (sum_ >= x ? (sum_ - t) + x : (x - t) + sum_);
    sum_ = t;
  }
  double value() const { return sum_ + lost_; }

 private:
  double sum_ = 0;
  double lost_ = 0;
};

}  // namespace nuruka

#endif  // NURUKA_RULES_ODDS_DISTRIBUTION_H_
