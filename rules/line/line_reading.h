// How nuruka reads one command line: which command it is, the parts that
// command takes from it, and which bytes it does not read at all.
//
// nuruka reads a line byte by byte and skips what it does not know, so a
// line can do something other than it looks: 2d6>=7 rolls two 67-sided
// dice, exit ends the run.  This is what a front end shows the player
// before a line is sent, worded in the front end's own encoding
// (reading/read_back.h); it holds no texts.
#ifndef NURUKA_RULES_LINE_LINE_READING_H_
#define NURUKA_RULES_LINE_LINE_READING_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "rules/expression/expr.h"
#include "rules/line/command_table.h"
#include "rules/rating/rating_roll.h"

namespace nuruka {

// What a run is in, as far as whoever reads the line knows: the same line
// does different things in different states.
struct LineState {
  enum class Known { kUnknown, kNo, kYes };
  Known scrambled_log = Known::kUnknown;  // co has started Locked.dat
  Known locked_dat = Known::kUnknown;     // Locked.dat is there to show
  // The previous command line, which an empty line repeats; empty when
  // there is none (or it is not known).
  std::string previous;
  // A recording (set m) takes the typed lines until one begins with "end".
  bool recording = false;
  int32_t recording_num = 0;
};

struct LineReading {
  // The line as the command sees it: what was typed, or for an empty line
  // the previous line it repeats; without the newline, cut at a NUL.
  std::string line;
  bool repeats_previous = false;  // an empty line, repeating `line`
  CommandLine command;
  // For a line whose command depends on whether the scrambled log is on
  // (lr, co) when that is not known: the command in the other state.
  bool depends_on_scrambled_log = false;
  CommandLine other_command;

  CommandArguments arguments;  // the pattern commands (ld, c, make, m, g, set m)
  RatingRequest request;       // kRate
  std::vector<ExprTerm> terms;  // kExpression
  // kExpression: false for a line that opens with a byte that opens no
  // expression (a letter, a blank): nuruka logs it and shows nothing.
  bool expression_read = true;

  // skipped[i]: byte i of `line` is not read by the command (blanks
  // included).
  std::vector<bool> skipped;
};

// Reads `line`, one command line without its newline (a NUL ends it), in
// `state`.  REQUIRES: !state.recording (a recording reads no line as a
// command).
LineReading ReadCommandLine(const std::string& line, const LineState& state);

}  // namespace nuruka

#endif  // NURUKA_RULES_LINE_LINE_READING_H_
