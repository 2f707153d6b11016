// Tested by odds_test.cc.
//
// Adding an even value of `count` values makes each new chance the mean of a
// window of `count` old ones.  The window sums come from running sums, so a
// die costs one pass over the run whatever its faces (1000d6 and 3d1000
// alike).  A difference of two running sums loses what lies below the
// rounding of the larger of them, so each window is taken from the side
// where its running sum is small: from below for the low totals, from above
// for the high ones.  Both tails of the table then keep their chances to
// full relative precision, however far below 1e-16 they lie, and no chance
// can come out negative (running sums of chances never fall).
#include "rules/odds/distribution.h"

#include <cassert>
#include <cstddef>

namespace nuruka {

void Distribution::AddEven(uint32_t from, uint32_t count) {
  assert(count >= 1);
  const std::size_t n = chances_.size();
  const std::size_t width = count;
  // below[i]: the chance of the first i totals; above[i]: of total i and up.
  // Raw pointers, as these loops are the whole of the work and an
  // unoptimised build would call operator[] for every chance.
  std::vector<double> below_sums(n + 1, 0.0);
  std::vector<double> above_sums(n + 1, 0.0);
  double* below = below_sums.data();
  double* above = above_sums.data();
  const double* old = chances_.data();
  for (std::size_t i = 0; i < n; ++i) below[i + 1] = below[i] + old[i];
  for (std::size_t i = n; i > 0; --i) above[i - 1] = above[i] + old[i - 1];

  std::vector<double> sums(n + width - 1);
  double* out = sums.data();
  const double divisor = static_cast<double>(count);
  for (std::size_t k = 0; k < sums.size(); ++k) {
    // The old totals lo..hi reach the new total k.
    const std::size_t lo = k + 1 >= width ? k + 1 - width : 0;
    const std::size_t hi = k < n - 1 ? k : n - 1;
    const double window = below[hi + 1] <= above[lo]
                              ? below[hi + 1] - below[lo]
                              : above[lo] - above[hi + 1];
    out[k] = window / divisor;
  }
  std::size_t lo = 0;
  std::size_t hi = sums.size();
  while (hi > lo + 1 && sums[hi - 1] < kNegligibleChance) --hi;
  while (lo + 1 < hi && sums[lo] < kNegligibleChance) ++lo;
  sums.resize(hi);
  sums.erase(sums.begin(), sums.begin() + static_cast<std::ptrdiff_t>(lo));
  chances_.swap(sums);
  first_ += from + static_cast<uint32_t>(lo);
}

}  // namespace nuruka
