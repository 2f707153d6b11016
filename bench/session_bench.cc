// In-process figures: the cost of single command lines fed to the engine,
// as the console program feeds them, without process start-up.
//
// Each line is measured twice: with the logs on disk (opened and closed
// around every command, as nuruka does) and with files that drop every
// byte, which is nuruka's own work alone: running the line, rolling,
// formatting and writing the bytes (to a console that drops them too).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "engine/engine.h"
#include "engine/session.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/files.h"
#include "rules/dice/random_source.h"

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

// Files that take every byte and keep none: what a line costs without the
// file system.
class DiscardingFiles : public Files {
 public:
  CreateResult CreateNew(const std::string&) override {
    return CreateResult::kCreated;
  }
  std::unique_ptr<WritableFile> OpenForWriting(const std::string&, FileMode,
                                               bool) override {
    return std::make_unique<Sink>();
  }
  std::unique_ptr<ReadableFile> OpenRegular(const std::string&, FileMode,
                                            Links) override {
    return nullptr;
  }
  bool Replace(const std::string&, std::string_view, FileMode) override {
    return true;
  }
  int RemoveStaleTemporaries(NameFilter) override { return 0; }
  LockResult Lock(const std::string&, std::unique_ptr<FileLock>* lock) override {
    *lock = std::make_unique<SinkLock>();
    return LockResult::kLocked;
  }

 private:
  class Sink : public WritableFile {
   public:
    bool Append(std::string_view bytes) override {
      benchmark::DoNotOptimize(bytes.data());
      return true;
    }
    bool Close() override { return true; }
  };
  class SinkLock : public FileLock {
   public:
    std::unique_ptr<WritableFile> OpenForWriting(bool) override {
      return std::make_unique<Sink>();
    }
  };
};

// Feeds `line` to the engine again and again, as a player would type it.
void RunLine(benchmark::State& state, const char* line, Files& files) {
  NullConsole console;
  FixedClock clock;
  RandomSource rng;
  Session s(console, clock, rng, files, 75);
  if (Start(s).ended) {
    state.SkipWithError("cannot create the play log");
    return;
  }
  for (auto _ : state) {
    if (Feed(s, line).ended) {
      state.SkipWithError("the run ended");
      return;
    }
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_Line(benchmark::State& state, const char* line) {
  ScratchDir dir;
  DiskFiles files(dir.path());
  RunLine(state, line, files);
}
void BM_LineNoLog(benchmark::State& state, const char* line) {
  DiscardingFiles files;
  RunLine(state, line, files);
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
