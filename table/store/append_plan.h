// What an Append decides, decided once for every store: given the rows it
// read inside its transaction, whether the event is refused, and if not,
// the event as chained and the writes that make its Change, in order.  The
// stores only read the rows (AppendReads says which) and run the writes
// (sql_append.cc), as leveldb's WriteBatch is decided once and replayed by
// a handler.
//
// Tested by append_plan_test.cc.
#ifndef NURUKA_TABLE_STORE_APPEND_PLAN_H_
#define NURUKA_TABLE_STORE_APPEND_PLAN_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "table/store/store.h"

namespace nuruka {

// The rows an append reads besides the room's and its last event: each only
// when the event or its Change calls for it.
struct AppendReads {
  bool lease = false;   // change.lease: the run's lease as stored
  bool member = false;  // event.member is set: whether removed
  bool run = false;     // the Change touches run change.run_id: whether ended
};
AppendReads ReadsFor(const EventRow& event, const TableStore::Change& change);

// What the store read.  A row that was not read (AppendReads) or not found
// is nullopt.
struct AppendFacts {
  std::optional<bool> room_closed;
  std::optional<RunLease> lease;
  std::optional<bool> member_removed;  // of event.member, in event.room
  std::optional<bool> run_ended;       // of run_id, if event.member's
  int64_t last_seq = 0;                // 0: the room has no event yet
  std::string last_hash;               // the last event's hash, as stored
};

// One write of an append, in the order run.  Each takes its values from
// the planned event and the Change.
struct AppendWrite {
  enum class Kind {
    kEvent,        // the event's row
    kFile,         // change.files[file]
    kFedLine,      // the line fed to the run, with what it showed
    kNewSeed,      // the run's next seed
    kNextSeed,     // the member's next seed, committed by the event
    kClientSeed,   // the member's client seed, changed by the event
    kRevealSeed,   // the run's secret seed, revealed by the event: must
                   // change a row, else kNoSecretSeed refuses
    kEndRun,
    kRemoveMember,
    kCloseRoom,
    kAnnounce,     // heard by the other processes once committed (a hook:
                   // nothing where the store serves one process)
  };
  Kind kind;
  std::string file;  // kFile: the name
  bool operator==(const AppendWrite& o) const {
    return kind == o.kind && file == o.file;
  }
};

struct AppendPlan {
  // Why the append is refused ("" if it is not): then nothing is written.
  std::string refusal;
  EventRow event;  // the event with its seq, prev and hash
  std::vector<AppendWrite> writes;
};

// The refusal of a reveal that found no secret seed to reveal.
extern const char kNoSecretSeed[];

// The decision.  The checks, in order: the room (known, open), the lease
// (still `change.lease`), the member (in the room, not removed, unless the
// game master reveals what they rolled in secret; none for files, seeds or
// a removal of the game master's own), the run (the member's, not ended
// for what only a running run may do), the room's last event (its hash
// 32 bytes, so that the chain goes on).
AppendPlan PlanAppend(const AppendFacts& facts, const EventRow& event,
                      const TableStore::Change& change);

}  // namespace nuruka

#endif  // NURUKA_TABLE_STORE_APPEND_PLAN_H_
