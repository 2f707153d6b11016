// The odds against the real roll: a million seeded rolls of each line
// through rate() and read() themselves, with plain dice, on a console that
// keeps only the last roll's text.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "channels/channels.h"
#include "rules/dice/dice.h"
#include "rules/dice/modes.h"
#include "rules/dice/random_source.h"
#include "rules/expression/expr.h"
#include "rules/odds/odds.h"
#include "rules/rating/rating_roll.h"
#include "rules/wrapped_number.h"
#include "testing/fake_console.h"
#include "testing/memory_files.h"

namespace nuruka {
namespace {

// A draw under AddressSanitizer in a Debug build costs several times as
// much; a tenth of the draws keeps that build's run to seconds, and the
// bounds below scale with the count.
#if defined(__SANITIZE_ADDRESS__)
constexpr int kScale = 10;
#else
constexpr int kScale = 1;
#endif

// Frequencies are compared with the odds over groups of neighbouring
// values, each expected this many times at least, so that a count is near
// enough to normal for a bound in standard errors to mean something.
constexpr double kLeastExpected = 25;
constexpr double kStandardErrors = 5;

// What one roll showed: its total, criticals and automatic failure.
struct Shown {
  int32_t total = 0;
  int criticals = 0;
  bool failed = false;
};

Shown Parse(const std::string& text) {
  Shown shown;
  const std::size_t equals = text.rfind('=');
  EXPECT_NE(std::string::npos, equals) << text;
  shown.total = static_cast<int32_t>(std::strtol(text.c_str() + equals + 1,
                                                 nullptr, 10));
  // "<クリティカル×2>": the count is the digits before '>'.
  const std::size_t close = text.find('>');
  if (close != std::string::npos) {
    std::size_t digits = close;
    while (digits > 0 && IsDigit(text[digits - 1])) --digits;
    shown.criticals = std::atoi(text.c_str() + digits);
  }
  shown.failed = text.find(":自動失敗]") != std::string::npos;
  return shown;
}

// Checks counts of values against their chances: neighbouring values are
// taken together into groups expected kLeastExpected times or more (the
// last group takes the high end), and each group's count must lie within
// kStandardErrors of what its chance predicts.  A value seen that the odds
// say cannot happen fails.
void ExpectCountsMatch(const std::map<int64_t, double>& chances,
                       const std::map<int64_t, int>& counts, int n,
                       const std::string& what) {
  for (const auto& [value, count] : counts) {
    EXPECT_EQ(1u, chances.count(value))
        << what << ": " << value << " seen " << count << " times";
  }
  const std::vector<std::pair<int64_t, double>> values(chances.begin(),
                                                       chances.end());
  std::vector<double> after(values.size() + 1, 0.0);
  for (std::size_t i = values.size(); i > 0; --i) {
    after[i - 1] = after[i] + values[i - 1].second;
  }
  double chance = 0;
  int count = 0;
  std::size_t from = 0;
  for (std::size_t i = 0; i < values.size(); ++i) {
    chance += values[i].second;
    auto seen = counts.find(values[i].first);
    if (seen != counts.end()) count += seen->second;
    const bool last = i + 1 == values.size();
    if (!last && (chance * n < kLeastExpected ||
                  after[i + 1] * n < kLeastExpected)) {
      continue;
    }
    const double expected = chance * n;
    const double error = std::sqrt(n * chance * (1 - chance));
    EXPECT_LE(std::abs(count - expected), kStandardErrors * error + 1e-9)
        << what << " " << values[from].first << " to " << values[i].first
        << ": seen " << count << " times, expected " << expected;
    chance = 0;
    count = 0;
    from = i + 1;
  }
}

struct Draws {
  const char* line;
  int count;
};

// For the test's name.
void PrintTo(const Draws& draws, std::ostream* os) { *os << draws.line; }

class OddsAgainstRollTest : public ::testing::TestWithParam<Draws> {};

TEST_P(OddsAgainstRollTest, FrequenciesMatchTheOdds) {
  const char* line = GetParam().line;
  const int draws = GetParam().count / kScale;
  LineOdds odds;
  ASSERT_EQ(OddsStatus::kOk, ComputeOdds(line, &odds));

  FakeConsole console;
  MemoryFiles files;
  Channels out(console, files);
  RandomSource rng;
  rng.init_rand(20261213);
  DiceModes plain;
  const Roller roller{out, rng, plain};
  const bool rating = odds.kind == LineOdds::Kind::kRating;

  std::map<int64_t, int> totals;
  std::map<int64_t, int> criticals;
  int failures = 0;
  double sum = 0;
  for (int i = 0; i < draws; ++i) {
    console.ClearShown();
    if (rating) {
      rate(roller, line);
    } else {
      read(roller, line);
    }
    const Shown shown = Parse(console.shown());
    ++totals[shown.total];
    ++criticals[shown.criticals];
    failures += shown.failed;
    sum += shown.total;
  }

  std::map<int64_t, double> total_chances;
  for (const TotalOdds& t : odds.totals) total_chances[t.total] = t.equal;
  ExpectCountsMatch(total_chances, totals, draws, std::string(line) + " total");
  std::map<int64_t, double> critical_chances;
  for (std::size_t k = 0; k < odds.criticals.size(); ++k) {
    critical_chances[static_cast<int64_t>(k)] = odds.criticals[k];
  }
  ExpectCountsMatch(critical_chances, criticals, draws,
                    std::string(line) + " criticals");
  const double p = odds.automatic_failure;
  EXPECT_LE(std::abs(failures - p * draws),
            kStandardErrors * std::sqrt(draws * p * (1 - p)) + 1e-9)
      << line;
  EXPECT_LE(std::abs(sum / draws - odds.mean),
            kStandardErrors * odds.deviation / std::sqrt(draws))
      << line;
}

// A million rolls of each line; a tenth of that for k0@3, whose rolls take
// 36 dice throws on average.
INSTANTIATE_TEST_SUITE_P(
    Lines, OddsAgainstRollTest,
    ::testing::Values(Draws{"r20@10c2+3", 1000000}, Draws{"k30@11-2", 1000000},
                      Draws{"r0", 1000000}, Draws{"r50@8c5-2", 1000000},
                      Draws{"k0@3", 100000}, Draws{"3d6+2d6-1d10+4", 1000000},
                      Draws{"20c10+2d6-3", 1000000},
                      Draws{"4294967295d6+d", 1000000}));

}  // namespace
}  // namespace nuruka
