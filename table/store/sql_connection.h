// What the store written once (sql_store.h) asks of a database: a
// connection that runs one statement with bound parameters and hands back
// its rows (SqlConnection), and a table of the statements that differ
// between dialects (SqlDialect).  Everything else, the statements that are
// the same in both included, is SqlStore's.  The steps that only a store
// shared by several processes takes (NOTIFY, advisory locks) are hooks of
// the connection that do nothing unless overridden.
//
// Parameters are $1, $2, ... in every dialect (SQLite reads "$1" as a
// parameter's name; sqlite_store.cc binds by name), so that one statement
// and one list of values serve both.
#ifndef NURUKA_TABLE_STORE_SQL_CONNECTION_H_
#define NURUKA_TABLE_STORE_SQL_CONNECTION_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "table/store/store.h"

namespace nuruka {

// Values whose column type is not the plain one of their C++ type.
// What a person typed (names, lines, outputs, client seeds): TEXT in
// SQLite, bytea in PostgreSQL, whose text takes neither a NUL byte nor
// anything that is not UTF-8.
struct SqlUserText {
  std::string_view text;
};
// Bytes kept exactly (files, file names, fed lines, hashes, seeds): BLOB,
// bytea.
struct SqlBytes {
  std::string_view bytes;
};

// A statement's values, $1 first.  Integers and bools are integers,
// strings text (ids, token hashes, kinds, hex digests).  The strings are
// not copied: they must outlive the call that the values are for.
class SqlParams {
 public:
  struct Value {
    enum class Type { kInt, kText, kUserText, kBytes };
    Type type;
    int64_t number;
    std::string_view bytes;
  };

  template <typename... Values>
  explicit SqlParams(const Values&... values) {
    values_.reserve(sizeof...(values));
    (Add(values), ...);
  }
  const std::vector<Value>& values() const { return values_; }

 private:
  void Add(int64_t v) { values_.push_back({Value::Type::kInt, v, {}}); }
  void Add(int v) { Add(static_cast<int64_t>(v)); }
  void Add(bool v) { Add(static_cast<int64_t>(v ? 1 : 0)); }
  void Add(std::string_view v) { values_.push_back({Value::Type::kText, 0, v}); }
  void Add(const std::string& v) { Add(std::string_view(v)); }
  void Add(const char* v) { Add(std::string_view(v)); }
  void Add(SqlUserText v) {
    values_.push_back({Value::Type::kUserText, 0, v.text});
  }
  void Add(SqlBytes v) { values_.push_back({Value::Type::kBytes, 0, v.bytes}); }

  std::vector<Value> values_;
};

// A row of a statement's result, valid during the call that hands it over.
class SqlRow {
 public:
  virtual int64_t Int(int column) const = 0;
  // A text or bytes column as stored; "" for NULL.
  virtual std::string Bytes(int column) const = 0;

 protected:
  ~SqlRow() = default;
};
using SqlRowHandler = std::function<void(const SqlRow&)>;

class SqlConnection {
 public:
  virtual ~SqlConnection() = default;

  // Runs `sql` with `params`: `row`, if set, is called with each row of its
  // result in order, and *changed, if given, is set to the number of rows
  // an INSERT, UPDATE or DELETE changed.  False if it failed; message()
  // then says why.
  virtual bool Run(const char* sql, const SqlParams& params,
                   const SqlRowHandler& row, int64_t* changed) = 0;
  // Runs `sql`, a statement without parameters whose rows, if any (a
  // pragma's), are not wanted: transactions' steps and the tables'.
  virtual bool Exec(const char* sql) = 0;

  enum class TransactionState {
    kNone,     // none open, or the database ended it by itself
    kOpen,     // open and usable
    kAborted,  // open, but an error aborted it: only a rollback helps
  };
  virtual TransactionState transaction() = 0;

  // The database's own words for the last failure (sqlite3_errmsg,
  // PQerrorMessage).
  virtual std::string message() const = 0;

  // Outside a transaction: a connection found broken is made anew.
  virtual void Reconnect() {}

  // Hooks for a store that several processes share; each returns false
  // if it failed (message()).
  //
  // Tells the others, once the transaction commits, that `event` was
  // appended.
  virtual bool AnnounceEvent(const EventRow&) { return true; }
  // Asks `holder` to let `member`'s run lease go.
  virtual bool AskToLetGo(const std::string& /*holder*/,
                          const std::string& /*member*/) {
    return true;
  }
  // Whether the process `holder` shows a sign of life; a store that serves
  // one process knows no other, and takes no lease before it expires.
  virtual bool HolderAlive(const std::string& /*holder*/, bool* alive) {
    *alive = true;
    return true;
  }
  // Tells the others who is connected to `room` here (not stored).
  virtual bool AnnouncePresence(const std::string& /*room*/,
                                bool /*game_master*/,
                                const std::vector<std::string>& /*members*/) {
    return true;
  }
};

// A step from one version of the tables to the next; version 0 is an empty
// database.
struct SqlSchemaStep {
  int64_t from;
  int64_t to;
  const char* const* statements;
  std::size_t n;
  // Then every room's events are chained as they stand (events from
  // before the chain).
  bool link_events;
};

// The statements that differ between dialects, each with its parameters
// and the columns of its rows.
struct SqlDialect {
  // Transactions.  A write takes the write lock first where the database
  // has one, so that what it read is still true at COMMIT; a read of
  // several statements sees one moment.
  const char* begin_write;
  const char* begin_read;
  // PostgreSQL aborts a whole transaction at its first error: in a batch,
  // every call, even a read, is then a savepoint, to be taken back alone.
  bool error_aborts_transaction;

  // In the order they were added.  -> the room's columns (sql_rows.h)
  const char* all_rooms;
  // $1 room -> the member's columns, in the order they joined.
  const char* members;
  // Row locks, where several processes share the store: held until the
  // commit, so that no close, removal or append of another slips in
  // between the check and the write.
  // $1 room -> closed.  Held against a close while a member is added.
  const char* room_for_member;
  // $1 member -> removed.  Held against a removal while a run is added.
  const char* member_for_run;
  // $1 room -> closed.  Locked: it orders the room's appends.
  const char* room_for_append;
  // $1 member -> holder, epoch.  Locked: a process taking the lease
  // meanwhile waits for the event, then rebuilds the run with it.
  const char* lease_for_append;

  // Leases, by the store's clock.
  // $1 member: the lease's row, made (no holder, long expired) if there is
  // none, so that two takers of a new lease wait for each other.
  const char* lease_row;
  // $1 member -> holder, epoch, expired (1 or 0).  Locked.
  const char* lease_for_take;
  // $1 member, $2 holder, $3 epoch, $4 milliseconds it lasts.
  const char* take_lease;
  // $1 holder, $2 milliseconds.
  const char* renew_leases;

  // The tables.  Held while they are checked or created, so that two
  // servers started on one empty database do not both create them; null
  // where the write lock does it.
  const char* schema_lock;
  // -> how many tables, and whether schema_version is one of them.
  const char* count_tables;
  const SqlSchemaStep* steps;
  std::size_t n_steps;
};

}  // namespace nuruka

#endif  // NURUKA_TABLE_STORE_SQL_CONNECTION_H_
