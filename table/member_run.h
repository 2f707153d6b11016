// MemberRun: one member's run of nuruka on the server: the keyed run that
// the verifier runs too (fair/keyed_run.h: the engine on the member's files
// kept in memory, a capturing console, a clock that always reads the run's
// start time, the dice keyed from the run's seeds), built from what the
// store keeps of it.
//
// A run is what its RunRow (store.h) says: started at `start_time` on
// `files_at_start` with its dice keyed from its first seed, then fed
// `lines` in order, each later seed taking over the dice at its
// `from_line`.  The engine is deterministic, so a run built from a row ends
// in exactly the state, files and output of the live run that wrote the
// row: that is how a restarted server takes up every run where it was.
#ifndef NURUKA_TABLE_MEMBER_RUN_H_
#define NURUKA_TABLE_MEMBER_RUN_H_

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "fair/fair.h"
#include "fair/keyed_run.h"
#include "platform/clock.h"
#include "table/line_work.h"
#include "table/store/store.h"

namespace nuruka {

class MemberRun {
 public:
  // What one call showed and changed: the output (CP932), what it did to
  // the files by name (bytes appended to a log, or a file's whole new
  // content), and whether the run has ended.
  using Step = fair::KeyedRun::Step;

  // Builds the run of `row`: starts it and replays row.lines.  `stamps`
  // names the play log (its LocalStamp of row.start_time).  *start, if not
  // null, receives what the start showed and wrote (the banner, the new play
  // log); the replayed lines' steps are dropped: they were committed when they
  // ran.  REQUIRES: row.seeds is not empty.
  MemberRun(const RunRow& row, Clock* stamps, Step* start = nullptr);
  MemberRun(const MemberRun&) = delete;
  MemberRun& operator=(const MemberRun&) = delete;

  // Feeds one typed line (CP932, newline included), which the engine cuts
  // as the console does.  A run that has ended takes no more lines and
  // shows nothing.
  Step Feed(std::string_view cp932_line) { return run_.Feed(cp932_line); }

  // A new seed takes over the dice from the next line on (its key:
  // fair::KeyFromSeeds).
  void Rekey(const fair::Key& key) { run_.Rekey({key, run_.lines_fed()}); }
  // The next line (a secret one) rolls on `key` alone; the lines after it
  // go on with the run's own.
  void RollNextLineOn(const fair::Key& key) {
    run_.Rekey({key, run_.lines_fed(), true});
  }
  // Outputs of the dice since the last seed took over (the seed rotates
  // once they reach fair::kOutputsPerKey).
  uint64_t outputs_since_seeding() const {
    return run_.outputs_since_seeding();
  }
  // Lines fed so far: the index of the next line.
  std::size_t lines_fed() const { return run_.lines_fed(); }

  // The store's id of the run (RunRow::id).
  int64_t id() const { return id_; }
  void set_id(int64_t id) { id_ = id; }
  bool ended() const { return run_.ended(); }
  // The play log's name, e.g. "20260102030405.txt".
  const std::string& play_log() const { return run_.play_log(); }
  const std::map<std::string, std::string>& files() const {
    return run_.files();
  }
  std::size_t files_bytes() const { return run_.files_bytes(); }
  // What decides the cost of the next line (line_work.h).
  RunState state() const;

 private:
  int64_t id_;
  fair::KeyedRun run_;
};

}  // namespace nuruka

#endif  // NURUKA_TABLE_MEMBER_RUN_H_
