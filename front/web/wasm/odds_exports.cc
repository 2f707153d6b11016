// The C function through which the odds panel's worker
// (front/web/page/odds_worker.js) gets the chart of the line being typed,
// in a WebAssembly module of its own (nuruka_odds.js), so that the odds
// never wait for a long roll in the engine's worker, nor hold it up.
//
//   nuruka_odds_chart(bytes, shown)  the chart of a line, as
//       OddsChartOfLine (front/odds/web_chart.h) draws it: `bytes` are the
//       line as nuruka reads it (CP932), `shown` the line as the player
//       sees it (UTF-8), both NUL-terminated.  Returns UTF-8 text: the SVG
//       document; or the empty string for a line that is no roll, about
//       which the panel stays quiet; or the message why a roll has no chart
//       (too large).  The text stays valid until the next call.
//
// Tested by front/web/test/web.test.mjs (the odds panel), and
// OddsChartOfLine by front/odds/chart_test.cc.
#include <emscripten.h>

#include <string>

#include "front/odds/web_chart.h"

extern "C" {

EMSCRIPTEN_KEEPALIVE const char* nuruka_odds_chart(const char* bytes,
                                                   const char* shown) {
  static std::string answer;  // one answer at a time, as said above
  if (nuruka::OddsChartOfLine(bytes, shown, &answer) ==
      nuruka::OddsStatus::kNotARoll) {
    answer.clear();
  }
  return answer.c_str();
}

}  // extern "C"
