#include "fair/keyed_run.h"

#include <memory>
#include <utility>

#include "channels/scramble.h"
#include "engine/engine.h"
#include "engine/session.h"
#include "fair/keyed_random.h"
#include "platform/clock.h"
#include "platform/console.h"

namespace nuruka {
namespace fair {
// Not in an anonymous namespace: KeyedRun::Engine, which has external
// linkage, holds them.
namespace keyed_run_internal {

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

// Reads the run's start time, always, and names the play log with the
// stamp the run was started with: a run replayed elsewhere, in another time
// zone or years later, names it as the server did.
class StartClock : public Clock {
 public:
  StartClock(int64_t start, std::string stamp)
      : start_(start), stamp_(std::move(stamp)) {}
  int64_t Now() override { return start_; }
  std::string LocalStamp(int64_t) override { return stamp_; }

 private:
  int64_t start_;
  std::string stamp_;
};

}  // namespace keyed_run_internal

struct KeyedRun::Engine {
  Engine(int64_t start_time, std::string stamp,
         std::map<std::string, std::string> files_at_start)
      : clock(start_time, std::move(stamp)),
        files(std::move(files_at_start)),
        session(console, clock, rng, files, kDefaultScrambleKey) {}

  // Takes what was shown and written since the last step.
  Step Take() {
    Step step;
    step.output = console.Take();
    step.files = files.TakeChanges();
    step.ended = outcome.ended;
    return step;
  }

  // The console, clock, dice and files before the session, which holds
  // them.
  keyed_run_internal::CaptureConsole console;
  keyed_run_internal::StartClock clock;
  KeyedRandom rng;
  MemoryFiles files;
  Session session;
  Outcome outcome;
};

KeyedRun::KeyedRun(int64_t start_time, std::string stamp,
                   std::map<std::string, std::string> files,
                   const std::vector<Seed>& seeds, Step* start)
    : engine_(std::make_unique<Engine>(start_time, std::move(stamp),
                                       std::move(files))) {
  engine_->outcome = StartKeyed(engine_->session, seeds.at(0).key);
  Step started = engine_->Take();
  if (start != nullptr) *start = std::move(started);
  for (std::size_t i = 1; i < seeds.size(); ++i) Rekey(seeds[i]);
}

KeyedRun::~KeyedRun() = default;

KeyedRun::Step KeyedRun::Feed(std::string_view cp932_line) {
  if (!engine_->outcome.ended && !cp932_line.empty()) {
    // A seed of one line rolls this line on a stream of its own, and the
    // run's stream, kept aside untouched, takes over again after it.
    std::unique_ptr<KeyedRandom> kept;
    if (!waiting_.empty() && waiting_.front().one_line &&
        waiting_.front().from_line == lines_fed_) {
      kept = std::make_unique<KeyedRandom>();
      kept->CopyFrom(engine_->rng);
      engine_->rng.Rekey(waiting_.front().key);
      waiting_.pop_front();
    }
    engine_->outcome = nuruka::Feed(engine_->session, cp932_line);
    if (kept) engine_->rng.CopyFrom(*kept);
    ++lines_fed_;
    TakeOverDue();
  }
  return engine_->Take();
}

void KeyedRun::Rekey(const Seed& seed) {
  waiting_.push_back(seed);
  TakeOverDue();
}

uint64_t KeyedRun::outputs_since_seeding() const {
  return engine_->rng.outputs_since_seeding();
}

std::size_t KeyedRun::lines_fed() const { return lines_fed_; }

bool KeyedRun::ended() const { return engine_->outcome.ended; }

const std::string& KeyedRun::play_log() const {
  return engine_->session.out.filename();
}

const std::map<std::string, std::string>& KeyedRun::files() const {
  return engine_->files.contents();
}

std::size_t KeyedRun::files_bytes() const {
  return engine_->files.total_bytes();
}

const Session& KeyedRun::session() const { return engine_->session; }

std::size_t KeyedRun::engine_bytes() { return sizeof(Engine); }

// Nothing rolls between the end of one line and the start of the next, so
// a seed that takes over as soon as its line has come keys that line's
// dice and no earlier ones.
// A seed of one line waits for its line (Feed); one whose line was never
// fed (an empty line is not) is dropped once it has passed.
void KeyedRun::TakeOverDue() {
  while (!waiting_.empty() && waiting_.front().from_line <= lines_fed_) {
    const Seed& seed = waiting_.front();
    if (seed.one_line && seed.from_line == lines_fed_) break;
    if (!seed.one_line) engine_->rng.Rekey(seed.key);
    waiting_.pop_front();
  }
}

}  // namespace fair
}  // namespace nuruka
