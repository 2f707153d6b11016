// PgStore: the TableStore kept in a PostgreSQL database, which several
// nuruka-table processes may share.
//
// What it promises, beyond store.h (the same as SqliteStore, except where
// said):
// - All or nothing.  Each writing method is one transaction, and any
//   failure rolls back everything it did.  In a batch (Begin ... Commit)
//   each writing method is a savepoint of the batch's transaction, so a
//   refused call takes back its own steps and leaves the batch going.  A
//   batch whose transaction PostgreSQL has aborted (an error outside a
//   savepoint, a lost connection) fails every later call and its Commit:
//   nothing of a batch is ever committed in part.
// - One order per room, whoever appends.  Append locks the room's row
//   before it reads the room's last event, so appends to one room from any
//   number of processes take seqs one after the other; and events are keyed
//   by (room, seq), so if two ever computed the same seq, the second would
//   fail instead of writing a duplicate.  AddMember and AddRun hold the
//   room's or member's row while they check it, so a close or a removal
//   committed by another process cannot slip in between.
// - The same checks as SqliteStore, inside the transaction, with the same
//   refusals (sqlite_store.h).
// - Data never becomes SQL.  Every statement is a constant with bound
//   parameters, sent and read in binary: texts, lines, files and file names
//   come back byte for byte.  What players typed and the bytes of files and
//   lines are bytea, since a text column takes neither a NUL byte nor
//   anything that is not UTF-8.
// - Durable commits as the server is configured (synchronous_commit; on by
//   default).
// - Its tables are its own: a database with other tables and no
//   schema_version is refused, as is one of another version.  An empty
//   database gets the tables of kSchemaVersion, created under a lock so
//   that two servers started at once create them once.  The tables are
//   those of SqliteStore's version of the same number (sqlite_store.cc),
//   with PostgreSQL's types; a later version adds a step to both stores.
// - Unlike SqliteStore, the database is not locked to one process: that is
//   what it is for.  Each process keeps its own rooms in memory, so a room
//   must still be served by one process at a time (leases come later).
//
// Every method may be called from any thread; calls are serialized by a
// mutex.  A batch is the connection's.  A connection found broken outside a
// batch is reset before the next call.  A failed method leaves its reason
// in last_error() (for the log: it never holds a token, a row's data or the
// connection string's password).
//
// Tested by sqlite_store_test.cc (every store) and pg_store_test.cc.
#ifndef NURUKA_TABLE_STORE_PG_STORE_H_
#define NURUKA_TABLE_STORE_PG_STORE_H_

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "table/store/store.h"

struct pg_conn;
struct pg_result;

namespace nuruka {

// `conninfo` (a postgresql:// URI or key=value words) with its password,
// if it has one, replaced by "***": what may be shown or logged.
std::string RedactConnectionString(const std::string& conninfo);

// Whether `arg` names a PostgreSQL database (postgresql:// or postgres://).
bool IsPostgresUri(const std::string& arg);

class PgStore : public TableStore {
 public:
  // The version of the tables, as SqliteStore::kSchemaVersion.
  static constexpr int kSchemaVersion = 4;

  // The channel of the processes' notifications (LISTEN): "e PROCESS ROOM
  // SEQ KIND" once an event is committed, "r HOLDER MEMBER" to ask the
  // holder of a run's lease to let it go, "p PROCESS ROOM G MEMBERS" for
  // who is connected to the room at PROCESS (G "g" with the game master,
  // else "-"; MEMBERS comma-separated, "-" for none).  Ids are URL-safe,
  // never blank.
  static constexpr char kChannel[] = "nuruka_table";

  // A process's sign of life: while it runs, its listener's connection
  // holds the advisory lock (kLifeLockClass, LifeLockKey(process))
  // (pg_listener.h).  A busy lease whose holder's lock is free is taken at
  // once, without waiting for it to expire: the holder's connection has
  // ended, as when its process died.
  static constexpr int32_t kLifeLockClass = 0x6e75726b;
  static int32_t LifeLockKey(const std::string& process);

  // Connects to the database that `conninfo` names (a libpq connection
  // string), creating the tables if it has none.  On failure returns null
  // and says why in *error: the server cannot be reached, or the database
  // is another program's or of another version.  *error never holds the
  // password.
  static std::unique_ptr<PgStore> Open(const std::string& conninfo,
                                       std::string* error);
  ~PgStore() override;
  PgStore(const PgStore&) = delete;
  PgStore& operator=(const PgStore&) = delete;

  bool Begin() override;
  bool Commit() override;
  void Rollback() override;

  bool AddRoom(const RoomRow& room) override;
  std::optional<RoomRow> FindRoom(const std::string& id) override;
  std::vector<RoomRow> AllRooms() override;  // in the order they were added
  int64_t CountRooms() override;

  bool AddMember(const MemberRow& member) override;
  // In the order they joined.
  std::vector<MemberRow> Members(const std::string& room) override;

  int64_t Append(EventRow* event, const Change& change) override;
  std::vector<EventRow> EventsAfter(const std::string& room, int64_t after,
                                    int limit) override;

  // Fails (0) if the member is unknown or removed.
  int64_t AddRun(const RunRow& run) override;
  std::optional<RunRow> LatestRun(const std::string& member) override;
  bool RoomRuns(const std::string& room, std::vector<RunRow>* runs) override;

  std::map<std::string, std::string> Files(const std::string& member) override;

  // Once Announce has been called, a lease found busy is taken if its
  // holder shows no sign of life (kLifeLockClass), else its holder is asked
  // to let it go (kChannel).
  LeaseTake TakeLease(const std::string& room, const std::string& member,
                      const std::string& holder, int64_t ttl_ms, bool force,
                      RunLease* lease) override;
  bool RenewLeases(const std::string& holder, int64_t ttl_ms) override;
  bool ReleaseLease(const std::string& member,
                    const std::string& holder) override;
  void AnnouncePresence(const std::string& room, bool game_master,
                        const std::vector<std::string>& members) override;

  // From now on every event appended is announced on kChannel, in the name
  // of `process` (the other processes' listeners wake on it: pg_listener.h),
  // and a busy lease's holder is asked to let it go.
  void Announce(const std::string& process) { process_ = process; }

  // Why the last call that failed did.
  std::string last_error() const;

 private:
  class Params;
  class Result;
  class Transaction;

  explicit PgStore(pg_conn* conn);

  bool CreateOrCheckTables(std::string* error);
  // Runs `sql` with `params`; the result, which says whether it worked.
  Result Run(const char* sql, const Params& params);
  Result Run(const char* sql);
  // Runs a statement that returns no rows; false (with last_error) if it
  // failed.
  bool Exec(const char* sql, const char* what);
  // Whether the batch's transaction can go on; REQUIRES: a batch is open.
  bool BatchLost();
  // Outside a batch, resets a connection that broke.
  void Reconnect();
  bool Fail(const char* what, const Result& result);
  bool Refuse(const char* why);
  bool AppendLocked(EventRow* event, const Change& change);
  bool WriteFile(const std::string& member, const std::string& name,
                 const FileChange& file);
  bool ReadRunParts(RunRow* run, bool whole);
  static RoomRow RoomFrom(const Result& r, int row);
  static MemberRow MemberFrom(const Result& r, int row);
  static EventRow EventFrom(const Result& r, int row);
  static RunRow RunFrom(const Result& r, int row);

  pg_conn* conn_;  // owned
  mutable std::mutex mu_;
  std::string last_error_;
  bool batch_ = false;  // between Begin() and Commit() or Rollback()
  std::string process_;  // announced as; "" announces nothing
};

}  // namespace nuruka

#endif  // NURUKA_TABLE_STORE_PG_STORE_H_
