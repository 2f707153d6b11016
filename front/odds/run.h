// nuruka-odds itself, all but the process: reads its arguments, computes
// the odds of every line, and gives back what to print and its exit status.
// main.cc hands it the real files and prints what it gives back.
//
//   nuruka-odds [--at N] [--all] [--svg FILE] [--tsv] [--] LINE...
//   nuruka-odds --help | --version
//
// Options may come anywhere before "--"; an argument that starts with a
// single "-" is a line ("-3d6+10" is an expression), but the N after --at
// is always N ("--at -3").  A line is read with its full-width forms
// folded (FoldFullWidth), as nuruka-utf8 sends it to nuruka, and shown as
// given.  The exit status is 0,
// or 2 for bad arguments or a line without odds (every such line is named;
// nothing else is printed then), or 1 when FILE cannot be written.
#ifndef NURUKA_FRONT_ODDS_RUN_H_
#define NURUKA_FRONT_ODDS_RUN_H_

#include <string>
#include <vector>

#include "platform/files.h"

namespace nuruka {

constexpr int kOddsBadUse = 2;
constexpr int kOddsCannotWrite = 1;

// Runs nuruka-odds on `args` (without the program's name).  The text for
// standard output goes to *out, messages for standard error to *err, and
// the chart of --svg is written through `files` (replacing FILE whole, or
// leaving it as it was).
int RunOdds(const std::vector<std::string>& args, Files& files,
            std::string* out, std::string* err);

}  // namespace nuruka

#endif  // NURUKA_FRONT_ODDS_RUN_H_
