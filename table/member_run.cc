// Tested by member_run_test.cc and room_service_test.cc.
#include "table/member_run.h"

#include <utility>

#include "channels/scramble.h"

namespace nuruka {

bool MemberRun::CaptureConsole::ReadLine(std::string* line) {
  // The run is fed by Feed(); nothing reads through the console.
  line->clear();
  return false;
}

std::string MemberRun::CaptureConsole::Take() {
  std::string shown = std::move(shown_);
  shown_.clear();
  return shown;
}

MemberRun::MemberRun(const RunRow& row, Clock* stamps, Step* start)
    : id_(row.id),
      clock_(row.start_time, stamps),
      files_(row.files_at_start),
      session_(console_, clock_, rng_, files_, kDefaultScrambleKey) {
  const SeedRow& first = row.seeds.at(0);
  outcome_ = StartKeyed(session_,
                        fair::KeyFromSeeds(first.server_seed, first.client_seed));
  if (start != nullptr) {
    start->output = console_.Take();
    start->files = files_.TakeChanges();
    start->ended = outcome_.ended;
  }
  std::size_t next_seed = 1;
  for (const std::string& line : row.lines) {
    if (outcome_.ended) break;
    for (; next_seed < row.seeds.size() &&
           row.seeds[next_seed].from_line <= lines_fed_;
         ++next_seed) {
      const SeedRow& seed = row.seeds[next_seed];
      Rekey(fair::KeyFromSeeds(seed.server_seed, seed.client_seed));
    }
    outcome_ = nuruka::Feed(session_, line);
    ++lines_fed_;
  }
  for (; next_seed < row.seeds.size(); ++next_seed) {
    const SeedRow& seed = row.seeds[next_seed];
    Rekey(fair::KeyFromSeeds(seed.server_seed, seed.client_seed));
  }
  console_.Take();
  files_.TakeChanges();
}

MemberRun::Step MemberRun::Feed(std::string_view cp932_line) {
  Step step;
  if (!outcome_.ended && !cp932_line.empty()) {
    outcome_ = nuruka::Feed(session_, cp932_line);
    ++lines_fed_;
  }
  step.output = console_.Take();
  step.files = files_.TakeChanges();
  step.ended = outcome_.ended;
  return step;
}

RunState MemberRun::state() const {
  RunState state;
  state.previous = session_.buf2;
  state.recording = session_.recording.active();
  state.replaying = session_.replay.active();
  state.files = &files_.contents();
  return state;
}

}  // namespace nuruka
