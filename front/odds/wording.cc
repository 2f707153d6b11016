// Tested by report_test.cc.
#include "front/odds/wording.h"

#include <cstdint>

#include "front/odds/utf8_text.h"
#include "rules/dice/dice.h"
#include "rules/rating/rating_table.h"

namespace nuruka {
namespace {

std::string Signed(int32_t value) { return Format("%+d", value); }

std::string DescribeRating(const LineOdds& odds) {
  const RatingRequest& q = odds.request;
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

std::string DescribeExpression(const LineOdds& odds) {
  // The first term is always added: a line that opens with "-" opens with
  // an empty term, the constant 0, as the roll shows it.
  std::string text;
  for (const ExprTerm& term : odds.terms) {
    if (!text.empty()) text += term.sign == 1 ? " + " : " - ";
    text += DescribeTerm(term);
  }
  return text;
}

}  // namespace

const char kPlainDiceNote[] =
    "普通のダイスの確率です（ラックストック、呪われたダイス、ラズモは含みません）";

std::string DescribeLine(const LineOdds& odds) {
  return odds.kind == LineOdds::Kind::kRating ? DescribeRating(odds)
                                              : DescribeExpression(odds);
}

std::string CutNote(const LineOdds& odds) {
  if (odds.cut <= 0) return "";
  return Format(
      "クリティカルは %zu 回まで数えています（その先は合わせて %.1e、%.0e "
      "未満で、表に含みません）",
      odds.criticals.size() - 1, odds.cut, kChainCut);
}

std::string OddsErrorMessage(std::string_view line, OddsStatus status,
                             const LineOdds& odds) {
  const std::string quoted = "「" + SafeText(line) + "」";
  switch (status) {
    case OddsStatus::kOk:
      break;
    case OddsStatus::kNotARoll:
      return quoted +
             "はレーティングロール（r か k で始まる行）でもダイスの式（数字、d、"
             "+、- で始まる行）でもありません";
    case OddsStatus::kTooManyDice:
      return quoted +
             Format("はダイスが %lld 個で、正確な表には多すぎます（%lld 個まで）",
                    static_cast<long long>(odds.dice),
                    static_cast<long long>(kMaxOddsDice));
    case OddsStatus::kTooManyTotals:
      return quoted +
             Format("は合計が %lld 通りで、正確な表には多すぎます（%lld 通りまで）",
                    static_cast<long long>(odds.total_count),
                    static_cast<long long>(kMaxOddsTotals));
  }
  return quoted;
}

}  // namespace nuruka
