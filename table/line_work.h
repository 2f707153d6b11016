// LineWork: how much work a typed line asks of a member's run, counted
// before the line runs, so that nuruka-table can refuse a line such as
// 1000000000d6 instead of rolling it for minutes and filling the member's
// files with its faces.
//
// The unit is about what one die costs: a die rolled shows 2 bytes ("6,")
// and takes some 80 ns; one more per command:
//  - an expression line: 1 + its dice, read by the evaluator's own reading
//    of a line (rules/expression/expr.h), + 36 per rating term (c);
//  - g<n>: 1 + 13 n, for a growth roll shows some 25 bytes;
//  - r/k (a rating roll): 1 + 36, the mean chain length with @3;  make:
//    1 + 12, the most dice a character rolls;  anything else: 1;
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
// kMaxLineBytes each, a NUL ending the command).
//
// Measured (RelWithDebInfo, one core): 999999d6 shows 2.0 MB in 0.08 s;
// g999998 showed 25 MB in 1.6 s before growth rolls cost 13.  So a line
// within RoomService's default bound of 1,000,000 shows about 2 MB, which
// the play log keeps and Locked.dat, once co has started it, keeps again:
// a line adds at most about 4 MB to the member's files.  lr shows
// Locked.dat, which the files bound caps.  Counting is conservative: a
// line may cost less than counted, never much more.
#ifndef NURUKA_TABLE_LINE_WORK_H_
#define NURUKA_TABLE_LINE_WORK_H_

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

#endif  // NURUKA_TABLE_LINE_WORK_H_
