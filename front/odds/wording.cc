// Tested by report_test.cc.
#include "front/odds/wording.h"

#include "front/odds/utf8_text.h"
#include "reading/parts.h"
#include "reading/read_back.h"

namespace nuruka {

const char kPlainDiceNote[] =
    "普通のダイスの確率です（ラックストック、呪われたダイス、ラズモは含みません）";

std::string DescribeLine(const LineOdds& odds) {
  return odds.kind == LineOdds::Kind::kRating ? DescribeRating(odds.request)
                                              : DescribeTerms(odds.terms);
}

std::string ReadBackWarning(std::string_view line) {
  LineState state;
  state.scrambled_log = LineState::Known::kNo;
  const ReadBack back = ReadLineBack(line, state, SafeText);
  return back.warn ? "⚠ 注意: " + back.text : "";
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
