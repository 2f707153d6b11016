// The chart of one line for the browser page, which shows it in a small
// panel while the player types: the same code and the same drawing as
// nuruka-odds --svg, callable from the page's WebAssembly build.
//
// Contract (for the page):
//  - `line` is the line as typed, in UTF-8 as JavaScript hands it over, or
//    any other ASCII-compatible encoding: only its ASCII bytes mean anything
//    to the roll, as in nuruka itself.  No newline is needed.
//  - The answer is UTF-8 text in either case, so nothing on either side
//    converts between UTF-8 and CP932:
//      an SVG document (it begins with "<?xml"), to be shown as it is
//      (inline or as an image); it scales to the width of its container;
//    or
//      a message of one line, in Japanese, saying why there is no chart
//      (the line is no rating roll or dice expression, or too large for an
//      exact table), which never begins with '<'.  A line that is no roll
//      is the usual case while the player types some other command: the
//      page may simply hide the panel then.
//  - It takes at most about a tenth of a second natively (k0@3, the longest
//    chain; an ordinary line well under a millisecond; bench/RESULTS.md) and
//    keeps nothing from one call to the next but the answer of
//    nuruka_odds_chart.
//  - To build it: the sources of nuruka_odds_lib (front/odds/, compiled as
//    they are, UTF-8) on top of nuruka_lib, as CMakeLists.txt does.
#ifndef NURUKA_FRONT_ODDS_WEB_CHART_H_
#define NURUKA_FRONT_ODDS_WEB_CHART_H_

#include <string>
#include <string_view>

namespace nuruka {

// Returns true with the SVG document in *text, or false with the message.
bool OddsChartOfLine(std::string_view line, std::string* text);

}  // namespace nuruka

extern "C" {

// The same for JavaScript, e.g. with Emscripten
//   -sEXPORTED_FUNCTIONS=_nuruka_odds_chart -sEXPORTED_RUNTIME_METHODS=ccall
//   const text = Module.ccall('nuruka_odds_chart', 'string', ['string'], [line]);
//   if (text.startsWith('<')) { /* SVG */ } else { /* message */ }
// `line` is NUL-terminated.  The answer is NUL-terminated and owned here:
// it stays valid until the next call (ccall copies it at once).  Not for
// several threads at a time.
const char* nuruka_odds_chart(const char* line);

}  // extern "C"

#endif  // NURUKA_FRONT_ODDS_WEB_CHART_H_
