// Tested by odds_at_test.cc.
#include "front/odds/odds_at.h"

#include <algorithm>
#include <cstdint>

#include "front/odds/utf8_text.h"
#include "text/utf8.h"

namespace nuruka {

ChancesAt OddsAt(const LineOdds& odds, int32_t total) {
  ChancesAt at;
  at.total = total;
  at.at_least = ChanceOfAtLeast(odds, total);
  const auto found = std::lower_bound(
      odds.totals.begin(), odds.totals.end(), total,
      [](const TotalOdds& t, int32_t value) { return t.total < value; });
  if (found != odds.totals.end() && found->total == total) {
    at.equal = found->equal;
  }
  return at;
}

std::string ChancesAtText(const ChancesAt& at) {
  return Format("合計 %d 以上: ", at.total) + Percent(at.at_least) +
         Format("　ちょうど %d: ", at.total) + Percent(at.equal);
}

bool ReadTargetTotal(std::string_view text, int32_t* total) {
  const std::string folded = FoldFullWidth(text);
  std::string_view s = folded;
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  bool negative = false;
  if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  if (s.empty() || s.size() > 10) return false;
  int64_t value = 0;
  for (const char c : s) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  if (negative) value = -value;
  if (value < INT32_MIN || value > INT32_MAX) return false;
  *total = static_cast<int32_t>(value);
  return true;
}

void KeptTotals(const LineOdds& odds, double tail, std::size_t* first,
                std::size_t* last) {
  const std::vector<TotalOdds>& totals = odds.totals;
  std::size_t lo = 0;
  double below = 0;
  while (lo + 1 < totals.size() && below + totals[lo].equal < tail) {
    below += totals[lo++].equal;
  }
  std::size_t hi = totals.size() - 1;
  while (hi > lo && totals[hi].at_least < tail) --hi;
  *first = lo;
  *last = hi;
}

}  // namespace nuruka
