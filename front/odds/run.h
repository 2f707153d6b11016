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
// given.  At most kMostOddsLines lines: their tables stand side by side,
// and every line's table is held until all are printed.
//
// FILE "-", or any FILE that is standard output itself (/dev/stdout, the
// file standard output was sent to), gets the chart on standard output in
// place of the report, so that the output is one SVG document; that cannot
// go with --tsv.  Any other FILE is written through Files::WriteWhole: a
// regular file (also at the end of a link) is replaced whole, a device or a
// FIFO is written as it is.
//
// The exit status is 0, or 2 for bad arguments or a line without odds
// (every such line is named; nothing else is printed then), or 1 when FILE
// cannot be written.
#ifndef NURUKA_FRONT_ODDS_RUN_H_
#define NURUKA_FRONT_ODDS_RUN_H_

#include <cstddef>
#include <string>
#include <vector>

#include "platform/files.h"

namespace nuruka {

constexpr int kOddsBadUse = 2;
constexpr int kOddsCannotWrite = 1;

// The most lines at once.  Ten lines already make a table of totals some
// 230 columns wide, and the chart has seven colours; 400 long chains
// (k0@3) took over a gigabyte and most of a minute for a table that no one
// could read (bench/RESULTS.md, "Many lines at once").
constexpr std::size_t kMostOddsLines = 10;

// Whether a FILE names standard output itself; see NamesStandardOutput in
// platform/std_descriptors.h.
using StandardOutputTest = bool (*)(const std::string& file);

// Runs nuruka-odds on `args` (without the program's name).  The text for
// standard output goes to *out, messages for standard error to *err, and
// the chart of --svg is written through `files` (FILE given exactly those
// bytes, or, if it is a regular file, left as it was) or into *out.
// `is_standard_output` tells which FILEs besides "-" are standard output;
// null: none.
int RunOdds(const std::vector<std::string>& args, Files& files,
            std::string* out, std::string* err,
            StandardOutputTest is_standard_output = nullptr);

}  // namespace nuruka

#endif  // NURUKA_FRONT_ODDS_RUN_H_
