// Tested by run_test.cc.
#include "front/odds/run.h"

#include <cstdint>
#include <optional>
#include <string_view>

#include "front/cli/arguments.h"
#include "front/odds/chart.h"
#include "front/odds/column.h"
#include "front/odds/odds_at.h"
#include "front/odds/report.h"
#include "front/odds/utf8_text.h"
#include "front/odds/wording.h"
#include "text/utf8.h"
#include "rules/odds/odds.h"

namespace nuruka {
namespace {

constexpr char kUsage[] =
    "usage: nuruka-odds [--at N] [--all] [--svg FILE] [--tsv] [--] LINE...\n"
    "       nuruka-odds --help | --version\n";

constexpr char kHelp[] =
    "\n"
    "Shows the exact odds of nuruka's rating rolls and dice expressions, for\n"
    "plain dice (no luck stock, cursed dice or ラズモ): for each LINE, in\n"
    "nuruka's own syntax, the parts it asks for, the expected total, its\n"
    "standard deviation, the chance of an automatic failure and of each\n"
    "number of criticals, and P(= total) and P(>= total) for every total.\n"
    "Up to 10 lines are shown side by side.  Full-width letters, digits and\n"
    "signs (ｒ２０＠１０) are read as their ASCII, as nuruka-utf8 reads them.\n"
    "\n"
    "  LINE         a rating roll (r20@10c2+3, k30@11-2, r0) or a dice\n"
    "               expression (3d6+2d6-1d10+4, 20c10+2d6)\n"
    "  --at N       also give, for each LINE, the chance of a total of N or\n"
    "               more and of exactly N (and mark N on the chart)\n"
    "  --all        list every total; otherwise the totals at each end that\n"
    "               every LINE shows with less than 0.01% share one row\n"
    "  --svg FILE   also draw the chart of all lines into FILE (SVG): a file\n"
    "               is replaced whole (through a link too), a device or FIFO\n"
    "               written as it is; with FILE - (or /dev/stdout) the chart\n"
    "               is printed instead of the tables\n"
    "  --tsv        print every chance as tab-separated values instead:\n"
    "               line, total, P(= total), P(>= total); with --at N, only\n"
    "               the row of N for each LINE\n"
    "  --help       show this text and exit\n"
    "  --version    show the version and exit\n"
    "\n"
    "Exit status: 0; 2 for bad arguments (more than 10 LINEs too) or a LINE\n"
    "that has no odds (not a roll, or more than 1000 dice or 100000 totals);\n"
    "1 if FILE or standard output cannot be written.\n";

struct Options {
  std::string svg;  // empty: no chart
  bool tsv = false;
  bool all = false;
  std::optional<int32_t> at;
  bool help = false;
  bool version = false;
  std::vector<std::string> lines;
};

bool ReadOptions(const std::vector<std::string>& args, Options* options,
                 std::string* err) {
  bool lines_only = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (lines_only || arg.compare(0, 2, "--") != 0) {
      options->lines.push_back(arg);
    } else if (arg == "--") {
      lines_only = true;
    } else if (arg == "--svg") {
      if (i + 1 == args.size()) {
        *err += "nuruka-odds: --svg needs a FILE\n";
        return false;
      }
      options->svg = args[++i];
      if (options->svg.empty()) {
        *err += "nuruka-odds: --svg needs a FILE, not an empty name\n";
        return false;
      }
    } else if (arg == "--at") {
      int32_t total = 0;
      if (i + 1 == args.size() || !ReadTargetTotal(args[i + 1], &total)) {
        *err += "nuruka-odds: --at needs a whole number N";
        if (i + 1 < args.size()) *err += ", not '" + SafeText(args[i + 1]) + "'";
        *err += "\n";
        return false;
      }
      if (options->at) {
        *err += "nuruka-odds: --at given twice\n";
        return false;
      }
      options->at = total;
      ++i;
    } else if (arg == "--all") {
      options->all = true;
    } else if (arg == "--tsv") {
      options->tsv = true;
    } else if (arg == "--help") {
      options->help = true;
    } else if (arg == "--version") {
      options->version = true;
    } else {
      *err += "nuruka-odds: unknown option '" + SafeText(arg) + "'\n";
      return false;
    }
  }
  if (options->help || options->version) return true;
  if (options->lines.empty()) {
    *err += "nuruka-odds: no LINE given\n";
    return false;
  }
  // Refused before any line is computed: too many lines would cost their
  // memory and time first.
  if (options->lines.size() > kMostOddsLines) {
    *err += Format("nuruka-odds: %zu LINEs, but at most %zu fit side by side\n",
                   options->lines.size(), kMostOddsLines);
    return false;
  }
  return true;
}

}  // namespace

int RunOdds(const std::vector<std::string>& args, Files& files,
            std::string* out, std::string* err,
            StandardOutputTest is_standard_output) {
  Options options;
  bool ok = ReadOptions(args, &options, err);
  // The chart in place of the report, so that standard output holds one
  // SVG document.
  bool chart_on_out = false;
  if (ok && !options.help && !options.version && !options.svg.empty()) {
    chart_on_out = options.svg == "-" || (is_standard_output != nullptr &&
                                          is_standard_output(options.svg));
    if (chart_on_out && options.tsv) {
      *err += "nuruka-odds: --tsv and the chart cannot both go to standard "
              "output\n";
      ok = false;
    }
  }
  if (!ok) {
    *err += std::string(kUsage) + "Try 'nuruka-odds --help'.\n";
    return kOddsBadUse;
  }
  if (options.help) {
    *out += std::string(kUsage) + kHelp;
    return 0;
  }
  if (options.version) {
    *out += std::string("nuruka-odds ") + NurukaVersion() + "\n";
    return 0;
  }

  std::vector<OddsColumn> columns(options.lines.size());
  bool all_good = true;
  for (std::size_t i = 0; i < columns.size(); ++i) {
    columns[i].line = options.lines[i];
    // Read as nuruka-utf8 would send the line to nuruka, full-width forms
    // folded; shown as given.
    const std::string read = FoldFullWidth(columns[i].line);
    const OddsStatus status = ComputeOdds(read.c_str(), &columns[i].odds);
    if (status != OddsStatus::kOk) {
      *err += "nuruka-odds: " +
              OddsErrorMessage(columns[i].line, status, columns[i].odds) + "\n";
      all_good = false;
    }
  }
  if (!all_good) return kOddsBadUse;

  if (chart_on_out) {
    *out += OddsChart(columns, options.at);
    return 0;
  }
  if (!options.svg.empty() &&
      !files.WriteWhole(options.svg, OddsChart(columns, options.at),
                        FileMode::kBinary)) {
    *err += "nuruka-odds: cannot write the chart to '" + SafeText(options.svg) +
            "'\n";
    return kOddsCannotWrite;
  }
  ReportOptions report;
  report.all_totals = options.all;
  report.target = options.at;
  *out += options.tsv ? OddsTsv(columns, options.at)
                      : OddsReport(columns, report);
  return 0;
}

}  // namespace nuruka
