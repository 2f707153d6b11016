// In-process figures: the cost of single command lines run through a
// Session, as the command loop runs them, without process start-up.
//
// Each line is measured twice: with the play log (the file is opened and
// closed around every command, as nuruka does) and without it, which is
// nuruka's own work alone: reading the line, rolling, formatting and writing
// the console's bytes (to a console that drops them).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "rules/character/templates.h"
#include "rules/dice/random_source.h"
#include "platform/clock.h"
#include "engine/engine.h"
#include "platform/console.h"
#include "engine/dispatch.h"
#include "engine/session.h"
#include "platform/files.h"

namespace nuruka {
namespace {

class NullConsole : public Console {
 public:
  bool ReadLine(std::string* line) override {
    line->clear();
    return false;
  }
  void Write(std::string_view bytes) override {
    benchmark::DoNotOptimize(bytes.data());
  }
  void Flush() override {}
};

class FixedClock : public Clock {
 public:
  int64_t Now() override { return 1767323045; }
  std::string LocalStamp(int64_t) override { return "20260102030405"; }
};

// A scratch directory for the play log, removed at the end.
class ScratchDir {
 public:
  ScratchDir() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "nuruka-bench-XXXXXX")
            .string();
    path_ = mkdtemp(pattern.data()) != nullptr ? pattern : "";
  }
  ~ScratchDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Runs `line` as one pass of the command loop does, again and again.
void RunLine(benchmark::State& state, const char* line, bool with_log) {
  ScratchDir dir;
  NullConsole console;
  FixedClock clock;
  RandomSource rng;
  DiskFiles files(dir.path());
  Session s(console, clock, rng, files, 75);
  CharInit(s.make);
  rng.init_rand(5489);
  if (with_log && !s.out.CreatePlayLog(clock.LocalStamp(clock.Now()))) {
    state.SkipWithError("cannot create the play log");
    return;
  }
  for (auto _ : state) {
    s.buff = line;
    Dispatch(s);
    s.buf2 = s.buff;
    s.out.EndCommand();
    s.out.PrintText(kPrompt);
    if (with_log) s.out.ReopenPlayLog();
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_Line(benchmark::State& state, const char* line) {
  RunLine(state, line, true);
}
void BM_LineNoLog(benchmark::State& state, const char* line) {
  RunLine(state, line, false);
}

#define NURUKA_LINE(name, text)           \
  BENCHMARK_CAPTURE(BM_Line, name, text); \
  BENCHMARK_CAPTURE(BM_LineNoLog, name, text)

NURUKA_LINE(expression, "3d6+2d10-1d20+4\n");
NURUKA_LINE(lookup, "c20d7\n");
NURUKA_LINE(rating_roll, "r20@10c2+3\n");
NURUKA_LINE(growth, "g\n");
NURUKA_LINE(background, "ld6\n");
NURUKA_LINE(make, "make el15\n");
NURUKA_LINE(g1000, "g1000\n");
NURUKA_LINE(d1000, "1000d6\n");

}  // namespace
}  // namespace nuruka

BENCHMARK_MAIN();
