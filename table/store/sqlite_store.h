// SqliteStore: the TableStore kept in one SQLite database file.
//
// What it promises, beyond store.h:
// - Durable commits.  The journal is a write-ahead log synced at every
//   commit (journal_mode=WAL, synchronous=FULL): once a method has returned
//   success, its rows survive kill -9 of the server and loss of power.
// - All or nothing.  Each writing method is one transaction; Append takes
//   the write lock first (BEGIN IMMEDIATE), so the seq it reads is the seq
//   it writes, and any failure rolls back everything it did: the event, its
//   files, its fed line, a removal or a close.  In a batch (Begin ...
//   Commit) each writing method is a savepoint of the batch's transaction:
//   a refused call takes back its own steps and leaves the batch going.  If
//   SQLite ends the batch's transaction by itself (an I/O error), every
//   later call of the batch fails and so does Commit: nothing of a batch is
//   ever committed in part.
// - Files as parts.  A member's file is kept as the parts appended to it,
//   so a line costs the bytes it added to the play log, not the whole log.
// - Its own checks, inside that transaction, of what the room service
//   checked before calling: AddMember and Append refuse a room that is
//   unknown or closed, Append refuses an event of a member who is not in
//   the room or has been removed (but not the reveal of their secret line),
//   and a line fed to (or an end of) a run that is not that member's or has
//   already ended.  A refused call
//   commits nothing and returns false, 0 or nothing.
// - One server per database.  The file is locked for as long as the store
//   is open (locking_mode=EXCLUSIVE): a second server on the same file
//   fails to open it instead of handing out the same seqs twice.  The lock
//   dies with the process, so a server killed and restarted gets it back.
// - Data never becomes SQL.  Every statement is a constant with bound
//   parameters; lines, files and file names are BLOBs, kept byte for byte.
// - A new database file is created readable by its owner only: it holds
//   every member's play log, and the hashes of every token.
//
// Every method may be called from any thread; calls are serialized by a
// mutex.  A batch is the connection's: any call made while it is open, from
// whatever thread, is part of it.  A failed method leaves its reason in
// last_error() (for the log: it never holds a token or a row's data).
//
// Tested by sqlite_store_test.cc.
#ifndef NURUKA_TABLE_STORE_SQLITE_STORE_H_
#define NURUKA_TABLE_STORE_SQLITE_STORE_H_

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "table/store/store.h"

struct sqlite3;
struct sqlite3_stmt;

namespace nuruka {

class SqliteStore : public TableStore {
 public:
  // The version of the tables this build reads and writes, in the table
  // schema_version.  A database of version 1 (files kept whole) or 2
  // (before fair dice: its events are chained when opened, and its runs,
  // which had no committed seeds, end) or 3 (before run leases) is
  // upgraded when opened; one of another version is refused, never
  // changed.
  static constexpr int kSchemaVersion = 4;

  // Opens the database at `path`, creating it and its tables if there is
  // none; ":memory:" is a database of this store's own that dies with it.
  // On failure returns null and says why in *error: the path cannot be
  // opened, the file is not a nuruka-table database or is of another
  // version, or another process holds it.
  static std::unique_ptr<SqliteStore> Open(const std::string& path,
                                           std::string* error);
  ~SqliteStore() override;
  SqliteStore(const SqliteStore&) = delete;
  SqliteStore& operator=(const SqliteStore&) = delete;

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

  // A database file serves one process, which holds every lease; they are
  // kept all the same, so that both stores keep the same rows.
  LeaseTake TakeLease(const std::string& room, const std::string& member,
                      const std::string& holder, int64_t ttl_ms, bool force,
                      RunLease* lease) override;
  bool RenewLeases(const std::string& holder, int64_t ttl_ms) override;
  bool ReleaseLease(const std::string& member,
                    const std::string& holder) override;

  // Why the last call that failed did.
  std::string last_error() const;

 private:
  struct AsBlob;
  class Query;
  class Transaction;

  explicit SqliteStore(sqlite3* db);

  bool CreateOrCheckTables(std::string* error);
  // Runs `n` statements that are run once, for the tables.
  bool RunAll(const char* const* statements, std::size_t n);
  // Whether a batch's transaction has been ended by SQLite (see above);
  // REQUIRES: a batch is open.
  bool BatchLost();
  // A cached statement for `sql`, a constant; on failure a Query whose
  // Step() fails.
  Query Prepare(const char* sql);
  // Records `what` with SQLite's own message as last_error(); returns false.
  bool Fail(const char* what);
  // Records `why` (a refusal of ours) as last_error(); returns false.
  bool Refuse(const char* why);
  // Runs a statement that returns no rows.
  bool Exec(const char* sql);
  bool AppendLocked(EventRow* event, const Change& change);
  // Whether `lease` is still the lease of `member`'s run.
  bool LeaseStands(const std::string& member, const RunLease& lease);
  // Reads the run's seeds, lines (`whole`: with their seqs and outputs)
  // and files at start into *run, whose id is set.
  bool ReadRunParts(RunRow* run, bool whole);
  // Version 2 to 3: the new columns and tables, every room's chain.
  bool UpgradeFromVersion2();
  bool WriteFile(const std::string& member, const std::string& name,
                 const FileChange& file);
  // A row of the columns that the queries of each read in this order.
  static RoomRow RoomFrom(Query& q);
  static MemberRow MemberFrom(Query& q);
  static EventRow EventFrom(Query& q);
  static RunRow RunFrom(Query& q);

  sqlite3* db_;  // owned
  int lock_fd_ = -1;  // the server's lock on the file (LockServer)
  mutable std::mutex mu_;
  std::unordered_map<const char*, sqlite3_stmt*> statements_;  // owned
  std::string last_error_;
  bool batch_ = false;  // between Begin() and Commit() or Rollback()
};

}  // namespace nuruka

#endif  // NURUKA_TABLE_STORE_SQLITE_STORE_H_
