#include "front/odds/run.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "front/cli/arguments.h"
#include "testing/faulty_files.h"
#include "testing/memory_files.h"

namespace nuruka {
namespace {

constexpr char kUsage[] =
    "usage: nuruka-odds [--at N] [--all] [--svg FILE] [--tsv] [--] LINE...\n"
    "       nuruka-odds --help | --version\n"
    "Try 'nuruka-odds --help'.\n";

struct Result {
  int status;
  std::string out;
  std::string err;
};

Result Odds(const std::vector<std::string>& args, Files& files) {
  Result r;
  r.status = RunOdds(args, files, &r.out, &r.err);
  return r;
}

TEST(RunTest, BadArgumentsAndLinesGiveStatusTwoAndNothingElse) {
  static const struct {
    std::vector<std::string> args;
    std::string err;
  } kCases[] = {
      {{}, std::string("nuruka-odds: no LINE given\n") + kUsage},
      {{"--tsv"}, std::string("nuruka-odds: no LINE given\n") + kUsage},
      {{"2d6", "--svg"}, std::string("nuruka-odds: --svg needs a FILE\n") + kUsage},
      {{"--svg", "", "2d6"},
       std::string("nuruka-odds: --svg needs a FILE, not an empty name\n") +
           kUsage},
      {{"--bogus\x1B", "r20"},
       std::string("nuruka-odds: unknown option '--bogus\xEF\xBF\xBD'\n") +
           kUsage},
      {{"--at", "2d6"},
       std::string("nuruka-odds: --at needs a whole number N, not '2d6'\n") +
           kUsage},
      {{"2d6", "--at"},
       std::string("nuruka-odds: --at needs a whole number N\n") + kUsage},
      {{"--at", "7", "--at", "8", "2d6"},
       std::string("nuruka-odds: --at given twice\n") + kUsage},
      {{"--at", "7"}, std::string("nuruka-odds: no LINE given\n") + kUsage},
      {std::vector<std::string>(11, "k0@3"),
       std::string("nuruka-odds: 11 LINEs, but at most 10 fit side by side\n") +
           kUsage},
      {{"--svg", "-", "--tsv", "2d6"},
       std::string("nuruka-odds: --tsv and the chart cannot both go to "
                   "standard output\n") +
           kUsage},
      {{"r20", "c20d7", "1001d6"},
       "nuruka-odds: 「c20d7」はレーティングロール（r か k で始まる行）でもダ"
       "イスの式（数字、d、+、- で始まる行）でもありません\n"
       "nuruka-odds: 「1001d6」はダイスが 1001 個で、正確な表には多すぎます"
       "（1000 個まで）\n"},
  };
  for (const auto& c : kCases) {
    MemoryFiles files;
    const Result r = Odds(c.args, files);
    const std::string args = ::testing::PrintToString(c.args);
    EXPECT_EQ(kOddsBadUse, r.status) << args;
    EXPECT_EQ("", r.out) << args;
    EXPECT_EQ(c.err, r.err) << args;
    EXPECT_TRUE(files.contents().empty()) << args;
  }
}

TEST(RunTest, HelpAndVersion) {
  MemoryFiles files;
  Result r = Odds({"--help"}, files);
  EXPECT_EQ(0, r.status);
  EXPECT_EQ(0u, r.out.find("usage: nuruka-odds [--at N] [--all] [--svg FILE] "
                           "[--tsv] [--] LINE..."));
  EXPECT_NE(std::string::npos, r.out.find("--at N"));
  EXPECT_NE(std::string::npos, r.out.find("--all"));
  EXPECT_NE(std::string::npos, r.out.find("--svg FILE"));
  EXPECT_EQ("", r.err);
  r = Odds({"--version"}, files);
  EXPECT_EQ(0, r.status);
  EXPECT_EQ(std::string("nuruka-odds ") + NurukaVersion() + "\n", r.out);
}

// Only "--" options are options: "-3d6+10" is an expression, and after "--"
// so is "--tsv" (0, then two empty terms taken off).
TEST(RunTest, LinesThatLookLikeOptions) {
  MemoryFiles files;
  Result r = Odds({"-3d6+10", "--", "--tsv"}, files);
  EXPECT_EQ(0, r.status) << r.err;
  EXPECT_NE(std::string::npos, r.out.find("[1] -3d6+10\n    0 - 3d6 + 10\n"));
  EXPECT_NE(std::string::npos, r.out.find("[2] --tsv\n    0 - 0 - 0\n"));
}

TEST(RunTest, ReportTsvAndChart) {
  MemoryFiles files;
  Result r = Odds({"--svg", "chart.svg", "2d6", "r20@10"}, files);
  EXPECT_EQ(0, r.status) << r.err;
  EXPECT_EQ("", r.err);
  EXPECT_EQ(0u, r.out.find("普通のダイスの確率です"));
  ASSERT_EQ(1u, files.contents().count("chart.svg"));
  EXPECT_EQ(0u, files.contents()["chart.svg"].find("<?xml"));

  r = Odds({"1d2", "--tsv"}, files);
  EXPECT_EQ(0, r.status);
  EXPECT_EQ("line\ttotal\tequal\tat_least\n1\t1\t0.5\t1\n1\t2\t0.5\t0.5\n",
            r.out);
}

// --at N takes the next argument as N, whatever it looks like; with --tsv
// only the rows of N are printed, and the chart marks N.
TEST(RunTest, ChancesAtATarget) {
  MemoryFiles files;
  Result r = Odds({"--at", "-3", "--tsv", "--svg", "c.svg", "-2d6", "1d2"},
                  files);
  EXPECT_EQ(0, r.status) << r.err;
  EXPECT_EQ(
      "line\ttotal\tequal\tat_least\n"
      "1\t-3\t0.055555555555555552\t0.083333333333333329\n"
      "2\t-3\t0\t1\n",
      r.out);
  EXPECT_NE(std::string::npos,
            files.contents()["c.svg"].find("<g class=\"target\" data-total=\"-3\""));

  r = Odds({"2d6", "--at", "7"}, files);
  EXPECT_EQ(0, r.status) << r.err;
  EXPECT_NE(std::string::npos,
            r.out.find("[1] 2d6\n    2d6\n    合計 7 以上: 58.33%　ちょうど 7: "
                       "16.67%\n"));
}

// Full-width forms and U+3000 are read as their ASCII, as nuruka-utf8
// sends them to nuruka; the line is shown as given.
TEST(RunTest, FullWidthLinesReadAsNurukaUtf8ReadsThem) {
  MemoryFiles files;
  const Result wide = Odds({"--tsv", "ｒ２０＠１０ｃ２＋３", "２ｄ６\xE3\x80\x80＋３"}, files);
  const Result narrow = Odds({"--tsv", "r20@10c2+3", "2d6 +3"}, files);
  EXPECT_EQ(0, wide.status) << wide.err;
  EXPECT_EQ(narrow.out, wide.out);
  const Result report = Odds({"ｒ２０＠１０"}, files);
  EXPECT_NE(std::string::npos,
            report.out.find("[1] ｒ２０＠１０\n    レーティング 20、クリティカル値 10、"))
      << report.out;
  // Folded, it is still no roll: the message names the line as given.
  const Result lookup = Odds({"ｃ２０ｄ７"}, files);
  EXPECT_EQ(kOddsBadUse, lookup.status);
  EXPECT_EQ(0u, lookup.err.find("nuruka-odds: 「ｃ２０ｄ７」は")) << lookup.err;
}

// "-" and any FILE that is standard output itself get the chart there,
// alone, so that the output is one SVG document; other FILEs are files.
TEST(RunTest, ChartOnStandardOutputTakesThePlaceOfTheReport) {
  const StandardOutputTest is_stdout = [](const std::string& file) {
    return file == "/dev/stdout";
  };
  MemoryFiles files;
  const Result tables = Odds({"2d6"}, files);
  for (const char* file : {"-", "/dev/stdout"}) {
    std::string out;
    std::string err;
    const int status =
        RunOdds({"--at", "7", "--svg", file, "2d6"}, files, &out, &err,
                is_stdout);
    EXPECT_EQ(0, status) << file << err;
    EXPECT_EQ(0u, out.find("<?xml")) << file;
    EXPECT_EQ(std::string::npos, out.find("標準偏差")) << file;  // no report
    EXPECT_NE(std::string::npos, out.find("data-total=\"7\"")) << file;
    EXPECT_TRUE(files.contents().empty()) << file;
  }
  // Without the test, /dev/stdout is a file like any other.
  const Result named = Odds({"--svg", "/dev/stdout", "2d6"}, files);
  EXPECT_EQ(tables.out, named.out);
  EXPECT_EQ(1u, files.contents().count("/dev/stdout"));
}

TEST(RunTest, ChartThatCannotBeWrittenGivesStatusOne) {
  MemoryFiles memory;
  FaultyFiles files(memory);
  files.FailWrites("chart.svg");
  const Result r = Odds({"--svg", "chart.svg", "2d6"}, files);
  EXPECT_EQ(kOddsCannotWrite, r.status);
  EXPECT_EQ("", r.out);
  EXPECT_EQ("nuruka-odds: cannot write the chart to 'chart.svg'\n", r.err);
}

}  // namespace
}  // namespace nuruka
