// The words of nuruka-odds about a line: what it asks for, read back part
// by part, where its chain was cut, and why a line has no odds.  Japanese
// terms as nuruka uses them (クリティカル, 自動失敗), UTF-8.
#ifndef NURUKA_FRONT_ODDS_WORDING_H_
#define NURUKA_FRONT_ODDS_WORDING_H_

#include <string>
#include <string_view>

#include "rules/odds/odds.h"

namespace nuruka {

// Said once above the odds: they are those of plain dice.
extern const char kPlainDiceNote[];

// The parts of the line as the roll reads them: for a rating roll the
// rating, rising, critical value (and its lower bound), bonus and modifier;
// for an expression its terms, dice as they are thrown.
std::string DescribeLine(const LineOdds& odds);

// For a line that does something other than it looks (nuruka skips some of
// its bytes, an upper-case letter), the read-back every front end gives it
// (reading/read_back.h), marked as a warning; empty otherwise.
// `line` is the line as typed, UTF-8, full-width forms folded.
std::string ReadBackWarning(std::string_view line);

// Where the critical chain was cut and what was left out; empty for a line
// without criticals.
std::string CutNote(const LineOdds& odds);

// Why `line` has no odds (`status` is not kOk), naming the line.
std::string OddsErrorMessage(std::string_view line, OddsStatus status,
                             const LineOdds& odds);

}  // namespace nuruka

#endif  // NURUKA_FRONT_ODDS_WORDING_H_
