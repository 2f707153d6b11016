// The chart of one line for the browser page, which shows it in a small
// panel while the player types: the same code and the same drawing as
// nuruka-odds --svg.  The page's WebAssembly build of it is
// front/web/wasm/odds_exports.cc.
//
// Contract (for the page):
//  - `line` is the line as nuruka reads it: on the page, its CP932 bytes,
//    not its UTF-8.  The roll skips every byte but digits, d, c, + and -, and
//    a CP932 character may hold such a byte (ツ is 83 63, a "c"), so only the
//    bytes that nuruka gets give nuruka's odds.  No newline is needed.
//  - `shown` is the same line as the player sees it, any bytes (UTF-8 on the
//    page): the chart and the message name the line so.
//  - The result says whether there is a chart:
//      kOk: *text is an SVG document (it begins with "<?xml"), UTF-8, to be
//      shown as it is (inline or as an image); it scales to the width of
//      its container;
//    or else
//      *text is a message of one line, in Japanese, UTF-8, saying why there
//      is none (the line is no rating roll or dice expression: kNotARoll,
//      the usual case while the player types some other command, when the
//      page may simply stay quiet; or too large for an exact table), which
//      never begins with '<'.
//  - With a `target`, the chart marks it and *chances (when given) gets the
//    chances of the target or more and of exactly it (ChancesAtText); it
//    is left empty otherwise, and on any result but kOk.
//  - It takes at most about a tenth of a second natively (k0@3, the longest
//    chain; an ordinary line well under a millisecond; bench/RESULTS.md) and
//    keeps nothing from one call to the next.
//  - To build it: the sources of nuruka_odds_lib (front/odds/, compiled as
//    they are, UTF-8) on top of nuruka_lib, as CMakeLists.txt does.
#ifndef NURUKA_FRONT_ODDS_WEB_CHART_H_
#define NURUKA_FRONT_ODDS_WEB_CHART_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "rules/odds/odds.h"

namespace nuruka {

OddsStatus OddsChartOfLine(std::string_view line, std::string_view shown,
                           std::string* text,
                           std::optional<int32_t> target = std::nullopt,
                           std::string* chances = nullptr);

// The same for a line as the player typed it: `typed` is its UTF-8, and
// `cp932` its CP932 bytes as the page encodes them, one code for each
// character of `typed`.  The line is folded here (FoldFullWidth, as every
// front end folds it), so that "ｒ２０＠１０" is read as "r20@10"; every
// character that is not folded keeps its CP932 code from `cp932`, since
// only those bytes are what nuruka reads (see `line` above).  *shown gets
// the folded line, as the chart names it.
OddsStatus OddsChartOfTyped(std::string_view typed, std::string_view cp932,
                            std::optional<int32_t> target, std::string* shown,
                            std::string* text, std::string* chances);

}  // namespace nuruka

#endif  // NURUKA_FRONT_ODDS_WEB_CHART_H_
