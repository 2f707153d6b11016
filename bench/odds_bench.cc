// In-process figures for nuruka-odds: the odds of one line (ComputeOdds),
// and all that nuruka-odds does for it (the odds, the report and the chart),
// without process start-up.  tools/bench_odds.sh runs it.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "front/odds/chart.h"
#include "front/odds/column.h"
#include "front/odds/report.h"
#include "rules/odds/odds.h"

namespace nuruka {
namespace {

void BM_Odds(benchmark::State& state, const char* line) {
  for (auto _ : state) {
    LineOdds odds;
    if (ComputeOdds(line, &odds) != OddsStatus::kOk) {
      state.SkipWithError("no odds");
      return;
    }
    benchmark::DoNotOptimize(odds.totals.data());
  }
}

void BM_Everything(benchmark::State& state, const char* line) {
  for (auto _ : state) {
    std::vector<OddsColumn> columns(1);
    columns[0].line = line;
    if (ComputeOdds(line, &columns[0].odds) != OddsStatus::kOk) {
      state.SkipWithError("no odds");
      return;
    }
    const std::string report = OddsReport(columns);
    const std::string chart = OddsChart(columns);
    benchmark::DoNotOptimize(report.data());
    benchmark::DoNotOptimize(chart.data());
  }
}

#define NURUKA_ODDS_LINE(name, text)             \
  BENCHMARK_CAPTURE(BM_Odds, name, text)         \
      ->Unit(benchmark::kMillisecond);           \
  BENCHMARK_CAPTURE(BM_Everything, name, text)   \
      ->Unit(benchmark::kMillisecond)

// Ordinary lines.
NURUKA_ODDS_LINE(r20_at10_c2_plus3, "r20@10c2+3");
NURUKA_ODDS_LINE(k30_at11_minus2, "k30@11-2");
NURUKA_ODDS_LINE(r0, "r0");
NURUKA_ODDS_LINE(3d6_2d6_1d10_4, "3d6+2d6-1d10+4");
NURUKA_ODDS_LINE(20c10_2d6, "20c10+2d6");
// The heaviest: the longest chains (a critical on all but one roll in 36)
// and the most dice and totals.
NURUKA_ODDS_LINE(r100_at3, "r100@3");
NURUKA_ODDS_LINE(k0_at3, "k0@3");
NURUKA_ODDS_LINE(1000d6, "1000d6");
NURUKA_ODDS_LINE(1000d100, "1000d100");
NURUKA_ODDS_LINE(1d100000, "1d100000");

}  // namespace
}  // namespace nuruka

BENCHMARK_MAIN();
