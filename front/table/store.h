// TableStore: where nuruka-table keeps its rooms, as rows that outlive the
// process.  What a member saw is committed here before it is sent
// (room_service.h), and a restarted server rebuilds every room from here.
//
// An interface, so that rooms are tested on an in-memory database and the
// next store (PostgreSQL) slots in beside SQLite (sqlite_store.h).  Every
// method is one transaction, or, between Begin() and Commit(), part of the
// batch's one transaction; none is called from two threads at once.
// Tokens arrive here only as hashes (tokens.h); texts are UTF-8 except the
// CP932 bytes of lines and files, which are kept exactly.
#ifndef NURUKA_FRONT_TABLE_STORE_H_
#define NURUKA_FRONT_TABLE_STORE_H_

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/memory_files.h"

namespace nuruka {

struct RoomRow {
  std::string id;    // random, URL-safe
  std::string name;  // UTF-8
  std::string gm_token_hash;
  std::string invite_token_hash;
  bool closed = false;
  int64_t created = 0;  // seconds since the epoch
};

struct MemberRow {
  std::string id;  // random, URL-safe; unique in the store
  std::string room;
  std::string name;  // UTF-8
  std::string token_hash;
  bool removed = false;
  int64_t joined = 0;
};

// One thing that happened in a room, in the room's order.
struct EventRow {
  enum class Kind {
    kJoin,     // member joined (name in `text`)
    kLine,     // member's line and its output
    kReveal,   // the GM revealed the secret line `ref`
    kRemove,   // the GM removed member
    kClose,    // the GM closed the room
    kRunStart, // member's new run began (its play log name in `text`)
  };
  int64_t seq = 0;  // 1, 2, 3, ... per room, no gaps
  std::string room;
  Kind kind = Kind::kLine;
  std::string member;  // "" for the GM's own events
  bool secret = false;
  std::string line;    // kLine: the line as typed, UTF-8
  std::string output;  // kLine: what nuruka showed, UTF-8 (capped)
  bool output_cut = false;  // kLine: output longer than the cap
  std::string text;    // kJoin, kRunStart
  int64_t ref = 0;     // kReveal: the seq of the secret line
  int64_t time = 0;    // seconds since the epoch
};

// A member's run of nuruka: what rebuilds it after a restart.  The engine
// is deterministic: the same seed, start time, files and lines give the
// same state and the same bytes.
struct RunRow {
  int64_t id = 0;
  std::string member;
  uint32_t seed = 0;
  int64_t start_time = 0;  // the run's clock reading at its start
  // The member's files as they were when the run started.
  std::map<std::string, std::string> files_at_start;
  // Every command line fed to the run, CP932, newline included, in order.
  std::vector<std::string> lines;
  bool ended = false;
};

class TableStore {
 public:
  virtual ~TableStore() = default;

  virtual bool AddRoom(const RoomRow& room) = 0;
  virtual std::optional<RoomRow> FindRoom(const std::string& id) = 0;
  virtual std::vector<RoomRow> AllRooms() = 0;
  virtual int64_t CountRooms() = 0;

  virtual bool AddMember(const MemberRow& member) = 0;
  virtual std::vector<MemberRow> Members(const std::string& room) = 0;

  // Group commit.  Between Begin() and Commit() the writing methods share
  // one transaction, so a batch of them costs one sync of the disk; each
  // still succeeds or fails whole (a refused Append leaves the batch as it
  // was before it), and reads see the batch's writes.  Commit() makes the
  // batch durable; false means nothing of it is in the store, as after
  // Rollback(), which throws the batch away.  Batches do not nest.
  virtual bool Begin() = 0;
  virtual bool Commit() = 0;
  virtual void Rollback() = 0;

  // Appends `event` to its room (its seq is set here, one past the last)
  // and, in the same transaction, what the event changed: a member's files
  // (`files`: bytes appended to a file, a file's whole new content, or a
  // file removed), the line fed to the run `run_id` (`fed_line`, if not
  // empty), a member removed, the room closed.  Returns the seq, or 0 if
  // nothing was committed.
  struct Change {
    std::map<std::string, FileChange> files;  // of event.member
    int64_t run_id = 0;
    std::string fed_line;
    bool run_ended = false;
    bool remove_member = false;
    bool close_room = false;
  };
  virtual int64_t Append(EventRow event, const Change& change) = 0;

  // At most `limit` events of `room` with seq above `after`, in order.
  virtual std::vector<EventRow> EventsAfter(const std::string& room,
                                            int64_t after, int limit) = 0;

  // A new run of `member`; returns its id (0 on failure).
  virtual int64_t AddRun(const RunRow& run) = 0;
  // The member's newest run, ended or not.
  virtual std::optional<RunRow> LatestRun(const std::string& member) = 0;

  // The member's files now: name to bytes.
  virtual std::map<std::string, std::string> Files(const std::string& member) = 0;
};

}  // namespace nuruka

#endif  // NURUKA_FRONT_TABLE_STORE_H_
