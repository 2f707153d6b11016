// The C functions through which the odds panel's worker
// (front/web/page/odds_worker.js) gets the chart of the line being typed,
// in a WebAssembly module of its own (nuruka_odds.js), so that the odds
// never wait for a long roll in the engine's worker, nor hold it up.
//
//   nuruka_odds_chart(typed, bytes, size, target)
//       the chart of a line, as OddsChartOfTyped (front/odds/web_chart.h)
//       draws it: `typed` is the line as the player typed it (UTF-8,
//       NUL-terminated), folded there as every front end folds it;
//       `bytes` and `size` its CP932 as the page encodes it; `target` the
//       target field as typed (UTF-8, NUL-terminated): blank for none, or
//       a whole number, full-width digits too (ReadTargetTotal).  Returns
//       UTF-8 text:
//       the SVG document; or the empty string for a line that is no roll,
//       about which the panel stays quiet; or the message why a roll has
//       no chart (too large).
//   nuruka_odds_line()     the line of that chart as read (folded), UTF-8
//   nuruka_odds_chances()  the chances at its target (ChancesAtText); or,
//                          for a target that is no whole number, a line
//                          that asks for one; or the empty string without
//                          a target or a chart
//
// The texts stay valid until the next call of nuruka_odds_chart.
//
// Tested by front/web/test/web.test.mjs and
// front/web/test/odds_target.test.mjs (the odds panel), and
// OddsChartOfTyped by front/odds/chart_test.cc.
#include <emscripten.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "front/odds/odds_at.h"
#include "front/odds/web_chart.h"

namespace {

constexpr char kNotAWholeNumber[] = "目標は整数で入力してください";

struct Answer {
  std::string text;
  std::string line;
  std::string chances;
};

Answer& Last() {
  static Answer answer;  // one answer at a time, as said above
  return answer;
}

}  // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE const char* nuruka_odds_chart(const char* typed,
                                                   const char* bytes, int size,
                                                   const char* target) {
  Answer& answer = Last();
  const std::string_view target_text(target);
  std::optional<int32_t> at;
  int32_t total = 0;
  const bool blank = target_text.find_first_not_of(' ') == std::string_view::npos;
  if (!blank && nuruka::ReadTargetTotal(target_text, &total)) at = total;
  const nuruka::OddsStatus status = nuruka::OddsChartOfTyped(
      typed,
      std::string_view(bytes, size > 0 ? static_cast<std::size_t>(size) : 0),
      at, &answer.line, &answer.text, &answer.chances);
  if (status == nuruka::OddsStatus::kNotARoll) answer.text.clear();
  if (status == nuruka::OddsStatus::kOk && !blank && !at) {
    answer.chances = kNotAWholeNumber;
  }
  return answer.text.c_str();
}

EMSCRIPTEN_KEEPALIVE const char* nuruka_odds_line() {
  return Last().line.c_str();
}

EMSCRIPTEN_KEEPALIVE const char* nuruka_odds_chances() {
  return Last().chances.c_str();
}

}  // extern "C"
