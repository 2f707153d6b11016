// Small tools for the UTF-8 texts of nuruka-odds: making any bytes safe to
// show, measuring a text in terminal columns, formatting numbers and
// chances.  Unlike nuruka's own texts, these are UTF-8 in the binary: the
// front end is compiled from its sources as they are.
#ifndef NURUKA_FRONT_ODDS_UTF8_TEXT_H_
#define NURUKA_FRONT_ODDS_UTF8_TEXT_H_

#include <string>
#include <string_view>

#include "text/utf8.h"  // Format

namespace nuruka {

// `bytes` as valid UTF-8 without control characters: every byte that is no
// part of a UTF-8 character, and every control character (a tab, an escape
// sequence's ESC), becomes U+FFFD.  A line typed in any encoding can then
// be shown on a terminal and put into XML.
std::string SafeText(std::string_view bytes);

// The columns a terminal gives `text` (valid UTF-8): two for East Asian wide
// and full-width characters (kana, kanji, full-width punctuation), one for
// every other character.
int DisplayWidth(std::string_view text);

// `text` with blanks before (PadLeft) or after (PadRight) it up to `width`
// columns.
std::string PadLeft(std::string_view text, int width);
std::string PadRight(std::string_view text, int width);

// A chance as a percentage with sensible precision: two decimals ("16.67%"),
// or up to four where two would show a chance that is neither 0 nor 1 as
// 0.00% or 100.00% ("0.005%", "99.9963%"), then "<0.0001%" and
// ">99.9999%".  Exactly 0 and 1 are "0%" and "100%".
std::string Percent(double chance);

}  // namespace nuruka

#endif  // NURUKA_FRONT_ODDS_UTF8_TEXT_H_
