// Tested by member_run_test.cc and room_service_test.cc.
#include "table/member_run.h"

#include <vector>

#include "engine/session.h"

namespace nuruka {
namespace {

// Keeps the stored seeds in order, each as its key with the line it takes over from and whether it
// covers one line only, so the rebuilt run rekeys where the live one did.
std::vector<fair::KeyedRun::Seed> SeedsOf(const RunRow& row) {
  std::vector<fair::KeyedRun::Seed> seeds;
  for (const SeedRow& seed : row.seeds) {
    seeds.push_back({fair::KeyFromSeeds(seed.server_seed, seed.client_seed),
                     seed.from_line, seed.one_line});
  }
  return seeds;
}

}  // namespace

MemberRun::MemberRun(const RunRow& row, Clock* stamps, Step* start)
    : id_(row.id),
      run_(row.start_time, stamps->LocalStamp(row.start_time),
           row.files_at_start, SeedsOf(row), start) {
  // What the lines showed and wrote was committed when they ran.
  for (const std::string& line : row.lines) run_.Feed(line);
}

RunState MemberRun::state() const {
  const Session& session = run_.session();
  RunState state;
  state.previous = session.buf2;
  state.recording = session.recording.active();
  state.replaying = session.replay.active();
  // Points into this run, so the state is only good while the MemberRun lives.
  state.files = &run_.files();
  return state;
}

}  // namespace nuruka
