// SqlStore: the TableStore written once over SQL, which SqliteStore and
// PgStore are: every check, every statement that is the same in both, the
// transactions' shape, the rows' readers and the tables' upgrades.  A
// dialect brings a connection (sql_connection.h) and its table of the
// statements that differ.  What an append decides is append_plan.h's.
//
// What it promises, beyond store.h, on any database:
// - All or nothing.  Each writing method is one transaction, and any
//   failure rolls back everything it did: the event, its files, its fed
//   line, a removal or a close.  In a batch (Begin ... Commit) each writing
//   method is a savepoint of the batch's transaction, so a refused call
//   takes back its own steps and leaves the batch going.  A batch whose
//   transaction the database ended or aborted by itself (an I/O error, a
//   lost connection) fails every later call and its Commit: nothing of a
//   batch is ever committed in part.
// - Its own checks, inside that transaction, of what the room service
//   checked before calling: AddMember and Append refuse a room that is
//   unknown or closed, Append refuses an event of a member who is not in
//   the room or has been removed (but not the reveal of their secret line),
//   and a line fed to (or an end of) a run that is not that member's or has
//   already ended; AddRun refuses a member unknown or removed.  A refused
//   call commits nothing and returns false, 0 or nothing.
// - Files as parts.  A member's file is kept as the parts appended to it,
//   so a line costs the bytes it added to the play log, not the whole log.
// - Data never becomes SQL.  Every statement is a constant with bound
//   parameters; lines, files and file names are kept byte for byte.
// - Its tables are its own: a database with other tables and no
//   schema_version is refused, as is one of another version; one of an
//   earlier version is upgraded when opened, in one transaction.
//
// Every method may be called from any thread; calls are serialized by a
// mutex.  A batch is the connection's: any call made while it is open,
// from whatever thread, is part of it.  A failed method leaves its reason
// in last_error().
//
// Tested by every_store_test.cc.
#ifndef NURUKA_TABLE_STORE_SQL_STORE_H_
#define NURUKA_TABLE_STORE_SQL_STORE_H_

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "table/store/append_plan.h"
#include "table/store/sql_connection.h"
#include "table/store/store.h"

namespace nuruka {

class SqlStore : public TableStore {
 public:
  // The version of the tables this build reads and writes, in the table
  // schema_version, in every dialect.  A later version adds a step to
  // each dialect's table of steps.
  static constexpr int kSchemaVersion = 5;

  ~SqlStore() override;
  SqlStore(const SqlStore&) = delete;
  SqlStore& operator=(const SqlStore&) = delete;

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

  LeaseTake TakeLease(const std::string& room, const std::string& member,
                      const std::string& holder, int64_t ttl_ms, bool force,
                      RunLease* lease) override;
  bool RenewLeases(const std::string& holder, int64_t ttl_ms) override;
  bool ReleaseLease(const std::string& member,
                    const std::string& holder) override;
  void AnnouncePresence(const std::string& room, bool game_master,
                        const std::vector<std::string>& members) override;

  // The lease of `member`'s run as it stands: holder "" if there is none
  // or it was let go.  For tools and tests; nothing in the server waits
  // on it.
  RunLease LeaseOf(const std::string& member);

  std::string last_error() const override;

 protected:
  // `dialect` must outlive the store (a constant of the dialect's).
  SqlStore(std::unique_ptr<SqlConnection> connection,
           const SqlDialect& dialect);

  // Creates the tables in an empty database, upgrades those of an earlier
  // version, refuses any other; on failure says why in *error.
  bool CreateOrCheckTables(std::string* error);

  // Serializes the calls; a dialect's own methods that use the
  // connection hold it too.
  std::mutex& mutex() const { return mu_; }

 private:
  class Transaction;

  // Runs a statement of the dialect or of the store; see SqlConnection.
  bool Run(const char* sql, const SqlParams& params,
           const SqlRowHandler& row = nullptr, int64_t* changed = nullptr);
  // Runs a statement without parameters (SqlConnection::Exec); false
  // with last_error() if it failed.
  bool Exec(const char* sql, const char* what);
  // Records `what` with the database's message as last_error(); false.
  bool Fail(const char* what);
  // Records `why` (a refusal of ours) as last_error(); false.
  bool Refuse(const char* why);
  // Whether a batch's transaction was ended or aborted by the database.
  // REQUIRES: a batch is open.
  bool BatchLost();

  bool AppendLocked(EventRow* event, const Change& change);
  bool ReadAppendFacts(const EventRow& event, const Change& change,
                       AppendFacts* facts);
  bool RunAppendWrite(const AppendWrite& write,
                      const AppendPlan& plan, const Change& change);
  bool WriteFile(const std::string& member, const std::string& name,
                 const FileChange& file);
  // Reads the run's seeds, lines (`whole`: with their seqs and outputs)
  // and files at start into *run, whose id is set.
  bool ReadRunParts(RunRow* run, bool whole);
  bool RunSchemaSteps(int64_t found, std::string* error);
  // Chains every room's events as they stand.
  bool LinkAllEvents();

  std::unique_ptr<SqlConnection> conn_;
  const SqlDialect& sql_;
  mutable std::mutex mu_;
  std::string last_error_;
  bool batch_ = false;  // between Begin() and Commit() or Rollback()
};

}  // namespace nuruka

#endif  // NURUKA_TABLE_STORE_SQL_STORE_H_
