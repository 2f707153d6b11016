// SqliteStore: the TableStore kept in one SQLite database file, for one
// process.  What every store promises is SqlStore's (sql_store.h); this
// file's dialect adds:
// - Durable commits.  The journal is a write-ahead log synced at every
//   commit (journal_mode=WAL, synchronous=FULL): once a method has returned
//   success, its rows survive kill -9 of the server and loss of power.
// - One writer at a time: a method's transaction, and a batch's, takes
//   SQLite's write lock first (BEGIN IMMEDIATE), so the seq an append reads
//   is the seq it writes.  If SQLite ends a batch's transaction by itself
//   (an I/O error), every later call of the batch fails and so does Commit.
// - One server per database.  The server holds PATH.lock, locked, for as
//   long as the store is open: a second server on the same file fails to
//   open it instead of handing out the same seqs twice.  The lock dies with
//   the process, so a server killed and restarted gets it back.  Readers,
//   such as SQLite's online backup, may still copy the file meanwhile.
// - Nothing in the file may run code or rewrite the schema behind the
//   store's back (SQLITE_DBCONFIG_DEFENSIVE, no trusted schema).
// - A new database file is created readable by its owner only: it holds
//   every member's play log, and the hashes of every token.
// - Leases expire by the process's clock (a database file serves one
//   process, which holds every lease; they are kept all the same, so that
//   both stores keep the same rows).
//
// Tested by every_store_test.cc and sqlite_store_test.cc.
#ifndef NURUKA_TABLE_STORE_SQLITE_STORE_H_
#define NURUKA_TABLE_STORE_SQLITE_STORE_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "table/store/sql_store.h"

namespace nuruka {

class SqliteConnection;

class SqliteStore : public SqlStore {
 public:
  // Opens the database at `path`, creating it and its tables if there is
  // none; ":memory:" is a database of this store's own that dies with it.
  // A database of version 1 (files kept whole), 2 (before fair dice: its
  // events are chained when opened, and its runs, which had no committed
  // seeds, end) or 3 (before run leases) is upgraded.  On failure returns
  // null and says why in *error: the path cannot be opened, the file is
  // not a nuruka-table database or is of another version, or another
  // process holds it.
  static std::unique_ptr<SqliteStore> Open(const std::string& path,
                                           std::string* error);

  // The clock that leases expire by, in milliseconds since the epoch: the
  // system's, unless a test sets its own.
  void SetLeaseClock(std::function<int64_t()> now_ms);

  // Copies every row into `to`, replacing what it held (SQLite's online
  // backup): the database as it stands, for another store to go on from.
  // REQUIRES: no batch is open in either.
  bool CopyTo(SqliteStore* to);

 private:
  // Owns `connection`.
  explicit SqliteStore(SqliteConnection* connection);

  SqliteConnection* sqlite_;  // the base's connection
};

}  // namespace nuruka

#endif  // NURUKA_TABLE_STORE_SQLITE_STORE_H_
