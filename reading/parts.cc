// Tested by read_back_test.cc and front/odds/report_test.cc, whose words
// are built from these parts.
#include "reading/parts.h"

#include <cstdint>

#include "text/utf8.h"
#include "rules/dice/dice.h"
#include "rules/rating/rating_table.h"

namespace nuruka {
namespace {

std::string Signed(int32_t value) { return Format("%+d", value); }

std::string DescribeTerm(const ExprTerm& term) {
  switch (term.kind) {
    case ExprTerm::Kind::kConstant:
      return Format("%d", static_cast<int32_t>(term.first));
    case ExprTerm::Kind::kDice:
      return Format("%dd%d", DiceThrown(static_cast<int32_t>(term.first)),
                    term.faces());
    case ExprTerm::Kind::kRating: {
      const int32_t rating = static_cast<int32_t>(term.first);
      const int32_t roll = static_cast<int32_t>(term.second);
      if (!InRatingTable(rating, roll)) {
        return Format("%dc%d（表の外: 0）", rating, roll);
      }
      return Format("%dc%d（%d）", rating, roll, RatingLookup(rating, roll));
    }
  }
  return "";
}

}  // namespace

std::string DescribeRating(const RatingRequest& q) {
  const RatingChain chain(q);
  std::string text = Format("レーティング %d", q.rating);
  // A rating off the table is read at its nearest edge.
  if (q.rating < kMinRating || q.rating > kMaxRating) {
    text += Format("（表の %d の行を引く）",
                   q.rating < kMinRating ? kMinRating : kMaxRating);
  }
  if (q.rising) text += Format("、振るごとに +10（%d まで）", kMaxRating);
  if (chain.critical() > kMaxRoll) {
    text += "、クリティカルなし";
  } else if (chain.critical() != q.critical) {
    text += Format("、クリティカル値 %d（@%d は %d として数える）",
                   chain.critical(), q.critical, chain.critical());
  } else {
    text += Format("、クリティカル値 %d", chain.critical());
  }
  if (q.bonus > 0) {
    text += Format("、1回目の出目に +%d（%d まで）", q.bonus, kMaxRoll);
  }
  text += "、修正 " + Signed(RatingTotal(0, q));
  return text;
}

std::string DescribeTerms(const std::vector<ExprTerm>& terms) {
  // The first term is always added: a line that opens with "-" opens with
  // an empty term, the constant 0, as the roll shows it.
  std::string text;
  for (const ExprTerm& term : terms) {
    if (!text.empty()) text += term.sign == 1 ? " + " : " - ";
    text += DescribeTerm(term);
  }
  return text;
}


}  // namespace nuruka
