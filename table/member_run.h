// MemberRun: one member's run of nuruka on the server: the engine that the
// console program runs, on the member's files kept in memory
// (platform/memory_files.h),
// with a console that captures what nuruka shows and a clock that always
// reads the run's start time.
//
// A run is what its RunRow (store.h) says: started at `start_time` on
// `files_at_start` with its dice keyed from its first seed, then fed
// `lines` in order, each later seed taking over the dice at its
// `from_line`.  The engine
// is deterministic, so a run built from a row ends in exactly the state,
// files and output of the live run that wrote the row: that is how a
// restarted server takes up every run where it was.
#ifndef NURUKA_TABLE_MEMBER_RUN_H_
#define NURUKA_TABLE_MEMBER_RUN_H_

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "engine/engine.h"
#include "engine/session.h"
#include "fair/fair.h"
#include "fair/keyed_random.h"
#include "table/line_work.h"
#include "table/store/store.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/memory_files.h"

namespace nuruka {

class MemberRun {
 public:
  // What one call showed and changed.
  struct Step {
    std::string output;  // CP932, as nuruka showed it
    // What the step did to the files, by name: bytes appended to a log,
    // or a file's whole new content.
    std::map<std::string, FileChange> files;
    bool ended = false;  // the run has ended (e, or a fatal error)
  };

  // Builds the run of `row`: starts it and replays row.lines.  `stamps`
  // names the play log (Clock::LocalStamp of row.start_time) and must
  // outlive the run.  *start, if not null, receives what the start showed
  // and wrote (the banner, the new play log); the replayed lines' steps are
  // dropped: they were committed when they ran.  REQUIRES: row.seeds is
  // not empty.
  MemberRun(const RunRow& row, Clock* stamps, Step* start = nullptr);
  MemberRun(const MemberRun&) = delete;
  MemberRun& operator=(const MemberRun&) = delete;

  // Feeds one typed line (CP932, newline included), which the engine cuts
  // as the console does.  A run that has ended takes no more lines and
  // shows nothing.
  Step Feed(std::string_view cp932_line);

  // A new seed takes over the dice from the next line on (its key:
  // fair::KeyFromSeeds).
  void Rekey(const fair::Key& key) { rng_.Rekey(key); }
  // Outputs of the dice since the last seed took over (the seed rotates
  // once they reach fair::kOutputsPerKey).
  uint64_t outputs_since_seeding() const {
    return rng_.outputs_since_seeding();
  }
  // Lines fed so far: the index of the next line.
  std::size_t lines_fed() const { return lines_fed_; }

  // The store's id of the run (RunRow::id).
  int64_t id() const { return id_; }
  void set_id(int64_t id) { id_ = id; }
  bool ended() const { return outcome_.ended; }
  // The play log's name, e.g. "20260102030405.txt".
  const std::string& play_log() const { return session_.out.filename(); }
  const std::map<std::string, std::string>& files() const {
    return files_.contents();
  }
  std::size_t files_bytes() const { return files_.total_bytes(); }
  // What decides the cost of the next line (line_work.h).
  RunState state() const;

 private:
  // Keeps what nuruka shows.
  class CaptureConsole : public Console {
   public:
    bool ReadLine(std::string* line) override;
    void Write(std::string_view bytes) override { shown_.append(bytes); }
    void Flush() override {}
    std::string Take();

   private:
    std::string shown_;
  };

  // Reads the run's start time, always; names logs through `stamps`.
  class StartClock : public Clock {
   public:
    StartClock(int64_t start, Clock* stamps) : start_(start), stamps_(stamps) {}
    int64_t Now() override { return start_; }
    std::string LocalStamp(int64_t seconds) override {
      return stamps_->LocalStamp(seconds);
    }

   private:
    int64_t start_;
    Clock* stamps_;
  };

  int64_t id_;
  // The console and files before the session, which holds them.
  CaptureConsole console_;
  StartClock clock_;
  fair::KeyedRandom rng_;
  MemoryFiles files_;
  Session session_;
  Outcome outcome_;
  std::size_t lines_fed_ = 0;
};

}  // namespace nuruka

#endif  // NURUKA_TABLE_MEMBER_RUN_H_
