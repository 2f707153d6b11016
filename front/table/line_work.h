// LineWork: how much work a typed line asks of a member's run, counted
// before the line runs, so that nuruka-table can refuse a line such as
// 1000000000d6 instead of rolling it for minutes and filling the member's
// files with its faces.
//
// The unit is one die rolled (or one growth roll), plus one per command:
//  - an expression line: 1 + the dice of its dice terms, read by the
//    evaluator's own reading of a line (rules/expression/expr.h);
//  - g<n>: 1 + n;  r/k (a rating roll): 1 + 36, the mean chain length with
//    @3;  make: 1 + 12, the most dice a character rolls;  anything else: 1;
//  - an empty line runs the previous command again, and costs as much;
//  - m<n> replays memory file n: the sum of its lines.  If any memory file
//    could start a replay itself (it holds an m line, or an empty line,
//    which may repeat one), a replay may pass through files up to
//    kMaxChainedReplays + 1 times in a row (engine/replay.h), so it costs
//    that many passes through the costliest memory file;
//  - while a recording (set m) is in progress a line is only kept, but it
//    costs as if it ran, so no memory file holds a line that would be
//    refused; and the line that ends the recording may resume a replay that
//    the recording paused, which is counted as a whole replay.
// The line is cut into command lines as the engine cuts it (at most
// kMaxLineBytes each, a NUL ending the command).  Output grows with the
// dice, so the same bound caps a line's output and what it adds to the
// member's files: a die shows at most 4 bytes ("6", a separator and room
// for the total), so a line within 1,000,000 shows a few megabytes at most.
// Counting is conservative: a line may cost less than counted, never more.
#ifndef NURUKA_FRONT_TABLE_LINE_WORK_H_
#define NURUKA_FRONT_TABLE_LINE_WORK_H_

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace nuruka {

// What of a run decides the cost of its next line.
struct RunState {
  std::string previous;  // the previous command line (an empty line's)
  bool recording = false;
  bool replaying = false;  // a replay is paused by the recording
  const std::map<std::string, std::string>* files = nullptr;  // the member's
};

// The work of `typed` (CP932, newline included) in a run in `state`.
// Saturates at UINT64_MAX.
uint64_t LineWork(std::string_view typed, const RunState& state);

}  // namespace nuruka

#endif  // NURUKA_FRONT_TABLE_LINE_WORK_H_
