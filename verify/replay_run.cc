// Tested by verify_test.cc.
#include "verify/replay_run.h"

#include <utility>

#include "channels/scramble.h"
#include "engine/engine.h"
#include "engine/session.h"
#include "fair/keyed_random.h"
#include "platform/memory_files.h"
#include "platform/clock.h"
#include "platform/console.h"

namespace nuruka {
// Not in an anonymous namespace: RunReplayer::Run, which has external
// linkage, holds them.
namespace replay_internal {

// Keeps what nuruka shows.
class CaptureConsole : public Console {
 public:
  bool ReadLine(std::string* line) override {
    line->clear();  // the run is fed by Feed(); nothing reads
    return false;
  }
  void Write(std::string_view bytes) override { shown_.append(bytes); }
  void Flush() override {}
  std::string Take() {
    std::string shown = std::move(shown_);
    shown_.clear();
    return shown;
  }

 private:
  std::string shown_;
};

// Reads the run's start time, always, and names the play log as the
// export says the server did (the server's local time zone is not in it).
class FixedClock : public Clock {
 public:
  FixedClock(int64_t start, std::string stamp)
      : start_(start), stamp_(std::move(stamp)) {}
  int64_t Now() override { return start_; }
  std::string LocalStamp(int64_t) override { return stamp_; }

 private:
  int64_t start_;
  std::string stamp_;
};

}  // namespace replay_internal

namespace {

std::string StampOf(const std::string& play_log) {
  constexpr std::string_view kSuffix = ".txt";
  if (play_log.size() >= kSuffix.size() &&
      play_log.compare(play_log.size() - kSuffix.size(), kSuffix.size(),
                       kSuffix) == 0) {
    return play_log.substr(0, play_log.size() - kSuffix.size());
  }
  return play_log;
}

}  // namespace

struct RunReplayer::Run {
  Run(int64_t start_time, const std::string& play_log,
      const std::map<std::string, std::string>& files_in)
      : clock(start_time, StampOf(play_log)),
        files(files_in),
        session(console, clock, rng, files, kDefaultScrambleKey) {}

  replay_internal::CaptureConsole console;
  replay_internal::FixedClock clock;
  fair::KeyedRandom rng;
  MemoryFiles files;
  Session session;
  Outcome outcome;
};

RunReplayer::RunReplayer(int64_t start_time, const std::string& play_log,
                         const std::map<std::string, std::string>& files,
                         const fair::Key& key)
    : run_(std::make_unique<Run>(start_time, play_log, files)) {
  run_->outcome = StartKeyed(run_->session, key);
  start_output_ = run_->console.Take();
}

RunReplayer::~RunReplayer() = default;

void RunReplayer::Rekey(const fair::Key& key) { run_->rng.Rekey(key); }

std::string RunReplayer::Feed(std::string_view cp932_line) {
  if (!run_->outcome.ended && !cp932_line.empty()) {
    run_->outcome = nuruka::Feed(run_->session, cp932_line);
  }
  return run_->console.Take();
}

bool RunReplayer::ended() const { return run_->outcome.ended; }

}  // namespace nuruka
